#pragma once
// The animation gate: actors playing their action animation, and the hit an attack animation
// delivers when it completes.
#include "engine/anim/anim.hpp"
#include "engine/ecs/core.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

#include <string>

namespace duskmere::gameplay::combat_mode::animation {

// The override data that tags an action animation, so that its completion can be told apart.
inline constexpr unsigned __int128 ACTION_ANIMATION_TAG = 0x81818181;

struct IsAnimatingAction {
    friend bool operator==(const IsAnimatingAction&, const IsAnimatingAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(IsAnimatingAction)

// An attack animation has completed: the hit is now to be resolved.
struct AttackExecuted {
    std::string action_name;
    engine::ecs::Entity attacker;
    engine::ecs::Entity target;
};

// Marks every actor whose action has started.
void track_animation_start(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actions::ExecutingAction>,
                       engine::ecs::Without<IsAnimatingAction>>
        started);

// Turns the completion of the current combatant's tagged action animation into the end of its
// action, and into the hit of an attack. A replaced or cut animation is reported as completed too,
// so an action whose animation a hit reaction replaces still ends, exactly once.
void on_animation_complete_event(
    engine::ecs::MessageReader<engine::anim::AnimationCompleted> reports, engine::ecs::Commands commands,
    engine::ecs::ResMut<transition::CombatState> state,
    engine::ecs::Query<const actions::ExecutingAction&, const actions::QueuedAction*> executing,
    engine::ecs::MessageWriter<AttackExecuted> attacks);

// Only reports a turn held by an animation; the holding is done by the systems that wait.
void block_turn_advancement_during_animation(engine::ecs::Res<transition::CombatState> state);

} // namespace duskmere::gameplay::combat_mode::animation
