/*
 * Checks how an orthographic projection turns a window size into a visible world area, and how
 * points move between window pixels and the world. A projection gets its area from update, so that
 * call comes before the area is read. The successful conversions combine this area with the
 * camera's target size and placement, and the tests give update and the camera the same size so
 * that both describe one window.
 */
#include <gtest/gtest.h>

#include "engine/render/camera.hpp"

using namespace engine::render;

namespace {
OrthographicProjection game_projection(float scale = 1.0f) {
    OrthographicProjection p;
    p.scaling_mode = ScalingMode::auto_min(640.0f, 360.0f);
    p.scale = scale;
    return p;
}
Camera camera_for(float w, float h) {
    Camera c;
    c.target_logical_size = {w, h};
    return c;
}
} // namespace

TEST(ScalingModeTest, AutoMinKeepsAspectAndBothMinimums) {
    struct Case {
        float w, h, expect_w, expect_h;
    };
    // The smaller of w/640 and h/360 sets the pixels per unit. For 1600x720 that is min(2.5, 2) =
    // 2, giving 800x360; for 1280x1024 it is min(2, 2.84) = 2, giving 640x512.
    const Case cases[] = {
        {1280, 720, 640, 360},  // same aspect
        {1600, 720, 800, 360},  // wider window: grows horizontally
        {1280, 1024, 640, 512}, // taller window: grows vertically
        {320, 180, 640, 360},   // smaller window still shows the minimum
    };
    for (const Case& c : cases) {
        OrthographicProjection p = game_projection();
        p.update(c.w, c.h);
        EXPECT_FLOAT_EQ(p.area.width(), c.expect_w) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.area.height(), c.expect_h) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.area.min.x, -c.expect_w / 2); // centred
    }
}

TEST(ScalingModeTest, ScaleAndOriginShapeTheArea) {
    // The scale multiplies the fitted area: 640 * 0.4 = 256 and 360 * 0.4 = 144.
    OrthographicProjection p = game_projection(0.4f);
    p.update(1280, 720);
    EXPECT_FLOAT_EQ(p.area.width(), 256.0f);
    EXPECT_FLOAT_EQ(p.area.height(), 144.0f);

    p.viewport_origin = {0.0f, 0.0f}; // camera at the bottom-left of the view
    // The new origin takes effect through another update. The size stays 256x144, but the area now
    // starts at the camera.
    p.update(1280, 720);
    EXPECT_FLOAT_EQ(p.area.min.x, 0.0f);
    EXPECT_FLOAT_EQ(p.area.max.y, 144.0f);
}

TEST(ScalingModeTest, DegenerateTargetsGiveFiniteAreas) {
    // A zero, negative or NaN width must still give a positive size, because the conversions work
    // relative to the area.
    for (float w : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        OrthographicProjection p = game_projection();
        p.update(w, 720);
        EXPECT_TRUE(std::isfinite(p.area.width()) && p.area.width() > 0);
        EXPECT_TRUE(std::isfinite(p.area.height()) && p.area.height() > 0);
    }
}

TEST(CameraConversionTest, ViewportToWorldCorners) {
    Projection proj{game_projection()};
    proj.orthographic()->update(1280, 720);
    Camera cam = camera_for(1280, 720);
    Affine2 at{{1, 0}, {0, 1}, {100, 50}, 0};

    EXPECT_EQ(*cam.viewport_to_world_2d(proj, at, {640, 360}), Vec2(100, 50)); // centre = camera
    // Pixel y grows downwards and world y upwards. With two pixels per unit the half size is
    // 320x180, so the top-left corner lands at (-220, 230).
    EXPECT_EQ(*cam.viewport_to_world_2d(proj, at, {0, 0}), Vec2(100 - 320, 50 + 180)); // top-left
    EXPECT_EQ(*cam.viewport_to_world_2d(proj, at, {1280, 720}), Vec2(100 + 320, 50 - 180));
}

TEST(CameraConversionTest, RoundTripsThroughScaledAndRotatedCameras) {
    const Affine2 transforms[] = {
        {{1, 0}, {0, 1}, {0, 0}, 0},
        {{2, 0}, {0, 2}, {-37.5f, 12}, 0},
        {{0, 1}, {-1, 0}, {5, 5}, 0}, // quarter turn
    };
    for (const Affine2& t : transforms) {
        for (float scale : {0.4f, 1.0f, 2.5f}) {
            Projection proj{game_projection(scale)};
            proj.orthographic()->update(1600, 900);
            Camera cam = camera_for(1600, 900);
            // Two points near opposite corners, the centre and a fractional pixel go to the world
            // and back; the tolerance absorbs float rounding.
            for (Vec2 p : {Vec2{0, 0}, Vec2{800, 450}, Vec2{13.25f, 811}, Vec2{1599, 1}}) {
                auto w = cam.viewport_to_world_2d(proj, t, p);
                ASSERT_TRUE(w);
                auto back = cam.world_to_viewport(proj, t, *w);
                ASSERT_TRUE(back);
                EXPECT_NEAR(back->x, p.x, 1e-2f);
                EXPECT_NEAR(back->y, p.y, 1e-2f);
            }
        }
    }
}

TEST(CameraConversionTest, FailsWithoutTargetOrOrthographicProjection) {
    Projection ortho{game_projection()};
    Camera no_target;
    EXPECT_FALSE(no_target.viewport_to_world_2d(ortho, {}, {1, 1}));
    Projection persp{PerspectiveProjection{}};
    EXPECT_FALSE(camera_for(1280, 720).viewport_to_world_2d(persp, {}, {1, 1}));
    // A camera squashed to nothing cannot map world points back.
    Affine2 flat{{0, 0}, {0, 1}, {0, 0}, 0};
    EXPECT_FALSE(camera_for(1280, 720).world_to_viewport(ortho, flat, {1, 1}));
}

TEST(CameraConversionTest, NearAndFarBoundVisibleDepths) {
    OrthographicProjection p; // -1000 .. 1000
    EXPECT_TRUE(p.depth_visible(800.0f));
    // The near limit itself counts as visible.
    EXPECT_TRUE(p.depth_visible(-1000.0f));
    EXPECT_FALSE(p.depth_visible(1000.5f));
    EXPECT_FALSE(p.depth_visible(-1000.5f));
}

TEST(CameraConversionTest, ClipMatrixMapsAreaToClipSquare) {
    OrthographicProjection p = game_projection();
    p.update(1280, 720);
    auto m = p.clip_from_view();
    auto apply = [&](float x, float y) {
        // The matrix is stored by columns, with the translation in m[12] and m[13]; depth is taken
        // as 0.
        return Vec2{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    // The area runs from (-320, -180) to (320, 180), so its lower corner maps to -1 on both axes
    // and y still points up.
    EXPECT_EQ(apply(p.area.min.x, p.area.min.y), Vec2(-1, -1));
    EXPECT_EQ(apply(p.area.max.x, p.area.max.y), Vec2(1, 1));
}
