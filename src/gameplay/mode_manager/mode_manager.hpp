#pragma once
// Explore or combat: the two families of in-game systems are gated on this mode.
#include "engine/app/app.hpp"
#include "src/actors/tags.hpp"
#include "src/system/camera.hpp"

#include <cstdint>

namespace duskmere::gameplay::mode_manager {

enum class GameplayModeKind : std::uint8_t { Explore = 0, Combat = 1 };

struct GameplayMode {
    GameplayModeKind value = GameplayModeKind::Explore;
    bool operator==(const GameplayMode&) const = default;
};

bool is_explore_mode(engine::ecs::Res<GameplayMode> mode);
bool is_combat_mode(engine::ecs::Res<GameplayMode> mode);
// Combat mode, or the first frame after the mode changed: a fight can end in the frame of its last
// blow, and what that frame did is still to be reported once the mode has switched.
engine::app::Condition in_combat_or_just_left();

// Explore mode with no inventory or transfer screen open; `no_screen_open` is evaluated only in
// explore mode.
engine::app::Condition explore_interaction_condition(engine::app::Condition no_screen_open);

void restore_player_camera(
    engine::ecs::Res<GameplayMode> mode,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<system::camera::CameraTracker>,
                       engine::ecs::Without<actors::tags::Player>>
        trackers,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::Commands commands);

// A game left in the middle of a fight must not start the next one in combat mode.
void reset_gameplay_mode(engine::ecs::ResMut<GameplayMode> mode);

void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::mode_manager
