#include "src/world/interaction/navigation.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/map.hpp"

#include "engine/pathfind/reach.hpp"
#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <cstdlib>

namespace duskmere::world::interaction::navigation {

DUSKMERE_REFLECT_DEFINE(DijkstraMapEntry, point, cost, parent)
DUSKMERE_REFLECT_TUPLE_DEFINE(DijkstraMap, entries)

NavigationMap::NavigationMap(const engine::ldtk::MapQuery& map) {
    resolve(map.active_level());
}

NavigationMap::NavigationMap(const engine::ldtk::Level* level) {
    resolve(level);
}

void NavigationMap::resolve(const engine::ldtk::Level* level) {
    if (!level)
        return;
    has_level_ = true;
    const std::uint32_t tile = norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed);
    if (tile != 0) {
        width_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(level->px_wid) / tile);
        height_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(level->px_hei) / tile);
        // A negative pixel size is bad data; it makes no map rather than a huge one.
        if (level->px_wid < 0)
            width_ = 0;
        if (level->px_hei < 0)
            height_ = 0;
    }
    for (const auto& layer : level->layers) {
        if (layer.type != engine::ldtk::LayerType::IntGrid || !layer.has_tag("navigation"))
            continue;
        layers_.push_back(NavLayer{layer.int_grid.data(), static_cast<std::int64_t>(layer.int_grid.size()),
                                   layer.c_wid, layer.c_hei});
    }
}

Exits NavigationMap::exits(std::uint64_t index) const {
    Exits out;
    IVec2 tiles[4];
    const int count = exit_tiles(position_of(index), tiles);
    for (int k = 0; k < count; ++k)
        out.index[out.count++] = index_of(tiles[k].x, tiles[k].y);
    return out;
}

std::uint32_t NavigationMap::tile_manhattan_distance(std::uint64_t a, std::uint64_t b) const {
    IVec2 pa = position_of(a), pb = position_of(b);
    return static_cast<std::uint32_t>(std::abs(std::int64_t(pa.x) - pb.x) +
                                      std::abs(std::int64_t(pa.y) - pb.y));
}

bool is_walkable_tile(const NavigationMap& map, std::int32_t x, std::int32_t y) {
    return map.is_walkable(x, y);
}

DijkstraEntries build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c) {
    DijkstraEntries out;
    auto [w, h] = map.dimensions();
    // Presized for what can be reached: the map, or the diamond of max_cost steps when smaller.
    const std::uint64_t m = c.max_cost < 0 ? 0 : std::uint64_t(c.max_cost);
    const std::uint64_t expected =
        std::min<std::uint64_t>({std::uint64_t(w) * std::uint64_t(h) + 1,
                                 m > (1u << 20) ? (1u << 20) : 2 * m * (m + 1) + 1, 1u << 20});
    auto reach = engine::pathfind::make_reach<IVec2, std::int32_t, TileHash>(
        start, [&](const IVec2& t, auto&& emit) { map.successors(t, c, emit); }, expected);
    out.reserve(expected);
    while (auto step = reach.next()) {
        if (step->cost > c.max_cost)
            break;
        if (!step->parent)
            continue; // the start
        out.emplace(step->node, DijkstraMapEntry{step->node, step->cost, step->parent});
    }
    return out;
}

TileSet tiles_within_cost(const NavigationMap& map, IVec2 start, std::int32_t limit) {
    TileSet out;
    const DijkstraEntries reached = build_dijkstra_map(map, start, PathConstraints{{}, limit});
    out.reserve(reached.size());
    for (const auto& [tile, entry] : reached)
        out.insert(tile);
    return out;
}

} // namespace duskmere::world::interaction::navigation
