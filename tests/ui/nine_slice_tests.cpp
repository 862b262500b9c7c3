// Geometry of nine-sliced and tiled images.
#include "engine/ui/nine_slice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine::ui;

namespace {

// A 16 x 16 frame with a 6-texel border, at (32, 0) of its image.
const Rect FRAME{{32, 0}, {48, 16}};

TextureSlicer panel(float max_corner = 1.0f) {
    return {BorderRect::all(6), SliceScaleMode::stretch(), SliceScaleMode::stretch(), max_corner};
}

} // namespace

TEST(UiNineSlice, CornersKeepTheirPixelSizeAndTheRestStretches) {
    std::vector<SlicePiece> out;
    nine_slice(panel(), Rect{{10, 20}, {110, 70}}, FRAME, 1.0f, out);
    ASSERT_EQ(out.size(), 9u);
    // Corners: 6 x 6 at each corner, showing the 6-texel corners of the frame.
    EXPECT_EQ(out[0].target, (Rect{{10, 20}, {16, 26}}));
    EXPECT_EQ(out[0].source, (Rect{{32, 0}, {38, 6}}));
    EXPECT_EQ(out[1].target, (Rect{{104, 20}, {110, 26}}));
    EXPECT_EQ(out[1].source, (Rect{{42, 0}, {48, 6}}));
    EXPECT_EQ(out[3].target, (Rect{{104, 64}, {110, 70}}));
    // Top side, then the centre last.
    EXPECT_EQ(out[4].target, (Rect{{16, 20}, {104, 26}}));
    EXPECT_EQ(out[4].source, (Rect{{38, 0}, {42, 6}}));
    EXPECT_EQ(out[8].target, (Rect{{16, 26}, {104, 64}}));
    EXPECT_EQ(out[8].source, (Rect{{38, 6}, {42, 10}}));
}

TEST(UiNineSlice, CornerScaleFollowsUiScaleLimitAndSpace) {
    struct Case {
        float max_corner;
        float ui_scale;
        Rect target;
        float corner; // window pixels
    };
    const Case cases[] = {
        {1.0f, 2.5f, Rect{{0, 0}, {250, 125}}, 15.0f}, // 6 UI px at 2.5
        {2.0f, 1.0f, Rect{{0, 0}, {100, 50}}, 12.0f},  // big node: corners may double
        {2.0f, 1.0f, Rect{{0, 0}, {24, 24}}, 9.0f},    // only 1.5 times the frame: 1.5
        {1.0f, 1.0f, Rect{{0, 0}, {8, 8}}, 4.0f},      // smaller than the frame: corners shrink to fit
        {1.0f, 1.0f, Rect{{0, 0}, {100, 10}}, 5.0f},   // too flat for two 6-px corners
    };
    for (const Case& tc : cases) {
        std::vector<SlicePiece> out;
        nine_slice(panel(tc.max_corner), tc.target, FRAME, tc.ui_scale, out);
        ASSERT_FALSE(out.empty());
        EXPECT_FLOAT_EQ(out[0].target.width(), tc.corner);
        EXPECT_FLOAT_EQ(out[0].target.height(), tc.corner);
        EXPECT_LE(out[0].target.max.y, out[2].target.min.y + 1e-4f) << "corners never overlap";
    }
}

TEST(UiNineSlice, TiledSidesAndCentreShareTheLengthEvenly) {
    TextureSlicer s = panel();
    s.sides_scale_mode = SliceScaleMode::tile(1.0f);
    s.center_scale_mode = SliceScaleMode::tile(1.0f);
    std::vector<SlicePiece> out;
    nine_slice(s, Rect{{0, 0}, {100, 20}}, FRAME, 1.0f, out);
    // Top side: 88 px of 4-texel tiles = 22 tiles; left side: 8 px = 2 tiles; centre 22 x 2.
    std::size_t top = 0;
    for (const SlicePiece& p : out)
        if (p.target.min.y == 0 && p.target.min.x >= 6 && p.target.max.x <= 94) ++top;
    EXPECT_EQ(top, 22u);
    EXPECT_EQ(out.size(), 4u + 22 * 2 + 2 * 2 + 22 * 2);
    for (const SlicePiece& p : out) EXPECT_EQ(p.source.width(), p.source.width() > 4 ? 6.0f : p.source.width());

    // A tile may stretch up to twice before another is added.
    s.sides_scale_mode = SliceScaleMode::tile(2.0f);
    s.center_scale_mode = SliceScaleMode::stretch();
    out.clear();
    nine_slice(s, Rect{{0, 0}, {100, 20}}, FRAME, 1.0f, out);
    EXPECT_EQ(out.size(), 4u + 11 * 2 + 1 * 2 + 1);

    out.clear();
    tile_image(Rect{{0, 0}, {50, 10}}, Rect{{0, 0}, {10, 10}}, 1.0f, true, false, 1.0f, out);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4].target, (Rect{{40, 0}, {50, 10}}));
}

TEST(UiNineSlice, BadSizesDrawNothingOrClampWithoutFailing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<SlicePiece> out;
    nine_slice(panel(), Rect{{0, 0}, {0, 10}}, FRAME, 1.0f, out);
    nine_slice(panel(), Rect{{0, 0}, {nan, 10}}, FRAME, 1.0f, out);
    nine_slice(panel(), Rect{{0, 0}, {10, 10}}, Rect{{0, 0}, {0, 0}}, 1.0f, out);
    EXPECT_TRUE(out.empty());

    // Borders larger than the frame are shrunk to it; no piece reaches outside the source.
    TextureSlicer huge = panel();
    huge.border = BorderRect::all(100);
    huge.sides_scale_mode = SliceScaleMode::tile(nan);
    nine_slice(huge, Rect{{0, 0}, {100, 100}}, FRAME, nan, out);
    ASSERT_FALSE(out.empty());
    for (const SlicePiece& p : out) {
        EXPECT_GE(p.source.min.x, FRAME.min.x);
        EXPECT_LE(p.source.max.x, FRAME.max.x);
    }
    // An absurd tile count is capped.
    out.clear();
    tile_image(Rect{{0, 0}, {1e9f, 1e9f}}, Rect{{0, 0}, {1, 1}}, 1.0f, true, true, 1.0f, out);
    EXPECT_LE(out.size(), 512u * 512u);
}
