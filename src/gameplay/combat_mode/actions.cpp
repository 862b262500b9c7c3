/*
 * Builds, describes and starts the actions of a fight. On each run the executor looks at the
 * combatant whose turn it is, takes the cost of its queued action from its points, marks it as
 * executing and hands the work on by inserting a movement, animation or cast component. The
 * waiting_for_animation flag in the shared combat state holds back further actions until the
 * started one is over. A wait, or a move with nowhere to go, lowers that flag within the same run.
 */
#include "src/gameplay/combat_mode/actions.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/reflect.hpp"

#include "engine/log/log.hpp"
#include "src/gameplay/combat_mode/action_systems.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/framework.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::combat_mode::actions {

DUSKMERE_REFLECT_ENUM_DEFINE(CombatActionType, Move, Attack, Skill, Wait, Defend)
// Cast requests are not reflected: a reflected copy of a queued skill would lose its cast.
DUSKMERE_REFLECT_NOT_CLONEABLE(QueuedAction, ability_request)
DUSKMERE_REFLECT_DEFINE(QueuedAction, action_type, target, target_position, target_area, action_name, cost)
DUSKMERE_REFLECT_DEFINE(ExecutingAction, action)

QueuedAction QueuedAction::with_action_name(const std::string& name) && {
    // The builders work on an rvalue and move it out, so they chain on a temporary; a named action
    // has to be passed through std::move and is left moved-from.
    action_name = name;
    return std::move(*this);
}

QueuedAction QueuedAction::with_ability_request(abilities::cast_request::AbilityCastRequest request) && {
    ability_request = std::move(request);
    return std::move(*this);
}

QueuedAction QueuedAction::with_target_area(std::vector<engine::math::IVec2> area) && {
    target_area = std::move(area);
    return std::move(*this);
}

std::string debug_text(const QueuedAction& action) {
    // The reflected form stops before the cast request; append it in the same style.
    std::string text = engine::reflect::debug_text(action);
    const std::string request =
        action.ability_request
            ? fmt::format("Some({})", abilities::cast_request::debug_text(*action.ability_request))
            : std::string("None");
    // Searching from the end finds the outermost closing brace, past those of nested values. A
    // text ending in "cost: 1 }" thus becomes "cost: 1, ability_request: None }"; a text without
    // such a brace is returned as it is.
    const auto close = text.rfind(" }");
    if (close == std::string::npos)
        return text;
    text.insert(close, fmt::format(", ability_request: {}", request));
    return text;
}

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::actions";

std::string_view type_name(CombatActionType type) {
    switch (type) {
    case CombatActionType::Move:
        return "Move";
    case CombatActionType::Attack:
        return "Attack";
    case CombatActionType::Skill:
        return "Skill";
    case CombatActionType::Wait:
        return "Wait";
    case CombatActionType::Defend:
        return "Defend";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new action type is not handled.
    return "Wait";
}

} // namespace

using namespace engine::ecs;
using entity_stats::combat_stats::ActionPointState;

void execute_queued_actions(
    Commands commands, manager::CombatManager manager, Query<Mut<ActionPointState>> points,
    Query<Entity, const QueuedAction&, Mut<engine::anim::AnimationStatus>, Without<ExecutingAction>> queued,
    abilities::status::manager::StatusManager statuses,
    MessageWriter<movement::CombatActionComplete> complete) {
    // One action at a time: the flag is raised below for an action that takes time, and nothing
    // more is paid for while it stands.
    if (manager.state.get().waiting_for_animation)
        return;
    const std::optional<Entity> current = manager.state.get().current_turn;
    if (!current)
        return;
    // The query leaves out entities with ExecutingAction, so an action already started is not paid
    // for a second time.
    auto found = queued.get(*current);
    if (!found)
        return;
    auto [entity, action, status] = *found;

    auto paid = points.get(entity);
    // Checked before the subtraction, so the points cannot drop below zero. With 1 point and a
    // cost of 2 the action is dropped and the point kept; with 2 points it runs and leaves 0.
    // Dropping the action also lets the AI, which skips combatants with a queued action, choose
    // again.
    if (!paid || paid->get().value < action.cost) {
        commands.entity(entity).remove<QueuedAction>();
        return;
    }
    (*paid)->value -= action.cost;

    // A wait is over within this call, so it neither raises the flag nor gets an executing marker.
    if (action.action_type != CombatActionType::Wait) {
        commands.entity(entity).insert(ExecutingAction{action.action_type});
        manager.state->waiting_for_animation = true;
    }
    engine::log::info(LOG_TARGET, "Executing {} action for entity {} (cost: {} AP)",
                      type_name(action.action_type), entity, action.cost);

    // The cost is already paid here, so a move refused below for a rooted or stunned mover still
    // costs its points.
    switch (action.action_type) {
    case CombatActionType::Move:
        if (movement::refuse_held_move(entity, commands, statuses, manager.state, complete))
            break;
        // A target tile takes precedence: when an action carries both a tile and a ready path, the
        // path is ignored. The path is passed on in its stored order, destination first.
        if (action.target_position) {
            commands.entity(entity).insert(movement::CombatMovementTarget{*action.target_position});
            engine::log::info(LOG_TARGET, "Queued movement to IVec2({}, {})", action.target_position->x,
                              action.target_position->y);
        } else if (action.target_area && !action.target_area->empty()) {
            commands.entity(entity).insert(gameplay::movement::processing::MovementPath{*action.target_area});
            commands.trigger_targets(selectors::DespawnSelector{entity}, entity);
        } else {
            // Nowhere to go (no target, or a path of no tiles): finished at once, so the fight does
            // not wait for a completion that would never come. The points stay paid.
            manager.state->waiting_for_animation = false;
            complete.write(movement::CombatActionComplete{entity, CombatActionType::Move});
        }
        break;
    case CombatActionType::Attack:
        commands.entity(entity).insert(
            engine::anim::AnimationOverride::play("attack", animation::ACTION_ANIMATION_TAG));
        // The victim is only logged here; this function starts the wind-up and deals no damage.
        if (action.target)
            engine::log::info(LOG_TARGET, "Winding up attack on entity: {}", *action.target);
        break;
    case CombatActionType::Skill:
        if (action.ability_request) {
            engine::log::info(LOG_TARGET, "Inserting AbilityCastRequest '{}' for entity {}",
                              action.ability_request->ability_id, entity);
            // Copied, not moved: the queued action is read-only here and keeps its request.
            commands.entity(entity).insert(*action.ability_request);
        } else {
            commands.entity(entity).insert(
                engine::anim::AnimationOverride::play("cast", animation::ACTION_ANIMATION_TAG));
            engine::log::info(LOG_TARGET, "Using skill (legacy)");
        }
        break;
    case CombatActionType::Wait:
        // Zeroing the points is what ends the turn: a combatant with 3 points that waits at cost 0
        // goes to 0, and the AI makes no choice at 0.
        engine::log::info(LOG_TARGET, "Waiting - clearing AP to end turn");
        (*paid)->value = 0;
        manager.state->waiting_for_animation = false;
        // No completion message is written for a wait, so its queued action is removed here.
        commands.entity(entity).remove<QueuedAction>();
        commands.entity(entity).remove<ExecutingAction>();
        break;
    case CombatActionType::Defend:
        // Played as a tagged action animation, like an attack, so that the animation gate completes
        // it; the player reports even a replaced or missing animation as completed.
        (void)status;
        commands.entity(entity).insert(
            engine::anim::AnimationOverride::play("defend", animation::ACTION_ANIMATION_TAG));
        engine::log::info(LOG_TARGET, "Defending");
        break;
    }
}

} // namespace duskmere::gameplay::combat_mode::actions
