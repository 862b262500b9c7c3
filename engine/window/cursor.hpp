#pragma once
// A window's mouse cursor: the system arrow, or a picture cut from an image (optionally one cell
// of an atlas layout) with its hotspot in pixels from the picture's top-left.

#include <cstddef>
#include <optional>

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/math/vec.hpp"

namespace engine::window {

struct CustomCursorImage {
    engine::asset::Handle<engine::asset::Image> image;
    std::optional<engine::asset::Handle<engine::asset::TextureAtlasLayout>> layout;
    std::size_t index = 0;
    bool flip_x = false;
    bool flip_y = false;
    std::optional<math::URect> rect; // within the cell
    math::UVec2 hotspot;
    bool operator==(const CustomCursorImage&) const = default;
};

// On a window entity. Without it the window shows the system arrow.
struct CursorIcon {
    std::optional<CustomCursorImage> custom;
    bool operator==(const CursorIcon&) const = default;
};

// The cursor's pixels (RGBA8, rows top first), or nothing when the image or layout is not loaded,
// the index is out of range or the cut is empty. The hotspot is clamped into the picture.
struct CursorPixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    math::UVec2 hotspot;
};
std::optional<CursorPixels> cut_cursor(const CustomCursorImage& cursor, const engine::asset::Image& image,
                                       const engine::asset::TextureAtlasLayout* layout);

} // namespace engine::window
