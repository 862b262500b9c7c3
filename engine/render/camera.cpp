/*
 * Turns a render target's size into the rectangle a 2D camera sees and the matrix that projects
 * it, and converts points between viewport and world. The update step stores that rectangle in
 * area, which the matrix and both conversions read, so it has to run first after a resize or a
 * change of scale.
 */
#include "engine/render/camera.hpp"

#include <cmath>

namespace engine::render {

namespace {
// The comparison is false for NaN, and isfinite drops infinity, so a size that passes can be a
// divisor.
bool usable(float v) { return std::isfinite(v) && v > 0.0f; }
} // namespace

Vec2 ScalingMode::view_size(float tw, float th) const {
    if (!usable(tw) || !usable(th)) return {1.0f, 1.0f};
    const float aspect = tw / th;
    switch (kind) {
    case Kind::WindowSize: return {tw, th};
    case Kind::Fixed: return {width, height};
    case Kind::AutoMin:
        // The view grows on one axis only, so both minimums hold.
        if (tw * height > width * th) return {height * aspect, height};
        // A 320x180 minimum on an 800x600 target: 144000 > 192000 fails, so the width stays 320
        // and the height becomes 240.
        return {width, width / aspect};
    // Same aspect test with the answers swapped: 320x180 on 800x600 now gives 240x180.
    case Kind::AutoMax:
        if (tw * height > width * th) return {width, width / aspect};
        return {height * aspect, height};
    case Kind::FixedVertical: return {height * aspect, height};
    case Kind::FixedHorizontal: return {width, width / aspect};
    }
    return {tw, th};
}

void OrthographicProjection::update(float tw, float th) {
    const Vec2 size = scaling_mode.view_size(tw, th);
    const float w = size.x, h = size.y;
    // An 800x600 view with origin (0.5, 0.5) and scale 1 spans -400..400 by -300..300.
    area = Rect{{-w * viewport_origin.x * scale, -h * viewport_origin.y * scale},
                {w * (1.0f - viewport_origin.x) * scale, h * (1.0f - viewport_origin.y) * scale}};
}

std::array<float, 16> OrthographicProjection::clip_from_view() const {
    const float l = area.min.x, r = area.max.x, b = area.min.y, t = area.max.y;
    // An empty axis gets factor 0, which flattens it instead of putting infinities into the
    // matrix.
    const float rw = (r != l) ? 1.0f / (r - l) : 0.0f;
    const float rh = (t != b) ? 1.0f / (t - b) : 0.0f;
    const float rd = (far != near) ? 1.0f / (far - near) : 0.0f;
    // View space looks down -z; near/far are distances along it.
    return {2.0f * rw, 0, 0, 0, 0, 2.0f * rh, 0, 0, 0, 0, -2.0f * rd, 0,
            -(r + l) * rw, -(t + b) * rh, -(far + near) * rd, 1.0f};
}

std::optional<Vec2> Camera::viewport_to_world_2d(const Projection& projection, const Affine2& camera_transform,
                                                 Vec2 p) const {
    const OrthographicProjection* ortho = projection.orthographic();
    if (!ortho) return std::nullopt;
    const Vec2 size = target_logical_size;
    if (!usable(size.x) || !usable(size.y)) return std::nullopt;
    const Rect& a = ortho->area;
    const float fx = p.x / size.x;
    const float fy = 1.0f - p.y / size.y; // window y grows downwards, world y upwards
    const Vec2 view{a.min.x + fx * a.width(), a.min.y + fy * a.height()};
    const Vec2 world = camera_transform.transform_point(view);
    // A non-finite position or transform ends up here as no result.
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) return std::nullopt;
    return world;
}

std::optional<Vec2> Camera::world_to_viewport(const Projection& projection, const Affine2& camera_transform,
                                              Vec2 world) const {
    const OrthographicProjection* ortho = projection.orthographic();
    if (!ortho) return std::nullopt;
    const Vec2 size = target_logical_size;
    if (!usable(size.x) || !usable(size.y)) return std::nullopt;
    Vec2 view;
    if (!camera_transform.inverse_transform_point(world, view)) return std::nullopt;
    const Rect& a = ortho->area;
    // A scale of 0 leaves an empty area; the inverse conversion only multiplies by these extents,
    // but here they are divisors.
    if (!(a.width() != 0.0f) || !(a.height() != 0.0f)) return std::nullopt;
    const float fx = (view.x - a.min.x) / a.width();
    const float fy = (view.y - a.min.y) / a.height();
    return Vec2{fx * size.x, (1.0f - fy) * size.y};
}

} // namespace engine::render
