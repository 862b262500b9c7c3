// From Splash into play on the shipped first level: the camera is on the player, inside the
// level, at the in-game zoom.
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/ldtk/plugin.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/system/camera/components.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using duskmere::system::state::GameState;
using engine::app::App;
using engine::ecs::Entity;
using engine::ecs::Transform;

namespace camera_road_test {

GameState state_of(App& app) {
    return app.world().resource<engine::app::State<GameState>>().value;
}

// Runs frames until the state is the wanted one or the limit is used up, and hands back the state
// it ended in, so that a failed assertion in the caller names the state where the road got stuck.
// The check comes before each update: a call made when the state is already right runs no frame.
GameState run_until(App& app, GameState stop, int frames = 80) {
    for (int i = 0; i < frames && state_of(app) != stop; ++i) {
        // Pending loads are waited for before each frame. Otherwise a slow disk could use up the
        // 80 frames while nothing moves on.
        app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
    }
    return state_of(app);
}

TEST(CameraRoad, EnteringTheFirstLevelFramesThePlayer) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(std::move(defaults));
    // Time moves by a fixed 16 ms per update, whatever the real speed of the machine, so the road
    // takes the same steps on each run.
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(16)));
    ASSERT_EQ(run_until(app, GameState::Splash), GameState::Splash);
    // This only asks for the change; the updates inside run_until carry it out.
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_EQ(run_until(app, GameState::MainMenu), GameState::MainMenu);
    // No state is requested from here on: naming the next level in the menu is what has to lead
    // into play.
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_EQ(run_until(app, GameState::InGame), GameState::InGame);
    for (int i = 0; i < 3; ++i)
        app.update();

    auto& w = app.world();
    Entity camera = Entity::PLACEHOLDER;
    // If nothing matches, the placeholder stays and the assertion below reports a missing camera.
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::system::camera::TrackedCamera>>(
             w, 0, w.change_tick()))
        camera = e;
    ASSERT_NE(camera, Entity::PLACEHOLDER);
    // This points into component storage, so no update, spawn or removal may come between here and
    // the last use.
    const Transform* player = nullptr;
    for (const Transform& t :
         engine::ecs::Query<const Transform&, engine::ecs::With<duskmere::actors::tags::Player>>(
             w, 0, w.change_tick()))
        player = &t;
    ASSERT_NE(player, nullptr) << "the level spawns the player";

    const auto* ortho = w.get<engine::render::Projection>(camera)->orthographic();
    EXPECT_EQ(ortho->scale, 0.4f);
    EXPECT_FLOAT_EQ(ortho->area.width(), 256.0f);
    const engine::ldtk::Level* level = nullptr;
    for (auto entry : w.resource<engine::asset::Assets<engine::ldtk::LdtkProject>>())
        if (const auto* l = entry.value.level(w.resource<engine::ldtk::ActiveLevel>().identifier))
            level = l;
    ASSERT_NE(level, nullptr);

    // On the player's rounded position, as far as the level's edges allow.
    const auto& at = w.get<Transform>(camera)->translation;
    // Half of the 256 x 144 view is 128 x 72, and the camera's centre must stay that far from each
    // edge. A player at x 40.3 rounds to 40 and is then held at 128. std::clamp needs its lower
    // limit not to exceed the upper one, so this holds for levels of at least 256 x 144 pixels.
    const float want_x = std::clamp(std::round(player->translation.x), 128.0f, float(level->px_wid) - 128.0f);
    const float want_y = std::clamp(std::round(player->translation.y), 72.0f, float(level->px_hei) - 72.0f);
    EXPECT_EQ(at.x, want_x);
    EXPECT_EQ(at.y, want_y);
    const auto& drawn = w.get<engine::ecs::GlobalTransform>(camera)->translation;
    EXPECT_EQ(drawn.x, want_x);
    EXPECT_EQ(drawn.y, want_y);
}

} // namespace camera_road_test
