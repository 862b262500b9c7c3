#pragma once
// 2D helpers of the renderer on top of the engine's vector types.

#include <cmath>

#include "engine/math/vec.hpp"

namespace engine::render {

using Vec2 = engine::math::Vec2;
using Vec3 = engine::math::Vec3;
using Rect = engine::math::Rect;
using URect = engine::math::URect;
using UVec2 = engine::math::UVec2;

// Half-open containment (min inclusive, max exclusive), so neighbouring rectangles never share a point.
constexpr bool rect_contains_half_open(const Rect& r, Vec2 p) {
    return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// A 2D affine map: p -> x_axis * p.x + y_axis * p.y + translation, plus the depth of the drawable.
struct Affine2 {
    Vec2 x_axis{1.0f, 0.0f};
    Vec2 y_axis{0.0f, 1.0f};
    Vec2 translation{};
    float z = 0.0f;

    constexpr Vec2 transform_point(Vec2 p) const { return x_axis * p.x + y_axis * p.y + translation; }
    constexpr float determinant() const { return x_axis.x * y_axis.y - y_axis.x * x_axis.y; }

    // Maps a world point back to local space. A degenerate map (scale 0 on an axis) has no inverse:
    // returns false so hit tests treat the drawable as having no area.
    bool inverse_transform_point(Vec2 world, Vec2& local) const {
        const float det = determinant();
        if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return false;
        const Vec2 d = world - translation;
        local = {(d.x * y_axis.y - d.y * y_axis.x) / det, (x_axis.x * d.y - x_axis.y * d.x) / det};
        return std::isfinite(local.x) && std::isfinite(local.y);
    }
};

} // namespace engine::render
