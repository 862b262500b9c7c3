#pragma once
// The reach map that build_dijkstra_map returns, apart from the navigation view that most code
// includes.
#include "src/world/interaction/navigation.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace duskmere::world::interaction::navigation {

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

} // namespace duskmere::world::interaction::navigation
