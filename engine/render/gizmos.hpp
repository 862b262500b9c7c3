#pragma once
// Immediate-mode debug lines in world space. Systems record shapes every frame; the renderer draws
// what was recorded after the world, and the buffer is emptied at the start of the next frame.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/color.hpp"
#include "engine/render/math.hpp"

namespace engine::render {

struct GizmoLine {
    Vec2 a;
    Vec2 b;
    LinearRgba color;
};

// Settings of one line group. The game only uses the default group.
struct GizmoConfig {
    bool enabled = true;
    float line_width = 1.0f; // in logical pixels
};

struct GizmoConfigStore {
    GizmoConfig default_group{};
    GizmoConfig& default_config() { return default_group; }
    const GizmoConfig& default_config() const { return default_group; }
};

// The line buffer of the default group; take it as ResMut<Gizmos> in a system.
class Gizmos {
public:
    void line_2d(Vec2 a, Vec2 b, Color color);
    void linestrip_2d(std::span<const Vec2> points, Color color);
    // Closed outline through the points.
    void polygon_2d(std::span<const Vec2> points, Color color);
    void rect_2d(Vec2 center, Vec2 size, Color color);
    // Two segments crossing at the centre, each 2 * half_length long.
    void cross_2d(Vec2 center, float half_length, Color color);
    // Closed outline of `segments` straight pieces (at least 3).
    void circle_2d(Vec2 center, float radius, Color color, std::uint32_t segments = 32);
    // Rectangle outline whose corners are quarter arcs of `corner_radius` (clamped to half the shorter
    // side), each drawn with `arc_segments` pieces.
    void rounded_rect_2d(Vec2 center, Vec2 size, Color color, float corner_radius, std::uint32_t arc_segments = 8);

    std::span<const GizmoLine> lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::vector<GizmoLine> lines_;
};

} // namespace engine::render
