/*
 * Finds the picture's pixel rectangle first, then derives the local rectangle and the texture
 * coordinates from it.
 */
#include "engine/render/sprite_geometry.hpp"

#include <cmath>

namespace engine::render {

std::optional<PixelRect> atlas_cell(std::span<const PixelRect> cells, std::size_t index) {
    if (index >= cells.size()) return std::nullopt;
    return cells[index];
}

std::optional<SpriteGeometry> sprite_geometry(Vec2 image_size, std::optional<PixelRect> source,
                                              std::optional<Rect> sub_rect, std::optional<Vec2> custom_size,
                                              Anchor anchor, bool flip_x, bool flip_y) {
    // Written as a negated comparison so that NaN sizes are turned away too.
    if (!(image_size.x > 0.0f) || !(image_size.y > 0.0f)) return std::nullopt;
    Rect src = source ? Rect{source->min.as_vec2(), source->max.as_vec2()}
                      : Rect{{0.0f, 0.0f}, image_size};
    if (sub_rect) src = Rect{src.min + sub_rect->min, src.min + sub_rect->max};
    if (!(src.width() > 0.0f) || !(src.height() > 0.0f)) return std::nullopt;

    const Vec2 size = custom_size ? *custom_size : src.size();
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return std::nullopt;
    // BOTTOM_LEFT at size 16 x 8 gives the centre (8, 4), which puts that corner on the origin.
    const Vec2 centre = -(anchor.offset * size);
    SpriteGeometry g;
    g.local = Rect::from_center_size(centre, size);
    g.uv = Rect{src.min / image_size, src.max / image_size};
    // Swapping only the texture coordinates mirrors the picture and leaves the local rectangle as
    // it was.
    if (flip_x) std::swap(g.uv.min.x, g.uv.max.x);
    if (flip_y) std::swap(g.uv.min.y, g.uv.max.y);
    return g;
}

} // namespace engine::render
