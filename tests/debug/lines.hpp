#pragma once
// Shapes read back from the frame's debug lines: each outline is a run of lines of one colour.
#include "engine/ecs/world.hpp"
#include "engine/render/gizmos.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace debug_test {

using engine::math::Vec2;
using engine::render::Color;

// Lines of one outline: a rectangle has 4, a rounded square 36 (four arcs of 8 pieces and the four
// sides), a circle 32.
inline constexpr std::size_t RECT_LINES = 4;
inline constexpr std::size_t ROUNDED_LINES = 36;
inline constexpr std::size_t CIRCLE_LINES = 32;

inline bool same_color(const engine::render::LinearRgba& a, Color b) {
    const auto l = b.to_linear();
    return std::fabs(a.r - l.r) < 1e-5f && std::fabs(a.g - l.g) < 1e-5f && std::fabs(a.b - l.b) < 1e-5f &&
           std::fabs(a.a - l.a) < 1e-5f;
}

// The lines of the colour, in drawing order.
inline std::vector<engine::render::GizmoLine> lines_of(engine::ecs::World& w, Color color) {
    std::vector<engine::render::GizmoLine> out;
    for (const auto& line : w.resource<engine::render::Gizmos>().lines())
        if (same_color(line.color, color))
            out.push_back(line);
    return out;
}

// Centres of the outlines of `per_shape` lines in the colour (the mean of their start points);
// empty when the lines do not divide into whole outlines.
inline std::vector<Vec2> centres(engine::ecs::World& w, Color color, std::size_t per_shape) {
    const auto lines = lines_of(w, color);
    std::vector<Vec2> out;
    if (lines.size() % per_shape != 0)
        return {{-1e9f, -1e9f}};
    for (std::size_t i = 0; i < lines.size(); i += per_shape) {
        Vec2 sum{0, 0};
        for (std::size_t k = 0; k < per_shape; ++k)
            sum = sum + lines[i + k].a;
        out.push_back(Vec2{sum.x / float(per_shape), sum.y / float(per_shape)});
    }
    return out;
}

} // namespace debug_test
