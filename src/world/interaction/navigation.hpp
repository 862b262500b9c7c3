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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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

// A reach map as build_dijkstra_map gives it: read like a map from tile to DijkstraMapEntry, but
// kept in flat arrays over the box of tiles the search could reach (reach maps are built every AI
// turn, and filling a hash map cost more than the search). to_entries() gives the content of a
// DijkstraMap. Iteration runs row by row, bottom first.
class DijkstraGrid {
  public:
    using value_type = std::pair<IVec2, DijkstraMapEntry>;

    class const_iterator {
      public:
        using value_type = DijkstraGrid::value_type;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;
        const_iterator() = default;
        const_iterator(const DijkstraGrid* grid, std::size_t cell) : grid_(grid), cell_(cell) { skip(); }
        value_type operator*() const {
            const auto c = static_cast<std::uint32_t>(cell_);
            return {grid_->tile_of(c), grid_->entry(c)};
        }
        const_iterator& operator++() {
            ++cell_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return cell_ == o.cell_; }

      private:
        void skip() {
            while (grid_ && cell_ < grid_->cost_.size() && grid_->cost_[cell_] == UNREACHED)
                ++cell_;
        }
        const DijkstraGrid* grid_ = nullptr;
        std::size_t cell_ = 0;
    };
    using iterator = const_iterator;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(IVec2 tile) const { return cell_of(tile) != UNREACHED; }
    // The entry of a reached tile; nothing for the start and for tiles not reached.
    std::optional<DijkstraMapEntry> find(IVec2 tile) const {
        const std::uint32_t cell = cell_of(tile);
        if (cell == UNREACHED)
            return std::nullopt;
        return entry(cell);
    }
    DijkstraEntries to_entries() const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, cost_.size()); }

  private:
    friend DijkstraGrid build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c);
    static constexpr std::uint32_t UNREACHED = 0xFFFFFFFFu;

    // The cell of a reached tile, or UNREACHED.
    std::uint32_t cell_of(IVec2 tile) const {
        const std::int64_t dx = std::int64_t(tile.x) - origin_.x, dy = std::int64_t(tile.y) - origin_.y;
        if (dx < 0 || dy < 0 || dx >= stride_ || dy >= rows_)
            return UNREACHED;
        const auto cell = static_cast<std::uint32_t>(dy * stride_ + dx);
        return cost_[cell] == UNREACHED ? UNREACHED : cell;
    }
    IVec2 tile_of(std::uint32_t cell) const {
        return {static_cast<std::int32_t>(origin_.x + std::int64_t(cell % stride_)),
                static_cast<std::int32_t>(origin_.y + std::int64_t(cell / stride_))};
    }
    DijkstraMapEntry entry(std::uint32_t cell) const {
        // Cells reached straight from the start carry no parent cell: the start may lie off the box.
        const std::uint32_t p = parent_[cell];
        return {tile_of(cell), static_cast<std::int32_t>(cost_[cell]), p == UNREACHED ? start_ : tile_of(p)};
    }

    IVec2 start_{};
    IVec2 origin_{}; // the tile of cell 0
    std::uint32_t stride_ = 0;
    std::uint32_t rows_ = 0;
    std::vector<std::uint32_t> cost_;   // UNREACHED for tiles not reached and for the start
    std::vector<std::uint32_t> parent_; // the cell reached from; UNREACHED for the start's steps
    std::size_t size_ = 0;
};

// Every tile within c.max_cost steps of `start` (the start left out), with its cost and the tile it
// was reached from.
DijkstraGrid build_dijkstra_map(const NavigationMap& map, IVec2 start, PathConstraints c);

} // namespace duskmere::world::interaction::navigation
