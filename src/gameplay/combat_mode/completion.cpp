/*
 * Decides when a skill action is over and clears away finished actions of whatever kind. A skill
 * action is first bound to its cast through ActionCast; later the end of that cast, a refused
 * request or a cast parked for a later turn is reported as CombatActionComplete. The last step
 * reads those reports, strips the action's components and may ask the player for another action.
 * Action points are the link between the two halves: they must be zeroed before the report is read
 * if the turn is to end.
 */
#include "src/gameplay/combat_mode/completion.hpp"

#include <variant>

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace duskmere::gameplay::combat_mode::completion {

using namespace engine::ecs;
using abilities::cast_request::FailedCastRequest;
using abilities::components::CastingAbility;
using actions::ActionCast;
using actions::CombatActionType;
using actions::ExecutingAction;
using entity_stats::combat_stats::ActionPointState;
using movement::CombatActionComplete;

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::completion";
}

// Without<ActionCast> binds the first cast seen and keeps that binding. Changed<CastingAbility>
// keeps out a cast left from an earlier turn, which would otherwise be taken for the new skill's
// own.
void bind_skill_action_casts(
    Commands commands,
    Query<Entity, const CastingAbility&, const ExecutingAction&, Changed<CastingAbility>, Without<ActionCast>>
        casts) {
    for (auto [entity, casting, action] : casts)
        if (action.action == CombatActionType::Skill)
            commands.entity(entity).insert(ActionCast{casting.instance_id});
}

void complete_skill_actions(
    ResMut<transition::CombatState> state, Commands commands, RemovedComponents<CastingAbility> ended,
    Query<Entity, Has<actors::tags::Player>, std::optional<Mut<ActionPointState>>, With<FailedCastRequest>>
        refused,
    Query<const ExecutingAction&, const ActionCast*, const CastingAbility*> executing,
    MessageWriter<CombatActionComplete> complete) {
    for (Entity entity : ended.read()) {
        auto found = executing.get(entity);
        if (!found)
            continue;
        // Suppose the action is bound to cast 7. If a CastingAbility was removed but 7 is present,
        // the action is still running; if none is present, or cast 9 is, then 7 is over and the
        // action completes. Before binding, own is null and nothing completes.
        auto [action, own, casting] = *found;
        // A cast resolving at its caster's turn start ends in the frame the next skill starts,
        // before that skill's own cast exists: only the action's own cast may complete it.
        if (action.action != CombatActionType::Skill || !own ||
            (casting && casting->instance_id == own->instance_id))
            continue;
        state->waiting_for_animation = false;
        complete.write(CombatActionComplete{entity, CombatActionType::Skill});
        // bind_skill_action_casts passes over an actor that still has an ActionCast, so a leftover
        // one would keep the next skill from being bound.
        commands.entity(entity).remove<ActionCast>();
    }
    for (auto [entity, is_player, points] : refused) {
        state->waiting_for_animation = false;
        complete.write(CombatActionComplete{entity, CombatActionType::Skill});
        // The request is the only thing this loop matches on, so leaving it would complete the
        // action again on the next run.
        commands.entity(entity).remove<FailedCastRequest>();
        // A refused player keeps its points, so on_action_complete can offer it another choice.
        if (!is_player && points)
            (*points)->value = 0;
    }
}

void end_turn_on_parked_cast(
    Commands commands, ResMut<transition::CombatState> state, Query<Mut<ActionPointState>> points,
    Res<abilities::components::PendingAbilities> pending, Res<assets::setup::AssetHandles> handles,
    Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> definitions,
    Query<Entity, const CastingAbility&, const ExecutingAction&, const ActionCast*, Changed<CastingAbility>>
        casts,
    MessageWriter<CombatActionComplete> complete) {
    for (auto [entity, casting, action, own] : casts) {
        // The cast must be the action's own; a changed cast with another id does not end this
        // turn.
        if (action.action != CombatActionType::Skill || !own || own->instance_id != casting.instance_id ||
            pending->empty())
            continue;
        const auto* cast = pending->get(casting.instance_id);
        if (!cast)
            continue;
        using State = abilities::runtime::PendingAbilityState;
        // A cast in another state is not parked, and its action ends through
        // complete_skill_actions.
        if (!std::holds_alternative<State::Charging>(cast->state.value) &&
            !std::holds_alternative<State::Channeling>(cast->state.value))
            continue;
        // An ability whose definition is not found leaves def null and is treated as not delayed.
        const abilities::ability_def::AbilityDef* def = nullptr;
        if (auto found = handles->abilities.find(cast->ability_id); found != handles->abilities.end())
            def = definitions->get(found->second.id());
        if (def && std::holds_alternative<abilities::execution::DelayedAbilityDef>(def->execution.value)) {
            // Removing CastingAbility makes complete_skill_actions finish the action, so writing a
            // completion here would report it twice. The points are left as they are.
            commands.entity(entity).remove<CastingAbility>();
            continue;
        }
        // With the points at 0, on_action_complete does not ask the player again. It also removes
        // ActionCast, so the later end of this parked cast completes nothing a second time.
        if (auto left = points.get(entity))
            (*left)->value = 0;
        state->waiting_for_animation = false;
        complete.write(CombatActionComplete{entity, CombatActionType::Skill});
    }
}

void on_action_complete(MessageReader<CombatActionComplete> completions, Res<transition::CombatState> state,
                        Commands commands, Query<Has<actors::tags::Player>, const ActionPointState*> actors) {
    for (const CombatActionComplete* done : completions.read()) {
        engine::log::info(LOG_TARGET, "Action {} completed for entity {}",
                          engine::reflect::debug_text(done->action_type), done->entity);
        commands.entity(done->entity).remove<actions::QueuedAction>();
        commands.entity(done->entity).remove<ExecutingAction>();
        commands.entity(done->entity).remove<actions::ActionCast>();
        // An actor whose turn has already passed still has its action cleared, but gets no prompt.
        if (state->current_turn != done->entity)
            continue;
        auto actor = actors.get(done->entity);
        if (!actor)
            continue;
        auto [is_player, points] = *actor;
        // A player with 1 point left is asked again; with 0 it is not, and neither is a creature.
        if (is_player && points && points->value > 0)
            commands.entity(done->entity).insert(player_turn::AwaitingPlayerInput{});
    }
}

} // namespace duskmere::gameplay::combat_mode::completion
