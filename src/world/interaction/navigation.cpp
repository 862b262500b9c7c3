#include "src/world/interaction/navigation.hpp"
#include "src/world/interaction/dijkstra_grid.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/map.hpp"

#include "engine/log/log.hpp"
#include "engine/pathfind/grid_reach.hpp"
#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <cstdlib>

namespace duskmere::world::interaction::navigation {

namespace {
constexpr const char* LOG_TARGET = "duskmere::world::interaction::navigation";
// Bad level data can claim a map far larger than its layers; a reach map's flat arrays stop here
// (64 Mi tiles, some 640 MiB of search arrays).
constexpr std::int64_t MAX_REACH_CELLS = std::int64_t(1) << 26;
} // namespace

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

DijkstraEntries DijkstraGrid::to_entries() const {
    DijkstraEntries out;
    out.reserve(size_);
    for (const auto& [tile, entry] : *this)
        out.emplace(tile, entry);
    return out;
}

DijkstraGrid build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c) {
    DijkstraGrid out;
    out.start_ = start;
    if (c.max_cost < 0)
        return out; // even the start costs more than that
    const auto [w, h] = map.dimensions();
    const bool inside = map.in_bounds(start.x, start.y);
    // Steps cost 1 and lead to side neighbours, so everything reached lies within max_cost of the
    // start; a start off the map steps to the exits of the tile its index leads back to.
    const IVec2 centre = inside ? start : map.position_of(map.index_of(start.x, start.y));
    const std::int64_t m = c.max_cost;
    const std::int64_t x0 = std::max<std::int64_t>(0, centre.x - m);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(w) - 1, centre.x + m);
    const std::int64_t y0 = std::max<std::int64_t>(0, centre.y - m);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(h) - 1, centre.y + m);
    if (x0 > x1 || y0 > y1)
        return out;
    // The box with a ring of closed cells round it, so that a step needs no bounds test.
    const std::int64_t stride = x1 - x0 + 3, rows = y1 - y0 + 3;
    if (stride * rows > MAX_REACH_CELLS) {
        engine::log::warn(LOG_TARGET,
                          "A reach map over {} x {} tiles is too large to search; nothing reached",
                          stride - 2, rows - 2);
        return out;
    }
    const auto cells = static_cast<std::uint32_t>(stride * rows);
    const auto cell_at = [&](std::int64_t x, std::int64_t y) {
        return static_cast<std::uint32_t>((y - y0 + 1) * stride + (x - x0 + 1));
    };

    // Per cell the height level of a tile that may be entered, else 0: the rules of is_walkable and
    // height_level, a row of each layer at a time. A walkable tile's height level is one of its
    // walkable values, whose low byte is 1 … 9, or -1 without navigation layers, so a low byte of 0
    // marks exactly the tiles that may not be entered.
    std::vector<std::int32_t> enter(cells, 0);
    for (std::int64_t y = y0; y <= y1; ++y) {
        std::int32_t* row = enter.data() + cell_at(x0, y);
        if (map.layers_.empty())
            std::fill(row, row + (x1 - x0 + 1), -1);
        bool first = true;
        for (const NavigationMap::NavLayer& layer : map.layers_) {
            const std::int64_t base = map.cell_number(layer, 0, std::int32_t(y));
            const bool flat = layer.c_wid == 0 || layer.c_hei == 0; // every tile reads cell 0
            for (std::int64_t x = x0; x <= x1; ++x) {
                std::int32_t& code = row[x - x0];
                if (!first && (code & 0xFF) == 0)
                    continue;
                const std::int64_t n = flat ? 0 : base + x;
                if (n < 0 || n >= layer.size || !is_walkable_value(layer.values[n]))
                    code = 0;
                else if (first || layer.values[n] < code)
                    code = layer.values[n];
            }
            first = false;
        }
    }
    for (const IVec2& t : c.blocked)
        if (t.x >= x0 && t.x <= x1 && t.y >= y0 && t.y <= y1)
            enter[cell_at(t.x, t.y)] = 0;

    std::vector<engine::pathfind::GridStep> seeds;
    std::uint32_t start_cell = engine::pathfind::GridReach::UNREACHED;
    if (inside) {
        start_cell = cell_at(start.x, start.y);
        seeds.push_back({start_cell, 0});
    } else {
        map.successors(start, c, [&](IVec2 p, std::int32_t cost) {
            if (cost >= 0 && p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
                seeds.push_back({cell_at(p.x, p.y), std::uint32_t(cost)});
        });
    }
    // The start need not be walkable; its own height level still decides its exits.
    const std::int64_t start_height = map.height_level(start.x, start.y);
    const std::int64_t step[4] = {-1, 1, -stride, stride}; // west, east, south, north

    engine::pathfind::GridReach reach(cells);
    reach.run(seeds, std::uint32_t(m), [&](std::uint32_t cell, engine::pathfind::GridStep* next) {
        const std::int64_t here = cell == start_cell ? start_height : enter[cell];
        std::uint32_t count = 0;
        for (const std::int64_t d : step) {
            const auto n = static_cast<std::uint32_t>(cell + d);
            const std::int32_t there = enter[n];
            if ((there & 0xFF) != 0 && here - there < 2 && there - here < 2)
                next[count++] = {n, 1};
        }
        return count;
    });

    out.origin_ = {static_cast<std::int32_t>(x0 - 1), static_cast<std::int32_t>(y0 - 1)};
    out.stride_ = static_cast<std::uint32_t>(stride);
    out.rows_ = static_cast<std::uint32_t>(rows);
    out.size_ = reach.settled();
    out.cost_ = reach.take_costs();
    out.parent_ = reach.take_parents();
    if (inside) {
        out.cost_[start_cell] = DijkstraGrid::UNREACHED;
        --out.size_;
    }
    return out;
}

TileSet tiles_within_cost(const NavigationMap& map, IVec2 start, std::int32_t limit) {
    TileSet out;
    const DijkstraGrid reached = build_dijkstra_map(map, start, PathConstraints{{}, limit});
    out.reserve(reached.size());
    for (const auto& [tile, entry] : reached)
        out.insert(tile);
    return out;
}

} // namespace duskmere::world::interaction::navigation
