/*
 * Breaks debug shapes into straight segments and appends them to one line buffer, with colours
 * converted to linear on the way in. Both kinds of rectangle become a list of corner points that
 * polygon_2d closes, while circles close themselves. Nothing here empties the buffer, so shapes
 * add up until clear() is called.
 */
#include "engine/render/gizmos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::render {

namespace {
// Caps the pieces of one curve so a bad argument cannot exhaust memory.
constexpr std::uint32_t MAX_SEGMENTS = 4096;
} // namespace

void Gizmos::line_2d(Vec2 a, Vec2 b, Color color) { lines_.push_back({a, b, color.to_linear()}); }

void Gizmos::linestrip_2d(std::span<const Vec2> points, Color color) {
    const LinearRgba c = color.to_linear();
    // Starting at 1 makes n points give n - 1 lines, and an empty or single-point span give none.
    for (std::size_t i = 1; i < points.size(); ++i) lines_.push_back({points[i - 1], points[i], c});
}

void Gizmos::polygon_2d(std::span<const Vec2> points, Color color) {
    // back() and front() need a non-empty span. Two points pass and draw the same segment there
    // and back.
    if (points.size() < 2) return;
    linestrip_2d(points, color);
    lines_.push_back({points.back(), points.front(), color.to_linear()});
}

void Gizmos::rect_2d(Vec2 center, Vec2 size, Color color) {
    const Vec2 h = size * 0.5f;
    const Vec2 pts[4] = {{center.x - h.x, center.y - h.y},
                         {center.x + h.x, center.y - h.y},
                         {center.x + h.x, center.y + h.y},
                         {center.x - h.x, center.y + h.y}};
    polygon_2d(pts, color);
}

void Gizmos::cross_2d(Vec2 center, float half_length, Color color) {
    const LinearRgba c = color.to_linear();
    lines_.push_back({{center.x - half_length, center.y}, {center.x + half_length, center.y}, c});
    lines_.push_back({{center.x, center.y - half_length}, {center.x, center.y + half_length}, c});
}

void Gizmos::circle_2d(Vec2 center, float radius, Color color, std::uint32_t segments) {
    segments = std::clamp<std::uint32_t>(segments, 3, MAX_SEGMENTS);
    const LinearRgba c = color.to_linear();
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
    Vec2 prev{center.x + radius, center.y};
    for (std::uint32_t i = 1; i <= segments; ++i) {
        const float a = step * static_cast<float>(i);
        // The last point reuses the exact start, because cos and sin of a rounded full turn could
        // leave a tiny gap.
        const Vec2 p = (i == segments) ? Vec2{center.x + radius, center.y}
                                       : Vec2{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
        lines_.push_back({prev, p, c});
        prev = p;
    }
}

void Gizmos::rounded_rect_2d(Vec2 center, Vec2 size, Color color, float corner_radius,
                             std::uint32_t arc_segments) {
    // Absolute values keep the upper bound of the clamp below from going negative, which
    // std::clamp does not allow.
    const Vec2 h{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f};
    // A NaN or infinite radius becomes 0 and draws a plain rectangle. For a 10 by 4 size, a radius
    // of 5 is cut to 2.
    float r = std::clamp(std::isfinite(corner_radius) ? corner_radius : 0.0f, 0.0f, std::min(h.x, h.y));
    if (r <= 0.0f) {
        rect_2d(center, size, color);
        return;
    }
    arc_segments = std::clamp<std::uint32_t>(arc_segments, 1, MAX_SEGMENTS);
    std::vector<Vec2> pts;
    // Both ends of an arc are stored, so 8 pieces need 9 points a corner, 36 in all. The straight
    // sides appear when polygon_2d joins one arc's end to the next arc's start.
    pts.reserve(4 * (arc_segments + 1));
    // Corner centres counter-clockwise from the top-right, each sweeping a quarter turn.
    const Vec2 corners[4] = {{h.x - r, h.y - r}, {-h.x + r, h.y - r}, {-h.x + r, -h.y + r}, {h.x - r, -h.y + r}};
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    for (int k = 0; k < 4; ++k) {
        const float start = quarter * static_cast<float>(k);
        for (std::uint32_t i = 0; i <= arc_segments; ++i) {
            const float a = start + quarter * static_cast<float>(i) / static_cast<float>(arc_segments);
            pts.push_back(center + corners[k] + Vec2{r * std::cos(a), r * std::sin(a)});
        }
    }
    polygon_2d(pts, color);
}

} // namespace engine::render
