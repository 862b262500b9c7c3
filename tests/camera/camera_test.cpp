// The game camera: creation, following, keypad zoom, the in-game zoom, neutral framing and cursor.
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "engine/render/light.hpp"
#include "engine/window/cursor.hpp"
#include "fixture.hpp"
#include "libs/tween/components.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/system/camera/systems.hpp"
#include "src/system/camera/tween_ortho_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace camera_test;
using duskmere::system::camera::CameraTracker;
using duskmere::system::camera::TrackedCamera;
using duskmere::system::camera::TweenOrthoScale;
using engine::ecs::Changed;
using engine::ecs::Query;
using engine::ecs::With;
using engine::input::KeyCode;
using engine::render::OrthographicProjection;
using engine::render::Projection;

namespace camera_test {

TEST(Camera, SpawnedOnEnteringSplashWithItsSettings) {
    CameraApp t;
    // The fixture has already run one frame in Preload, so this also shows that starting up does
    // not create the camera.
    EXPECT_EQ(t.camera(), Entity::PLACEHOLDER) << "no camera before Splash";
    Entity cam = t.spawn_camera();
    ASSERT_NE(cam, Entity::PLACEHOLDER);
    auto& w = t.world();
    EXPECT_TRUE(w.has<engine::render::Camera2d>(cam));
    EXPECT_TRUE(w.has<engine::render::Hdr>(cam));
    EXPECT_EQ(w.get<duskmere::system::camera::CameraZoom>(cam)->value, 0);
    EXPECT_EQ(*w.get<engine::render::Msaa>(cam), engine::render::Msaa::Off);
    EXPECT_EQ(w.get<engine::render::Camera>(cam)->clear_color,
              engine::render::ClearColorConfig::use_default());
    const auto* ortho = w.get<Projection>(cam)->orthographic();
    // The pointer has to be checked with ASSERT, since the lines below dereference it.
    ASSERT_NE(ortho, nullptr);
    EXPECT_EQ(ortho->scaling_mode, engine::render::ScalingMode::auto_min(640, 360));
    EXPECT_EQ(ortho->near, -1000.0f);
    EXPECT_EQ(ortho->far, 1000.0f);
    EXPECT_EQ(ortho->viewport_origin, engine::math::Vec2(0.5f, 0.5f));
    EXPECT_EQ(ortho->scale, 1.0f);
    const auto* light = w.get<engine::render::Lighting2dSettings>(cam);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(*light,
              (engine::render::Lighting2dSettings{engine::render::Color::WHITE, 0.4f, false, false, true}));
    EXPECT_EQ(*w.get<Transform>(cam), Transform{});
}

// Counts the frames in which the game camera's transform was written.
struct CameraWrites {
    int frames = 0;
};
void count_camera_writes(Query<Entity, With<TrackedCamera>, Changed<Transform>> changed,
                         engine::ecs::ResMut<CameraWrites> writes) {
    // Counts frames, not cameras: several changed transforms in one frame would still add one.
    if (!changed.is_empty())
        ++writes->frames;
}

// Runs the follow system alone, without states or the camera plugin, so nothing else moves the
// camera. Its start at (5, 6, 7) matches no position the trackers ask for, which makes an
// untouched camera easy to tell.
struct FollowApp {
    engine::app::App app;
    Entity camera;
    FollowApp() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        app.init_resource<CameraWrites>();
        app.add_systems(engine::app::Update, &duskmere::system::camera::lerp_tracked_camera);
        // The counter must run after the follow system, or a write might not be seen until the
        // next frame and the counts below would depend on scheduling.
        app.add_systems(engine::app::Update, engine::app::SystemConfigs(&count_camera_writes)
                                                 .after(&duskmere::system::camera::lerp_tracked_camera));
        camera = app.world().spawn(TrackedCamera{}, Transform::from_xyz(5, 6, 7));
    }
    const engine::math::Vec3& at() { return app.world().get<Transform>(camera)->translation; }
};

TEST(Following, SnapsToTheRoundedCentroidOfTheTrackers) {
    struct Case {
        std::vector<engine::math::Vec3> trackers;
        engine::math::Vec3 want;
    };
    const Case cases[] = {
        {{}, {5, 6, 7}},                                 // none: stays
        {{{10, 0, 1}, {13, 0, 2}}, {12, 0, 1.5f}},       // 11.5 rounds away from zero; z unrounded
        {{{-10, 0.2f, 0}, {-13, 0.2f, 0}}, {-12, 0, 0}}, // -11.5 rounds to -12
        {{{3.4f, 2.6f, 0.25f}}, {3, 3, 0.25f}},
    };
    for (const auto& c : cases) {
        // A new app for each row, or the trackers of earlier rows would be averaged into the next
        // centroid.
        FollowApp f;
        for (auto p : c.trackers)
            f.app.world().spawn(Transform::from_translation(p), CameraTracker{});
        // One frame is enough: despite its name, the system jumps to the target instead of easing
        // towards it.
        f.app.update();
        // x and y are whole numbers after rounding and can be compared exactly; z is a plain
        // average and gets a float tolerance.
        EXPECT_EQ(f.at().x, c.want.x);
        EXPECT_EQ(f.at().y, c.want.y);
        EXPECT_FLOAT_EQ(f.at().z, c.want.z);
    }
}

TEST(Following, AnIdleCameraIsNotWritten) {
    FollowApp f;
    Entity tracker = f.app.world().spawn(Transform::from_xyz(10, 20, 0), CameraTracker{});
    f.app.update();
    // The first frame moves the camera from (5, 6, 7) to the tracker, which is the one write
    // counted so far.
    EXPECT_EQ(f.app.world().resource<CameraWrites>().frames, 1);
    // Moving by 0.3 keeps the rounded position: no write, no change notification.
    f.app.world().get_mut<Transform>(tracker)->translation.x = 10.3f;
    f.app.update();
    f.app.update();
    EXPECT_EQ(f.app.world().resource<CameraWrites>().frames, 1);
    EXPECT_EQ(f.at().x, 10.0f);
    // 10.6 rounds to 11, a new target, so exactly one more write follows.
    f.app.world().get_mut<Transform>(tracker)->translation.x = 10.6f;
    f.app.update();
    EXPECT_EQ(f.app.world().resource<CameraWrites>().frames, 2);
    EXPECT_EQ(f.at().x, 11.0f);
}

// Following would take this camera to (100, 100), or to about (53, 53) if it counted itself in the
// average. Staying at (5, 6, 7) rules out both.
TEST(Following, ACameraThatIsItselfTrackedIsLeftAlone) {
    FollowApp f;
    f.app.world().insert(f.camera, CameraTracker{});
    f.app.world().spawn(Transform::from_xyz(100, 100, 0), CameraTracker{});
    f.app.update();
    EXPECT_EQ(f.at(), engine::math::Vec3(5, 6, 7));
}

TEST(Zoom, KeypadStepsByOnePointTwoWithinBounds) {
    // The outer list of taps holds frames, the inner one the keys pressed together in that frame.
    struct Case {
        float start;
        std::vector<std::vector<KeyCode>> taps;
        float want;
    };
    // NumpadAdd multiplies the scale by 1.2 and NumpadSubtract divides it, so three subtractions
    // give 0.4 / 1.728 = 0.2315. The bounds are 0.05 and 10: 0.06 reaches 0.05 with the first
    // press and stays there, while 9 would go to 10.8 and is cut to 10.
    const Case cases[] = {
        {0.4f, {{KeyCode::NumpadSubtract, KeyCode::NumpadAdd}}, 0.4f / 1.2f}, // both: zoom in only
        {0.4f, {{KeyCode::NumpadSubtract}, {KeyCode::NumpadSubtract}, {KeyCode::NumpadSubtract}}, 0.2315f},
        {0.4f,
         {{KeyCode::NumpadSubtract},
          {KeyCode::NumpadSubtract},
          {KeyCode::NumpadSubtract},
          {KeyCode::NumpadAdd}},
         0.2778f},
        {0.4f, std::vector<std::vector<KeyCode>>(10, {KeyCode::NumpadAdd}), 2.4767f},
        {0.06f, {{KeyCode::NumpadSubtract}, {KeyCode::NumpadSubtract}}, 0.05f}, // held at the lower clamp
        {9.0f, {{KeyCode::NumpadAdd}, {KeyCode::NumpadAdd}}, 10.0f},            // and at the upper one
        {1.0f, {{KeyCode::KeyW}}, 1.0f},
    };
    for (const auto& c : cases) {
        CameraApp t;
        t.spawn_camera();
        // Possible only once the camera exists, because set_scale() writes straight into its
        // projection.
        t.set_scale(c.start);
        for (const auto& keys : c.taps) {
            // Spelled out here because tap() takes an initializer_list, which a vector cannot be
            // turned into.
            for (auto k : keys)
                engine::input::synthetic::press_key(t.world(), k);
            t.app.update();
            // Without the release the key would still count as held, and the next press in the
            // list would not zoom.
            for (auto k : keys)
                engine::input::synthetic::release_key(t.world(), k);
        }
        EXPECT_NEAR(t.scale(), c.want, 1e-4f) << c.start << " after " << c.taps.size() << " presses";
    }
    // Holding a key zooms once, not every frame.
    CameraApp t;
    t.spawn_camera();
    // Never released: a zoom on both frames would give 1.44 instead of 1.2.
    engine::input::synthetic::press_key(t.world(), KeyCode::NumpadAdd);
    t.app.update();
    t.app.update();
    EXPECT_FLOAT_EQ(t.scale(), 1.2f);
}

// The game starts in Preload and the camera comes with the splash screen: until then the zoom keys
// wait for it quietly, and work as soon as it is there.
TEST(Zoom, TheKeysWaitQuietlyForTheCamera) {
    // Created before the app, so that messages from its construction and first frame are captured
    // as well.
    engine::log::CaptureSink logs;
    CameraApp t;
    t.tap({KeyCode::NumpadAdd});
    t.app.update();
    for (const auto& r : logs.records())
        EXPECT_LT(r.level, engine::log::Level::Warn) << r.target << ": " << r.message;
    t.spawn_camera();
    t.tap({KeyCode::NumpadAdd});
    // One step from 1.0, not 1.44: the press made before the camera existed was not saved up.
    EXPECT_FLOAT_EQ(t.scale(), 1.2f);
}

TEST(Zoom, APerspectiveCameraIsUntouched) {
    CameraApp t;
    Entity cam = t.spawn_camera();
    engine::render::PerspectiveProjection p;
    p.fov = 1.0f;
    // Takes the place of the orthographic projection the camera was spawned with. The whole
    // projection is compared below, since scale() reads only an orthographic one.
    t.world().insert(cam, Projection(p));
    t.tap({KeyCode::NumpadAdd});
    t.tap({KeyCode::NumpadSubtract});
    EXPECT_EQ(*t.world().get<Projection>(cam), Projection(p));
}

TEST(Zoom, EnteringPlaySetsPointFourAndReplacesRunningZoomTweens) {
    CameraApp t;
    Entity cam = t.spawn_camera();
    // Two presses bring the scale to 1.44, so the 0.4 expected below cannot be a leftover.
    t.tap({KeyCode::NumpadAdd});
    t.tap({KeyCode::NumpadAdd});
    using ScaleTween = norrick_tween::components::Tween<TweenOrthoScale>;
    // A zoom still in progress, from 1 to 2 over one second, aimed at the same camera. Left
    // running, it would overwrite the scale set on entering play.
    Entity old = t.world().spawn(ScaleTween::between(1.0f, 2.0f, engine::app::Duration::from_secs_f32(1.0f)),
                                 norrick_tween::components::TweenTarget{cam});
    t.enter(GameState::InGame);
    EXPECT_FALSE(t.world().contains(old));
    EXPECT_EQ(t.scale(), 0.4f);
    // One more frame gives any surviving tween the chance to pull the scale away from 0.4.
    t.app.update();
    EXPECT_EQ(t.scale(), 0.4f);
    EXPECT_EQ((Query<Entity, With<ScaleTween>>(t.world(), 0, t.world().change_tick()).count()), 0u);
}

// Unlike the keypad, which waits in silence, entering play without a camera must leave a warning
// that names the system parameter that found nothing.
TEST(Zoom, WithoutACameraTheZoomSystemsSkipAndSayWhy) {
    CameraApp t;
    engine::log::CaptureSink logs;
    t.enter(GameState::InGame); // straight from Preload: no camera was ever spawned
    bool named = false;
    for (const auto& r : logs.records())
        if (r.level == engine::log::Level::Warn &&
            r.message.find("duskmere::system::camera::CameraZoomer::entities") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
    // The skipped system must not leave a zoom tween behind without a camera to act on.
    EXPECT_EQ((Query<Entity, With<norrick_tween::components::Tween<TweenOrthoScale>>>(t.world(), 0,
                                                                                      t.world().change_tick())
                   .count()),
              0u);
}

TEST(MainMenu, NeutralFramingAndTheGameCursor) {
    CameraApp t;
    // The art has to be in place before the menu is entered, because the cursor is put on the
    // window during that transition.
    auto [image, layout] = t.add_cursor_art();

    Entity cam = t.spawn_camera();
    auto* transform = t.world().get_mut<Transform>(cam);
    // Translation, rotation, scale and zoom all start away from neutral, so each value checked
    // below shows a real reset.
    transform->translation = {40, 50, 60};
    transform->rotation = 0.5f;
    transform->scale = {2, 2, 2};
    t.set_scale(3.0f);
    t.enter(GameState::MainMenu);
    EXPECT_EQ(*t.world().get<Transform>(cam), Transform{});
    EXPECT_EQ(t.scale(), 1.0f);

    // Stays PLACEHOLDER if there is no primary window.
    Entity window = Entity::PLACEHOLDER;
    for (Entity e : Query<Entity, With<engine::window::PrimaryWindow>>(t.world(), 0, t.world().change_tick()))
        window = e;
    const auto* icon = t.world().get<engine::window::CursorIcon>(window);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->custom.has_value());
    // The very handles stored by add_cursor_art(), so the cursor uses that art and not a copy of
    // it.
    EXPECT_EQ(icon->custom->image, image);
    EXPECT_EQ(icon->custom->layout, layout);
    // The first of the four 32 px cells; the hotspot below is a pixel offset of 4 across and 0
    // down.
    EXPECT_EQ(icon->custom->index, 0u);
    EXPECT_FALSE(icon->custom->flip_x || icon->custom->flip_y || icon->custom->rect.has_value());
    EXPECT_EQ(icon->custom->hotspot, engine::math::UVec2(4, 0));

    // Zooming in the menu works, and the next entry into play undoes it.
    t.tap({KeyCode::NumpadSubtract});
    EXPECT_FLOAT_EQ(t.scale(), 1.0f / 1.2f);
    t.enter(GameState::InGame);
    EXPECT_EQ(t.scale(), 0.4f);
}

TEST(CameraTrackerType, DescribedAsAFieldlessRecord) {
    duskmere::EngineDefaults d;
    d.headless = true;
    // Builds the whole game instead of CameraApp, because what is checked is that the game itself
    // registers the type.
    auto app = duskmere::build_app(std::move(d));
    namespace r = engine::reflect;
    EXPECT_NE(
        app.world().resource<r::TypeRegistry>().get_with_type_path("duskmere::system::camera::CameraTracker"),
        nullptr);
    CameraTracker tracker;
    // The full path is the module path and the short name joined by "::", and the crate name is
    // its first segment.
    EXPECT_EQ(r::type_path(r::as_ref(tracker)), "duskmere::system::camera::CameraTracker");
    EXPECT_EQ(r::short_type_path(r::as_ref(tracker)), "CameraTracker");
    EXPECT_EQ(r::module_path(r::as_ref(tracker)), "duskmere::system::camera");
    EXPECT_EQ(r::crate_name(r::as_ref(tracker)), "duskmere");
    EXPECT_EQ(r::field_count(r::as_ref(tracker)), 0u);
    // Even without fields the type must be clonable through reflection.
    EXPECT_TRUE(r::clone_and_take(tracker).has_value());
}

} // namespace camera_test
