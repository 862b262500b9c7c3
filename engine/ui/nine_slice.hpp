#pragma once
// Nine-slice and tiled image geometry: which part of the source picture goes where in the node.
// Borders are source pixels; corners are drawn at their source size in UI pixels (times the
// corner scale), so a frame keeps its pixel look whatever the size of the node.

#include "engine/render/math.hpp"

#include <cstdint>
#include <vector>

namespace engine::ui {

using render::Rect;
using render::Vec2;

struct BorderRect {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    static constexpr BorderRect all(float v) { return {v, v, v, v}; }
    static constexpr BorderRect axes(float horizontal, float vertical) {
        return {horizontal, horizontal, vertical, vertical};
    }
    constexpr bool operator==(const BorderRect&) const = default;
};

// How the centre or the sides fill their space: stretched, or repeated. A tile may be stretched up
// to `stretch_value` times its size before another tile is added; tiles share the length evenly.
struct SliceScaleMode {
    enum Kind : std::uint8_t { Stretch, Tile };
    Kind kind = Stretch;
    float stretch_value = 1.0f;

    static constexpr SliceScaleMode stretch() { return {Stretch, 1.0f}; }
    static constexpr SliceScaleMode tile(float stretch_value) { return {Tile, stretch_value}; }
    constexpr bool operator==(const SliceScaleMode&) const = default;
};

struct TextureSlicer {
    BorderRect border{};
    SliceScaleMode center_scale_mode{};
    SliceScaleMode sides_scale_mode{};
    // Corners scale with the node up to this factor, and shrink when the node is too small.
    float max_corner_scale = 1.0f;
    constexpr bool operator==(const TextureSlicer&) const = default;
};

// One piece: where it is drawn (window pixels) and which texels it shows.
struct SlicePiece {
    Rect target;
    Rect source;
};

// The pieces of `source` (texels of the image) drawn nine-sliced into `target` (window pixels);
// `ui_scale` is window pixels per UI pixel.
void nine_slice(const TextureSlicer& slicer, Rect target, Rect source, float ui_scale, std::vector<SlicePiece>& out);

// The source repeated over the target, each tile `ui_scale` window pixels per texel (times up to
// `stretch_value` before a new tile is added) on the axes asked for, stretched on the others.
void tile_image(Rect target, Rect source, float ui_scale, bool tile_x, bool tile_y, float stretch_value,
                std::vector<SlicePiece>& out);

} // namespace engine::ui
