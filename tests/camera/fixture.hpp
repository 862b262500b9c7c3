/*
 * Lets tests drive the camera plugin through real frames. Constructing CameraApp installs the
 * plugins and resources and runs one frame; after that, enter() and tap() put a request into the
 * world and run a single update, so their effect can be read as soon as they return. Helpers that
 * touch the zoom work on the entity camera() finds, so spawn_camera() has to come first. Time
 * moves by a fixed step, which makes every run repeatable.
 */
#pragma once
// A headless app with a primary window, keyboard, camera projections, the game states, tweens and
// the camera plugin; levels are built in code.
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/plugin.hpp"
#include "libs/tween/plugin.hpp"
#include "src/assets/setup.hpp"
#include "src/system/camera.hpp"
#include "src/system/camera/components.hpp"
#include "src/system/camera/plugin.hpp"
#include "src/system/state.hpp"

#include <string>

namespace camera_test {

using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Transform;

// Builds a project with one level that can be looked up by its name.
inline engine::ldtk::LdtkProject project_with_level(std::string identifier, int width, int height) {
    engine::ldtk::LdtkProject project;
    engine::ldtk::Level level;
    level.identifier = identifier;
    level.px_wid = width;
    level.px_hei = height;
    project.levels.push_back(std::move(level));
    // The index is the level's place in the vector, 0 for the only entry. The name is moved from
    // last, as the level needed its own copy first.
    project.level_index.emplace(std::move(identifier), 0);
    return project;
}

struct CameraApp {
    engine::app::App app;

    explicit CameraApp(bool with_window = true) {
        engine::window::WindowPlugin windows;
        // Clearing the optional leaves the window plugin installed but without a primary window,
        // for tests of that case.
        if (!with_window)
            windows.primary_window.reset();
        app.add_plugins(engine::app::HeadlessPlugins{}, windows, engine::input::InputPlugin{},
                        engine::render::RenderCorePlugin{}, norrick_tween::TweenPlugin{},
                        duskmere::system::state::plugin, duskmere::system::camera::plugin);
        // Every update counts as 16 ms whatever the machine's speed, so tweens advance by the same
        // amount in each run.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(16)));
        app.insert_resource(engine::ui::UiScale{});
        app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
        app.update(); // in Preload, where the game starts
    }

    engine::ecs::World& world() { return app.world(); }

    // The "cursors" art the main menu puts on the window: four 32 px cells.
    struct CursorArt {
        engine::asset::Handle<engine::asset::Image> image;
        engine::asset::Handle<engine::asset::TextureAtlasLayout> layout;
    };
    CursorArt add_cursor_art() {
        world().init_resource<engine::asset::Assets<engine::asset::Image>>();
        world().init_resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
        // The 128 by 32 px image matches a grid of four columns and one row of 32 px cells.
        CursorArt art{world().resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
                          engine::asset::Image::filled(128, 32, {255, 255, 255, 255})),
                      world().resource_mut<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
                          engine::asset::TextureAtlasLayout::from_grid({32, 32}, 4, 1))};
        duskmere::assets::AssetHandles handles;
        // Image and layout are stored under the same key in two separate maps. The handles are
        // copied, so the returned art can be compared with what the game picked up.
        handles.images.emplace("cursors", art.image);
        handles.atlas.emplace("cursors", art.layout);
        world().insert_resource(std::move(handles));
        return art;
    }

    void enter(GameState state) {
        // Only queues the change; the update that follows performs the transition and runs its
        // enter systems.
        world().resource_mut<engine::app::NextState<GameState>>().set(state);
        app.update();
    }
    // The state machine starts in Preload; the camera appears on entering Splash.
    Entity spawn_camera() {
        enter(GameState::Splash);
        return camera();
    }
    // Returns the first tracked camera found, or PLACEHOLDER when there is none, so callers can
    // test for its absence.
    Entity camera() {
        for (Entity e :
             engine::ecs::Query<Entity, engine::ecs::With<duskmere::system::camera::TrackedCamera>>(
                 world(), 0, world().change_tick()))
            return e;
        return Entity::PLACEHOLDER;
    }
    void add_level(std::string identifier, int width, int height) {
        world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(
            project_with_level(std::move(identifier), width, height));
    }
    // One press this frame; the key is let go before the next frame.
    void tap(std::initializer_list<engine::input::KeyCode> keys) {
        for (auto k : keys)
            engine::input::synthetic::press_key(world(), k);
        app.update();
        // The release comes after the update, so the frame just run saw the key down and a later
        // tap counts as a new press.
        for (auto k : keys)
            engine::input::synthetic::release_key(world(), k);
    }
    // Needs a camera with an orthographic projection: neither pointer is checked, here or in
    // set_scale().
    float scale() { return world().get<engine::render::Projection>(camera())->orthographic()->scale; }
    void set_scale(float s) {
        // Written directly, without a frame, so the next update starts from this scale.
        world().get_mut<engine::render::Projection>(camera())->orthographic()->scale = s;
    }
    Entity tracker(float x, float y, float z = 0.0f) {
        return world().spawn(Transform::from_xyz(x, y, z), duskmere::system::camera::CameraTracker{});
    }
};

} // namespace camera_test
