/*
 * Holds the current mode as one shared resource that starts as Explore, and wraps tests of it as
 * conditions other systems can be gated on. A system in Update watches the resource for a change
 * and, once it reads Explore, moves the camera marker back to the player. Leaving the InGame state
 * resets the mode.
 */
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include "src/system/state.hpp"

namespace duskmere::gameplay::mode_manager {

using namespace engine::ecs;
using engine::app::App;

bool is_explore_mode(Res<GameplayMode> mode) { return mode->value == GameplayModeKind::Explore; }
bool is_combat_mode(Res<GameplayMode> mode) { return mode->value == GameplayModeKind::Combat; }

engine::app::Condition in_combat_or_just_left() {
    return engine::app::or_(engine::app::Condition(is_combat_mode),
                            engine::app::resource_changed<GameplayMode>());
}

engine::app::Condition explore_interaction_condition(engine::app::Condition no_screen_open) {
    return engine::app::and_(engine::app::Condition(is_explore_mode), std::move(no_screen_open));
}

void restore_player_camera(Res<GameplayMode> mode,
                           Query<Entity, With<system::camera::CameraTracker>, Without<actors::tags::Player>> trackers,
                           Query<Entity, With<actors::tags::Player>> players, Commands commands) {
    // Only a change of mode moves the marker, so a tracker put on another entity while exploring
    // stays there.
    if (!mode.is_changed()) return;
    if (mode->value != GameplayModeKind::Explore) return;
    // The query leaves players out, so this removal cannot take away the marker inserted below.
    for (Entity e : trackers) commands.entity(e).remove<system::camera::CameraTracker>();
    for (Entity e : players) commands.entity(e).insert(system::camera::CameraTracker{});
}

void reset_gameplay_mode(ResMut<GameplayMode> mode) {
    if (mode->value != GameplayModeKind::Explore)
        mode->value = GameplayModeKind::Explore;
}

void plugin(App& app) {
    app.insert_resource(GameplayMode{GameplayModeKind::Explore});
    app.add_systems(engine::app::Update, restore_player_camera);
    app.add_systems(engine::app::OnExit(system::state::GameState::InGame), reset_gameplay_mode);
}

} // namespace duskmere::gameplay::mode_manager
