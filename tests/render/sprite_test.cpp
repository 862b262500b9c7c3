#include <gtest/gtest.h>

#include <vector>

#include "engine/render/batch.hpp"
#include "engine/render/sprite_geometry.hpp"

using namespace engine::render;

TEST(SpriteGeometryTest, AtlasCellsAnchorsAndFlips) {
    const std::vector<PixelRect> cells = {{{0, 0}, {16, 16}}, {{16, 0}, {32, 24}}};
    EXPECT_FALSE(atlas_cell(cells, 2)); // out of range: nothing to draw, no crash
    auto cell = atlas_cell(cells, 1);
    ASSERT_TRUE(cell);

    auto g = sprite_geometry({64, 32}, cell, std::nullopt, std::nullopt, Anchor::CENTER, false, false);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->local, (Rect{{-8, -12}, {8, 12}}));
    EXPECT_EQ(g->uv, (Rect{{0.25f, 0}, {0.5f, 0.75f}}));

    // The game's actors stand a little higher on their tile: anchor (0, -0.0625) on a 16-high picture.
    auto actor = sprite_geometry({16, 16}, std::nullopt, std::nullopt, std::nullopt, Anchor(0, -0.0625f), false, false);
    EXPECT_EQ(actor->local, (Rect{{-8, -7}, {8, 9}}));

    auto custom = sprite_geometry({16, 16}, std::nullopt, std::nullopt, Vec2{40, 10}, Anchor::BOTTOM_LEFT, true, true);
    EXPECT_EQ(custom->local, (Rect{{0, 0}, {40, 10}}));
    EXPECT_EQ(custom->uv, (Rect{{1, 1}, {0, 0}})); // both axes flipped

    // Sub-rectangle relative to the atlas cell.
    auto sub = sprite_geometry({64, 32}, cell, Rect{{4, 4}, {8, 8}}, std::nullopt, Anchor::CENTER, false, false);
    EXPECT_EQ(sub->uv, (Rect{{20.0f / 64, 4.0f / 32}, {24.0f / 64, 8.0f / 32}}));
}

TEST(SpriteGeometryTest, EmptyPicturesAreRejected) {
    EXPECT_FALSE(sprite_geometry({0, 0}, std::nullopt, std::nullopt, std::nullopt, {}, false, false));
    const PixelRect inverted{{10, 10}, {5, 5}};
    EXPECT_FALSE(sprite_geometry({32, 32}, inverted, std::nullopt, std::nullopt, {}, false, false));
}

namespace {
QuadInstance tagged(float tag) {
    QuadInstance q{};
    q.origin[0] = tag;
    return q;
}
std::vector<float> tags(const SpriteBatcher& b) {
    std::vector<float> out;
    for (const auto& q : b.instances()) out.push_back(q.origin[0]);
    return out;
}
} // namespace

TEST(SpriteBatcherTest, SortsBackToFrontThenBatchesByTexture) {
    SpriteBatcher b;
    b.push(200.0f, 7, tagged(0));  // actor
    b.push(50.03f, 1, tagged(1));  // tile layer 3
    b.push(-5.0f, 2, tagged(2));   // behind everything
    b.push(50.03f, 1, tagged(3));  // same layer, same tileset: keeps submission order
    b.push(350.0f, 1, tagged(4));  // layer drawn above actors
    b.push(50.03f, 9, tagged(5));  // same depth, other tileset
    b.push(50.03f, 1, tagged(6));
    b.finish();
    EXPECT_EQ(tags(b), (std::vector<float>{2, 1, 3, 6, 5, 0, 4}));
    ASSERT_EQ(b.batches().size(), 5u);
    EXPECT_EQ(b.batches()[1].texture, 1u);
    EXPECT_EQ(b.batches()[1].count, 3u);
}

TEST(SpriteBatcherTest, ManyTilesOfOneTilesetMakeOneBatch) {
    SpriteBatcher b;
    for (int i = 0; i < 30000; ++i) b.push(50.0f + float(i % 3) / 100.0f, 1, tagged(float(i)));
    b.finish();
    // Three layer depths, one tileset: the run of one texture spans all of them.
    EXPECT_EQ(b.batches().size(), 1u);
    ASSERT_EQ(b.instances().size(), 30000u);
    EXPECT_EQ(b.instances()[0].origin[0], 0.0f);
    EXPECT_EQ(b.instances()[9999].origin[0], 29997.0f); // all of the back layer first, in order
    EXPECT_EQ(b.instances()[10000].origin[0], 1.0f);
    // Finishing twice gives the same result (the input order is kept).
    const auto first = tags(b);
    b.finish();
    EXPECT_EQ(tags(b), first);
}

TEST(SpriteBatcherTest, DepthKeyOrdersNegativesZeroAndNan) {
    const float zs[] = {-1000.0f, -0.5f, -0.0f, 0.0f, 1e-6f, 349.0f, 1000.0f};
    for (std::size_t i = 1; i < std::size(zs); ++i)
        EXPECT_LE(sortable_float_bits(zs[i - 1]), sortable_float_bits(zs[i])) << zs[i];
    EXPECT_EQ(sortable_float_bits(-0.0f), sortable_float_bits(0.0f));
    EXPECT_GT(sortable_float_bits(std::numeric_limits<float>::quiet_NaN()), sortable_float_bits(1e30f));
}

TEST(SpriteBatcherTest, QuadCornersFollowTheTransform) {
    SpriteGeometry g{Rect{{-8, -8}, {8, 8}}, Rect{{0, 0}, {1, 1}}};
    Affine2 rot{{0, 2}, {-2, 0}, {100, 0}, 0}; // quarter turn, scale 2
    QuadInstance q = make_quad(g, rot, 0xFFFFFFFFu);
    EXPECT_EQ(q.origin[0], 116.0f);
    EXPECT_EQ(q.origin[1], -16.0f);
    EXPECT_EQ(q.x_axis[1], 32.0f);
    EXPECT_EQ(q.y_axis[0], -32.0f);
}
