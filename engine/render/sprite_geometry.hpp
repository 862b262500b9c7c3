#pragma once
// Where a sprite's picture lies in its texture and in its own local space. Shared by drawing and
// picking so a sprite is hit exactly where it is drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/render/math.hpp"

namespace engine::render {

// Integer pixel rectangle inside an image (origin top-left).
using PixelRect = URect;

// Point of the sprite that sits on its transform, in fractions of the sprite's size measured from
// its centre: (0, 0) is the centre, (-0.5, -0.5) the bottom-left corner.
struct Anchor {
    Vec2 offset{};
    constexpr Anchor() = default;
    constexpr Anchor(float x, float y) : offset(x, y) {}
    constexpr explicit Anchor(Vec2 v) : offset(v) {}
    constexpr bool operator==(const Anchor&) const = default;

    static const Anchor CENTER, BOTTOM_LEFT, BOTTOM_CENTER, BOTTOM_RIGHT, CENTER_LEFT, CENTER_RIGHT, TOP_LEFT,
        TOP_CENTER, TOP_RIGHT;
};
inline constexpr Anchor Anchor::CENTER{0.0f, 0.0f};
inline constexpr Anchor Anchor::BOTTOM_LEFT{-0.5f, -0.5f};
inline constexpr Anchor Anchor::BOTTOM_CENTER{0.0f, -0.5f};
inline constexpr Anchor Anchor::BOTTOM_RIGHT{0.5f, -0.5f};
inline constexpr Anchor Anchor::CENTER_LEFT{-0.5f, 0.0f};
inline constexpr Anchor Anchor::CENTER_RIGHT{0.5f, 0.0f};
inline constexpr Anchor Anchor::TOP_LEFT{-0.5f, 0.5f};
inline constexpr Anchor Anchor::TOP_CENTER{0.0f, 0.5f};
inline constexpr Anchor Anchor::TOP_RIGHT{0.5f, 0.5f};

struct SpriteGeometry {
    Rect local; // in the sprite's local space, y up
    Rect uv;    // normalised texture coordinates, v down; min > max on a flipped axis
};

// Cell `index` of an atlas layout, or nothing when the index is out of range.
std::optional<PixelRect> atlas_cell(std::span<const PixelRect> cells, std::size_t index);

// Geometry of a sprite showing `source` (a pixel rectangle of an image of `image_size` pixels, or the
// whole image), drawn at `custom_size` or at the source's natural size. `sub_rect` narrows the source
// further, relative to its top-left. Nothing when the picture is empty or the image has no pixels.
std::optional<SpriteGeometry> sprite_geometry(Vec2 image_size, std::optional<PixelRect> source,
                                              std::optional<Rect> sub_rect, std::optional<Vec2> custom_size,
                                              Anchor anchor, bool flip_x, bool flip_y);

} // namespace engine::render
