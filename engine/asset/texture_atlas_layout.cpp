/*
 * Lays out a sprite sheet's equal cells as pixel rectangles, computing in 64 bits and clamping
 * each result to 32.
 */
#include "engine/asset/texture_atlas_layout.hpp"

#include <algorithm>
#include <limits>

namespace engine::asset {

namespace {
std::uint32_t saturate(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}
} // namespace

TextureAtlasLayout TextureAtlasLayout::from_grid(math::UVec2 tile, std::uint32_t columns, std::uint32_t rows,
                                                 math::UVec2 padding, math::UVec2 offset) {
    TextureAtlasLayout layout;
    auto extent = [](std::uint32_t off, std::uint32_t cell, std::uint32_t gap, std::uint32_t count) {
        // Returns early because count - 1 would wrap at zero. Otherwise gaps lie only between
        // cells: offset 1, three cells of 16 and gap 2 give 1 + 48 + 4 = 53.
        if (count == 0) return std::uint64_t(off);
        return std::uint64_t(off) + std::uint64_t(cell) * count + std::uint64_t(gap) * (count - 1);
    };
    layout.size = {saturate(extent(offset.x, tile.x, padding.x, columns)),
                   saturate(extent(offset.y, tile.y, padding.y, rows))};
    layout.textures.reserve(std::size_t(columns) * rows);
    // Rows form the outer loop, so the frame index is r * columns + c.
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // With the same numbers, column 2 starts at 1 + 18 * 2 = 37 and ends at 53, the
            // sheet's edge.
            std::uint64_t x = offset.x + std::uint64_t(tile.x + std::uint64_t(padding.x)) * c;
            std::uint64_t y = offset.y + std::uint64_t(tile.y + std::uint64_t(padding.y)) * r;
            layout.textures.push_back({{saturate(x), saturate(y)}, {saturate(x + tile.x), saturate(y + tile.y)}});
        }
    }
    return layout;
}

} // namespace engine::asset
