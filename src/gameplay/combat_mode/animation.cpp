#include "src/gameplay/combat_mode/animation.hpp"

#include "engine/log/log.hpp"

namespace duskmere::gameplay::combat_mode::animation {

DUSKMERE_REFLECT_DEFINE(IsAnimatingAction)

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::animation";

// The actions started with the tagged animation; a report can only be the end of one of these.
bool plays_action_animation(const actions::ExecutingAction& executing, const actions::QueuedAction* queued) {
    switch (executing.action) {
    case actions::CombatActionType::Attack:
    case actions::CombatActionType::Defend:
        return true;
    case actions::CombatActionType::Skill:
        return !queued || !queued->ability_request;
    case actions::CombatActionType::Move:
    case actions::CombatActionType::Wait:
        return false;
    }
    return false;
}

} // namespace

using namespace engine::ecs;

void track_animation_start(
    Commands commands, Query<Entity, With<actions::ExecutingAction>, Without<IsAnimatingAction>> started) {
    for (Entity entity : started) {
        commands.entity(entity).insert(IsAnimatingAction{});
        engine::log::info(LOG_TARGET, "Animation started for entity {}", entity);
    }
}

void on_animation_complete_event(
    MessageReader<engine::anim::AnimationCompleted> reports, Commands commands,
    ResMut<transition::CombatState> state,
    Query<const actions::ExecutingAction&, const actions::QueuedAction*> executing,
    MessageWriter<AttackExecuted> attacks) {
    for (const engine::anim::AnimationCompleted* report : reports.read()) {
        if (report->data != ACTION_ANIMATION_TAG)
            continue;
        const Entity entity = report->entity;
        commands.entity(entity).remove<IsAnimatingAction>();
        if (state.get().current_turn != entity)
            continue;
        // Matched by the action itself, not by the marker: a hit reaction can replace the animation
        // in the very frame the action starts, before the marker is in place, and the report of
        // that replacement is the only one the action will ever get.
        auto found = executing.get(entity);
        if (!found || !plays_action_animation(std::get<0>(*found), std::get<1>(*found))) {
            engine::log::warn(LOG_TARGET,
                              "AnimationCompleted event for entity {} but no executing action found", entity);
            continue;
        }
        const auto [action, queued] = *found;
        if (action.action == actions::CombatActionType::Attack && queued && queued->target)
            attacks.write(AttackExecuted{queued->action_name.value_or("attack"), entity, *queued->target});
        state->waiting_for_animation = false;
        commands.write_message(movement::CombatActionComplete{entity, action.action});
    }
}

void block_turn_advancement_during_animation(Res<transition::CombatState> state) {
    if (state->waiting_for_animation)
        engine::log::trace(LOG_TARGET, "Waiting for animation to complete before next turn");
}

} // namespace duskmere::gameplay::combat_mode::animation
