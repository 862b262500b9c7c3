// From window positions to world positions: the arithmetic and every way it fails.
#include "engine/log/log.hpp"
#include "fixture.hpp"
#include "src/system/camera/unproject.hpp"

#include <gtest/gtest.h>

#include <numbers>

using namespace camera_test;
using duskmere::system::camera::TrackedCamera;
using duskmere::system::camera::UnprojectManager;
using engine::ecs::In;
using engine::math::Vec2;
using engine::render::Projection;

namespace camera_test {

// Each answer of the manager is kept apart, because they can fail separately: a position may be
// unprojected while no cursor is over the window. An empty optional means the manager refused.
struct Answers {
    std::optional<Vec2> world;
    std::optional<Vec2> cursor;
    std::optional<Vec2> size;
};
// The input of the system below. The pointer is borrowed and must stay valid until the system has
// run.
struct Ask {
    Vec2 at;
    Answers* out;
};
// UnprojectManager is a system parameter, so a test can only get at it from inside a system. This
// one puts all three questions to the same world and passes the results out through the pointer.
void ask(In<Ask> in, UnprojectManager unproject) {
    in.value.out->world = unproject.screen_to_world(in.value.at.x, in.value.at.y);
    in.value.out->cursor = unproject.cursor_logical_position();
    in.value.out->size = unproject.window_logical_size();
}

struct Unproject : ::testing::Test {
    CameraApp t;
    Entity cam;
    void SetUp() override { cam = t.spawn_camera(); }

    // Returns a reference into component storage, so it is fetched anew for each use and not kept
    // across spawns or removals. The throw covers a world without a window.
    engine::window::Window& window() {
        for (auto w : engine::ecs::Query<engine::ecs::Mut<engine::window::Window>>(t.world(), 0,
                                                                                   t.world().change_tick()))
            return *w;
        throw std::logic_error("no window");
    }
    // Runs the system at once, without an app update, so the manager sees components exactly as
    // the test has just left them. If the system can't run, the expectation reports the error and
    // all the answers stay empty.
    Answers at(float x, float y) {
        Answers out;
        auto ran = engine::ecs::run_system_cached_with(t.world(), &ask, Ask{{x, y}, &out});
        EXPECT_TRUE(ran.has_value()) << ran.error();
        return out;
    }
};

TEST_F(Unproject, WindowSizeOverrideAndCameraTransform) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        std::optional<float> scale_factor_override;
        float zoom;
        Transform camera;
        Vec2 centre;   // logical window centre
        Vec2 top_left; // world point under (0, 0)
    };
    const Transform moved = Transform::from_xyz(100, 50, 3);
    // At zoom 1 a 16:9 window shows 640 x 360 world units, so its top left is 320 left of and 180
    // above the camera: (100 - 320, 50 + 180). The 1600 x 600 window keeps the height of 360 and
    // widens to 360 * 1600 / 600 = 960, half of which is 480. A quarter turn takes the corner
    // offset (-320, 180) to (-180, -320). Screen y grows downwards and world y upwards, hence the
    // plus signs at the top.
    const Case cases[] = {
        {"plain", 1280, 720, std::nullopt, 1.0f, moved, {640, 360}, {-220, 230}},
        {"in-game zoom", 1280, 720, std::nullopt, 0.4f, moved, {640, 360}, {100 - 128, 50 + 72}},
        {"override 2", 1280, 720, 2.0f, 1.0f, moved, {320, 180}, {-220, 230}},
        {"wide window", 1600, 600, std::nullopt, 1.0f, moved, {800, 300}, {100 - 480, 50 + 180}},
        {"scaled camera",
         1280,
         720,
         std::nullopt,
         1.0f,
         moved.with_scale({2, 2, 1}),
         {640, 360},
         {100 - 640, 50 + 360}},
        {"quarter turn",
         1280,
         720,
         std::nullopt,
         1.0f,
         Transform{{100, 50, 3}, std::numbers::pi_v<float> / 2, {1, 1, 1}},
         {640, 360},
         {100 - 180, 50 - 320}},
    };
    for (const auto& c : cases) {
        window().resolution.set_physical_resolution(c.width, c.height);
        window().resolution.set_scale_factor_override(c.scale_factor_override);
        t.set_scale(c.zoom);
        // The camera is placed only after this update, and no other follows before the questions.
        // The expected values therefore need the manager to use the camera's current Transform,
        // not a global one propagated in an earlier frame.
        t.app.update(); // the projection's area follows the window and the zoom
        *t.world().get_mut<Transform>(cam) = c.camera;

        // The centre must land on the camera whatever the zoom, scale or turn, so it checks the
        // translation alone. The corner then checks everything else.
        Answers centre = at(c.centre.x, c.centre.y);
        ASSERT_TRUE(centre.world) << c.what;
        EXPECT_NEAR(centre.world->x, 100.0f, 1e-3f) << c.what;
        EXPECT_NEAR(centre.world->y, 50.0f, 1e-3f) << c.what;
        Answers corner = at(0, 0);
        ASSERT_TRUE(corner.world) << c.what;
        EXPECT_NEAR(corner.world->x, c.top_left.x, 1e-3f) << c.what;
        EXPECT_NEAR(corner.world->y, c.top_left.y, 1e-3f) << c.what;
        ASSERT_TRUE(corner.size) << c.what;
        // The size is in logical pixels: 1280 physical pixels under an override of 2 are 640,
        // twice the centre's 320.
        EXPECT_EQ(*corner.size, Vec2(c.centre.x * 2, c.centre.y * 2)) << c.what;
    }
}

TEST_F(Unproject, FailsWithoutExactlyOneWindowAndOneOrthographicCamera) {
    // Success comes first, so that each refusal below can be put down to the one thing changed
    // before it.
    ASSERT_TRUE(at(10, 10).world);

    Entity second_camera = t.world().spawn(TrackedCamera{}, Projection{}, Transform{});
    EXPECT_FALSE(at(10, 10).world) << "two cameras";
    t.world().despawn(second_camera);

    // Inserting replaces the projection the camera already has. It is put back before the marker
    // is taken away, so only one condition is broken at a time.
    t.world().insert(cam, Projection(engine::render::PerspectiveProjection{}));
    EXPECT_FALSE(at(10, 10).world) << "perspective";
    t.world().insert(cam, Projection{});
    t.world().remove<TrackedCamera>(cam);
    EXPECT_FALSE(at(10, 10).world) << "no camera";
    t.world().insert(cam, TrackedCamera{});
    // Shows that the camera is whole again before the window's turn comes.
    ASSERT_TRUE(at(10, 10).world);

    // A window with no area has no world under it (rather than inf or NaN reported as a success).
    window().resolution.set_physical_resolution(0, 720);
    EXPECT_FALSE(at(0, 0).world) << "zero width";
    window().resolution.set_physical_resolution(1280, 0);
    EXPECT_FALSE(at(0, 0).world) << "zero height";
    window().resolution.set_physical_resolution(1280, 720);

    // The cursor and the size depend on the single primary window as well, so with two of them
    // every answer is empty and none is picked at random.
    Entity other = t.world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
    Answers two = at(10, 10);
    EXPECT_FALSE(two.world) << "two windows";
    EXPECT_FALSE(two.size);
    EXPECT_FALSE(two.cursor);
    t.world().despawn(other);
    // Gathered first: a removal while the query walks would move rows under it.
    std::vector<Entity> primaries;
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<engine::window::PrimaryWindow>>(
             t.world(), 0, t.world().change_tick()))
        primaries.push_back(e);
    for (Entity e : primaries)
        t.world().remove<engine::window::PrimaryWindow>(e);
    // The Window component is still there; only the primary marker is gone. The marker is what the
    // manager goes by.
    Answers none = at(10, 10);
    EXPECT_FALSE(none.world) << "no window";
    EXPECT_FALSE(none.size);
}

TEST_F(Unproject, CursorInsideTheWindowOnly) {
    struct Case {
        std::optional<engine::window::PhysicalPosition> physical;
        std::optional<float> scale_factor_override;
        std::optional<Vec2> want;
    };
    // Inside means from 0 up to but not including the size: 1279.5 counts and 1280 doesn't. The
    // last row gives 640 / 2 = 320 by 360 / 2 = 180 under the override.
    const Case cases[] = {
        {engine::window::PhysicalPosition{100.5, 200.25}, std::nullopt, Vec2(100.5f, 200.25f)},
        {engine::window::PhysicalPosition{0, 0}, std::nullopt, Vec2(0, 0)},
        {engine::window::PhysicalPosition{1279.5, 719.5}, std::nullopt, Vec2(1279.5f, 719.5f)},
        {engine::window::PhysicalPosition{1280, 10}, std::nullopt, std::nullopt}, // the right edge is outside
        {engine::window::PhysicalPosition{10, 720}, std::nullopt, std::nullopt},  // and the bottom one
        {engine::window::PhysicalPosition{-0.5, 10}, std::nullopt, std::nullopt},
        {engine::window::PhysicalPosition{10, -3}, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {engine::window::PhysicalPosition{640, 360}, 2.0f, Vec2(320, 180)},
    };
    for (const auto& c : cases) {
        window().physical_cursor_position = c.physical;
        window().resolution.set_scale_factor_override(c.scale_factor_override);
        // The position passed in plays no part here, as only the cursor's answer is looked at.
        EXPECT_EQ(at(0, 0).cursor, c.want);
    }
}

// The empty body is enough: the parameter has to be fetched before the system can run, and that is
// where the missing resource shows.
void use_unproject(UnprojectManager) {}

TEST(UnprojectParameter, NeedsTheUiScale) {
    CameraApp t;
    t.world().remove_resource<engine::ui::UiScale>();
    t.app.add_systems(engine::app::Update, &use_unproject);
    // Capturing starts before the update, since the failure comes out as a log record and not as
    // an exception or a return value.
    engine::log::CaptureSink logs;
    t.app.update();
    // Both texts must be in the same record, so an unrelated missing resource can't satisfy the
    // test.
    bool reported = false;
    for (const auto& r : logs.records())
        if (r.message.find("duskmere::system::camera::UnprojectManager::_scale") != std::string::npos &&
            r.message.find("Resource does not exist") != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported);
}

} // namespace camera_test
