#include "src/gameplay/combat_mode/animation.hpp"

#include "engine/log/log.hpp"

namespace duskmere::gameplay::combat_mode::animation {

DUSKMERE_REFLECT_DEFINE(IsAnimatingAction)

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::animation";
}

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
    Query<const actions::ExecutingAction&, const actions::QueuedAction*, With<IsAnimatingAction>> animating,
    MessageWriter<AttackExecuted> attacks) {
    for (const engine::anim::AnimationCompleted* report : reports.read()) {
        if (report->data != ACTION_ANIMATION_TAG)
            continue;
        const Entity entity = report->entity;
        commands.entity(entity).remove<IsAnimatingAction>();
        if (state.get().current_turn != entity)
            continue;
        auto found = animating.get(entity);
        if (!found) {
            engine::log::warn(LOG_TARGET,
                              "AnimationCompleted event for entity {} but no executing action found", entity);
            continue;
        }
        auto [executing, queued] = *found;
        if (executing.action == actions::CombatActionType::Attack && queued && queued->target)
            attacks.write(AttackExecuted{queued->action_name.value_or("attack"), entity, *queued->target});
        state->waiting_for_animation = false;
        commands.write_message(movement::CombatActionComplete{entity, executing.action});
    }
}

void block_turn_advancement_during_animation(Res<transition::CombatState> state) {
    if (state->waiting_for_animation)
        engine::log::trace(LOG_TARGET, "Waiting for animation to complete before next turn");
}

} // namespace duskmere::gameplay::combat_mode::animation
