#pragma once
// Where the frames of a sprite sheet lie: the sheet's pixel size and an ordered list of pixel
// rectangles (min inclusive, max exclusive). A rectangle's position in the list is its frame index.
#include "engine/math/vec.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine::asset {

struct TextureAtlasLayout {
    math::UVec2 size;
    std::vector<math::URect> textures;

    // Equal cells numbered row by row from the top left. `padding` is the gap between cells,
    // `offset` the margin before the first one. Sizes that would not fit 32 bits saturate.
    static TextureAtlasLayout from_grid(math::UVec2 tile_size, std::uint32_t columns, std::uint32_t rows,
                                        math::UVec2 padding = {}, math::UVec2 offset = {});

    // Appends a frame and returns its index.
    std::size_t add_texture(math::URect rect) {
        textures.push_back(rect);
        return textures.size() - 1;
    }
    std::size_t len() const { return textures.size(); }
    bool is_empty() const { return textures.empty(); }
    std::optional<math::URect> texture(std::size_t index) const {
        if (index >= textures.size()) return std::nullopt;
        return textures[index];
    }

    friend bool operator==(const TextureAtlasLayout&, const TextureAtlasLayout&) = default;
};

} // namespace engine::asset
