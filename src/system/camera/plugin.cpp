#include "src/system/camera/plugin.hpp"

#include "engine/app/state.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/tween/systems.hpp"
#include "src/system/camera/systems.hpp"
#include "src/system/camera/tween_ortho_scale.hpp"
#include "src/system/state.hpp"

namespace duskmere::system::camera {

using engine::app::OnEnter;
using state::GameState;

void plugin(engine::app::App& app) {
    app.add_systems(OnEnter(GameState::Splash), &spawn_camera);
    app.add_systems(OnEnter(GameState::MainMenu), &register_cursor);
    app.add_systems(OnEnter(GameState::MainMenu), &reset_camera_transform);
    // The camera comes with the splash screen; until then the keys have nothing to zoom.
    app.add_systems(
        engine::app::Update,
        engine::app::SystemConfigs(&change_zoom).run_if(engine::app::any_with_component<TrackedCamera>()));
    app.add_systems(engine::app::Update, &lerp_tracked_camera);
    app.add_systems(OnEnter(GameState::InGame), &apply_current_zoom);
    app.add_systems(engine::app::Update, &norrick_tween::systems::tick_tweens<TweenOrthoScale>);
    // Only in play: the debug gallery and the menus frame the world themselves.
    app.add_plugins(
        engine::ldtk::LevelCameraLockPlugin<TrackedCamera>{engine::app::in_state(GameState::InGame)});
}

} // namespace duskmere::system::camera
