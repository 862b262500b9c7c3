/*
 * Draws shapes into a Gizmos and inspects the line segments it collects. Colours arrive on the
 * lines already converted to linear. The tests clear between shapes, so that counts and indices
 * refer to the latest shape alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/gizmos.hpp"

using namespace engine::render;

namespace {
// Every segment joins the previous one and the outline closes on itself.
void expect_closed_outline(std::span<const GizmoLine> lines) {
    ASSERT_FALSE(lines.empty());
    // The comparison is exact, so neighbouring segments must share the very same point and not one
    // recomputed with a rounding error.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].a, lines[i - 1].b) << i;
    EXPECT_EQ(lines.back().b, lines.front().a);
}
} // namespace

TEST(GizmosTest, RectAndCrossShapes) {
    Gizmos g;
    g.rect_2d({36, 44}, {8, 8}, Color::srgba(0.2f, 0.8f, 0.3f, 0.22f));
    ASSERT_EQ(g.lines().size(), 4u);
    expect_closed_outline(g.lines());
    // The position is the centre: (36, 44) less half the size, (4, 4), gives the corner (32, 40).
    EXPECT_EQ(g.lines()[0].a, Vec2(32, 40));
    EXPECT_NEAR(g.lines()[0].color.a, 0.22f, 1e-7f);
    EXPECT_NEAR(g.lines()[0].color.g, srgb_to_linear(0.8f), 1e-6f);

    g.clear();
    g.cross_2d({4, 4}, 4, Color::WHITE);
    ASSERT_EQ(g.lines().size(), 2u);
    // The size of a cross is its half-length: the horizontal arm starts at 4 - 4 = 0 and the
    // vertical one ends at 4 + 4 = 8.
    EXPECT_EQ(g.lines()[0].a, Vec2(0, 4));
    EXPECT_EQ(g.lines()[1].b, Vec2(4, 8));
}

TEST(GizmosTest, CircleUsesTheRequestedSegmentCount) {
    Gizmos g;
    g.circle_2d({10, 10}, 1.6f, Color::linear_rgb(1, 1, 1), 32);
    ASSERT_EQ(g.lines().size(), 32u);
    expect_closed_outline(g.lines());
    // Checking start points is enough, because in a closed outline each end is also a start.
    for (const auto& l : g.lines()) EXPECT_NEAR((l.a - Vec2(10, 10)).length(), 1.6f, 1e-5f);
    g.clear();
    g.circle_2d({0, 0}, 1, Color::WHITE, 0); // nonsense count still draws a closed shape
    EXPECT_EQ(g.lines().size(), 3u);
}

TEST(GizmosTest, RoundedRectStaysInsideItsBoxWithArcs) {
    Gizmos g;
    const float side = 6.4f;
    g.rounded_rect_2d({36, 44}, {side, side}, Color::WHITE, side / 10, 8);
    // Four arcs of 8 pieces and the four straight joins between them.
    EXPECT_EQ(g.lines().size(), 4u * 8 + 4);
    expect_closed_outline(g.lines());
    for (const auto& l : g.lines()) {
        EXPECT_LE(std::fabs(l.a.x - 36), side / 2 + 1e-4f);
        EXPECT_LE(std::fabs(l.a.y - 44), side / 2 + 1e-4f);
    }
    g.clear();
    g.rounded_rect_2d({0, 0}, {4, 4}, Color::WHITE, 100.0f, 8); // radius clamps to a circle
    // Half the side, 2, is the largest radius that fits.
    for (const auto& l : g.lines()) EXPECT_NEAR(l.a.length(), 2.0f, 1e-4f);
}
