#pragma once
// Where a square footprint of several tiles fits wholly on usable tiles.
#include "engine/math/vec.hpp"

#include <cstdint>
#include <functional>
#include <unordered_set>

namespace duskmere::system::footprint {

struct CellHash {
    std::size_t operator()(const engine::math::IVec2& c) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(c.x)) << 32) | std::uint32_t(c.y));
    }
};
using CellSet = std::unordered_set<engine::math::IVec2, CellHash>;

// The cells c of `cells` at which a size-by-size footprint anchored at c (extending to larger x and
// y) lies wholly inside `cells`. Size 0 counts as 1; a negative size covers nothing, so every cell
// qualifies.
CellSet footprint_anchor_cells(const CellSet& cells, std::int32_t size);

} // namespace duskmere::system::footprint
