#pragma once
// The navigation view of the active level: map size, tile indices, walkability, sight opacity,
// walking exits, the step rule of the searches and the reach map. Everything is read from the
// IntGrid layers tagged "navigation"; a value whose low byte is 1..9 is a walkable height level.
//
// A NavigationMap resolves the active level and its navigation layers once, when it is made from
// the loader's map query; make one per search or system run. It keeps pointers into the level, so
// it must not outlive the run that made it.
#include "engine/ldtk/plugin.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/world/interaction/tile_set.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace duskmere::world::interaction::navigation {

using engine::math::IVec2;

// What a path search or a reach map may not do: tiles it may not enter and, for the reach map, the
// largest path cost it keeps.
struct PathConstraints {
    TileSet blocked;
    std::int32_t max_cost = std::numeric_limits<std::int32_t>::max();
};

struct DijkstraMapEntry {
    IVec2 point;
    std::int32_t cost = 0;
    std::optional<IVec2> parent;
    bool operator==(const DijkstraMapEntry&) const = default;
};
DUSKMERE_REFLECT_DECLARE(DijkstraMapEntry)

using DijkstraEntries = std::unordered_map<IVec2, DijkstraMapEntry, TileHash>;

struct DijkstraMap {
    DijkstraEntries entries;
    bool operator==(const DijkstraMap&) const = default;
};
DUSKMERE_REFLECT_DECLARE(DijkstraMap)

// Tile sets are reflected as whole values (no per-element access).
DUSKMERE_REFLECT_OPAQUE(TileSet)

// A walkable height level: the value's low byte is 1..9.
inline bool is_walkable_value(std::int32_t value) {
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    return low >= 1 && low <= 9;
}

// The neighbours a walker may step to from a tile: at most four, west, east, south, north.
struct Exits {
    std::array<std::uint64_t, 4> index{};
    std::uint8_t count = 0;
    const std::uint64_t* begin() const { return index.data(); }
    const std::uint64_t* end() const { return index.data() + count; }
    std::size_t size() const { return count; }
};

// Map size and tile indices (index = y * width + x).
class NavigationGrid {
  public:
    std::pair<std::int32_t, std::int32_t> dimensions() const { return {width_, height_}; }
    std::uint64_t index_of(std::int32_t x, std::int32_t y) const {
        if (width_ == 0 || height_ == 0)
            return 0;
        return static_cast<std::uint64_t>(std::int64_t(y) * width_ + x);
    }
    // Only the low 32 bits of an index count, read as a signed number.
    IVec2 position_of(std::uint64_t index) const {
        const auto i = static_cast<std::int32_t>(static_cast<std::uint32_t>(index));
        if (i == 0 || width_ == 0)
            return {0, 0};
        return {i % width_, i / width_};
    }
    bool in_bounds(std::int32_t x, std::int32_t y) const {
        return x >= 0 && x < width_ && y >= 0 && y < height_;
    }

  protected:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

class DijkstraGrid;

class NavigationMap : public NavigationGrid {
  public:
    // The active level of the loader; no level when none is active or none is loaded under its name.
    explicit NavigationMap(const engine::ldtk::MapQuery& map);
    // A given level (or none); tests and benchmarks hold levels of their own.
    explicit NavigationMap(const engine::ldtk::Level* level);

    bool has_level() const { return has_level_; }

    // Every navigation layer holds a walkable value at the tile; true without navigation layers.
    // The map size is not consulted.
    bool is_walkable(std::int32_t x, std::int32_t y) const {
        for (const auto& layer : layers_) {
            const std::int64_t n = cell_number(layer, x, y);
            if (n < 0 || n >= layer.size || !is_walkable_value(layer.values[n]))
                return false;
        }
        return true;
    }
    // The smallest value any navigation layer holds at the tile; -1 when none holds one.
    std::int32_t height_level(std::int32_t x, std::int32_t y) const {
        std::int32_t lowest = 0;
        bool any = false;
        for (const auto& layer : layers_) {
            const std::int64_t n = cell_number(layer, x, y);
            if (n < 0 || n >= layer.size)
                continue;
            if (!any || layer.values[n] < lowest)
                lowest = layer.values[n];
            any = true;
        }
        return any ? lowest : -1;
    }

    float tile_opacity(std::uint64_t index) const {
        IVec2 p = position_of(index);
        return is_walkable(p.x, p.y) ? 0.0f : 1.0f;
    }
    // tile_opacity(index_of(x, y)) for a tile inside the map, without the index round trip.
    float opacity_at(std::int32_t x, std::int32_t y) const { return is_walkable(x, y) ? 0.0f : 1.0f; }
    Exits exits(std::uint64_t index) const;
    // The exits of a tile as tiles, in exit order; returns how many were written.
    int exit_tiles(IVec2 p, IVec2 (&out)[4]) const {
        int count = 0;
        const std::int64_t h = height_level(p.x, p.y);
        const IVec2 around[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const IVec2& n : around) {
            if (n.x < 0 || n.y < 0 || n.x >= width_ || n.y >= height_)
                continue;
            if (!is_walkable(n.x, n.y))
                continue;
            const std::int64_t d = h - std::int64_t(height_level(n.x, n.y));
            if (d >= 2 || d <= -2)
                continue;
            out[count++] = n;
        }
        return count;
    }
    std::uint32_t tile_manhattan_distance(std::uint64_t a, std::uint64_t b) const;

    // The step rule of the searches: calls emit(neighbour, cost) for every exit of `tile` that lies
    // in the map and is not blocked.
    template <class Emit> void successors(IVec2 tile, const PathConstraints& c, Emit&& emit) const {
        if (!in_bounds(tile.x, tile.y)) {
            // Outside the map the index round trip lands elsewhere; follow it to the letter.
            const std::uint64_t i = index_of(tile.x, tile.y);
            for (std::uint64_t n : exits(i)) {
                IVec2 p = position_of(n);
                if (!in_bounds(p.x, p.y))
                    continue;
                if (!c.blocked.empty() && c.blocked.contains(p))
                    continue;
                emit(p, static_cast<std::int32_t>(tile_manhattan_distance(i, n)));
            }
            return;
        }
        // Inside the map an exit is a side neighbour: its index maps straight back and it costs 1.
        IVec2 around[4];
        const int count = exit_tiles(tile, around);
        for (int k = 0; k < count; ++k) {
            if (!c.blocked.empty() && c.blocked.contains(around[k]))
                continue;
            emit(around[k], 1);
        }
    }

  private:
    struct NavLayer {
        const std::int32_t* values = nullptr;
        std::int64_t size = 0;
        std::int32_t c_wid = 0;
        std::int32_t c_hei = 0;
    };
    void resolve(const engine::ldtk::Level* level);
    // Where a layer keeps a tile's value; outside [0, size) it holds none.
    std::int64_t cell_number(const NavLayer& layer, std::int32_t x, std::int32_t y) const {
        if (layer.c_wid == 0 || layer.c_hei == 0)
            return 0;
        return (std::int64_t(height_) - 1 - y) * layer.c_wid + x;
    }
    std::optional<std::int32_t> cell(const NavLayer& layer, std::int32_t x, std::int32_t y) const {
        const std::int64_t n = cell_number(layer, x, y);
        if (n < 0 || n >= layer.size)
            return std::nullopt;
        return layer.values[n];
    }

    // The reach map reads the layers a row at a time.
    friend DijkstraGrid build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c);

    bool has_level_ = false;
    std::vector<NavLayer> layers_;
};

bool is_walkable_tile(const NavigationMap& map, std::int32_t x, std::int32_t y);

// Every tile within c.max_cost steps of `start` (the start left out), with its cost and the tile it
// was reached from (the result type is in dijkstra_grid.hpp).
DijkstraGrid build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c);

// The tiles a walker reaches from `start` within a path cost of `limit`, the start left out. The
// map stops at the level's edges, so without a level nothing is reached.
TileSet tiles_within_cost(const NavigationMap& map, IVec2 start, std::int32_t limit);

} // namespace duskmere::world::interaction::navigation
