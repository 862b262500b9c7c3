/*
 * Carries a combat move from its destination tile to the message that it is finished. A new tile
 * is handed to the general walking code, and the end of that walk is later matched to the walker's
 * running action. A held mover skips the walk and finishes at once. Both endings remove the
 * destination, lower waiting_for_animation and write CombatActionComplete, and the three belong
 * together.
 */
#include "src/gameplay/combat_mode/movement.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/engine_types.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/framework.hpp"

namespace duskmere::gameplay::combat_mode::movement {

DUSKMERE_REFLECT_TUPLE_DEFINE(CombatMovementTarget, tile)

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::movement";
}

using namespace engine::ecs;

// A true result means the move has already been completed here, so the caller must not start a
// walk for it.
bool refuse_held_move(Entity mover, Commands& commands, abilities::status::manager::StatusManager& statuses,
                      ResMut<transition::CombatState>& state, MessageWriter<CombatActionComplete>& complete) {
    if (!statuses.is_movement_prevented(mover))
        return false;
    // Taken off so that the next destination arrives as a new component, which is what the Added
    // filter of start_combat_move looks for.
    commands.entity(mover).remove<CombatMovementTarget>();
    // Markers of the walk that will not happen go with it.
    commands.trigger_targets(selectors::DespawnSelector{mover}, mover);
    statuses.show_feedback(mover, "rooted", damage_indicator::TARGETING_YELLOW);
    // No walk will end to lower this flag later, so it is lowered here.
    state->waiting_for_animation = false;
    complete.write(CombatActionComplete{mover, actions::CombatActionType::Move});
    return true;
}

void start_combat_move(Commands commands,
                       Query<Entity, const CombatMovementTarget&, Added<CombatMovementTarget>> targets,
                       abilities::status::manager::StatusManager statuses,
                       ResMut<transition::CombatState> state, MessageWriter<CombatActionComplete> complete) {
    for (auto [entity, target] : targets) {
        if (refuse_held_move(entity, commands, statuses, state, complete))
            continue;
        // CombatMovementTarget stays on beside this one; it is removed when the walk completes.
        commands.entity(entity).insert(gameplay::movement::processing::MovementTarget{
            gameplay::movement::processing::InputSource::Immediate, target.tile});
        commands.trigger_targets(selectors::DespawnSelector{entity}, entity);
    }
}

// The end of a walk is not enough by itself: the walker must be executing a Move and carry none of
// the three walking components.
void on_combat_move_complete(MessageReader<explore_mode::MovementCompleted> walks, Commands commands,
                             ResMut<transition::CombatState> state,
                             Query<const actions::ExecutingAction&> executing,
                             Query<Entity, Or<With<gameplay::movement::processing::MovementPath>,
                                              With<gameplay::movement::processing::MovementTarget>,
                                              With<gameplay::movement::processing::IsMoving>>>
                                 walking,
                             MessageWriter<CombatActionComplete> complete) {
    for (const explore_mode::MovementCompleted* walk : walks.read()) {
        // A walk cut short when the fight began still ends its step under way, and that end may
        // arrive while the walker's first action is running, or in the frame its first move sets
        // out: only a move whose walk is over is complete.
        auto action = executing.get(walk->entity);
        if (!action || action->action != actions::CombatActionType::Move || walking.contains(walk->entity)) {
            engine::log::debug(LOG_TARGET, "Walk of {} ended outside a move; no action completed",
                               walk->entity);
            // Leaves the flag and the destination alone, so the action really in progress can
            // still finish in its own way.
            continue;
        }
        engine::log::info(LOG_TARGET, "Combat movement completed for {}", walk->entity);
        commands.entity(walk->entity).remove<CombatMovementTarget>();
        state->waiting_for_animation = false;
        complete.write(CombatActionComplete{walk->entity, actions::CombatActionType::Move});
        engine::log::debug(LOG_TARGET, "Emitted CombatActionComplete for Move action");
    }
}

} // namespace duskmere::gameplay::combat_mode::movement
