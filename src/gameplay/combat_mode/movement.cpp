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

void start_combat_move(Commands commands,
                       Query<Entity, const CombatMovementTarget&, Added<CombatMovementTarget>> targets,
                       abilities::status::manager::StatusManager statuses,
                       ResMut<transition::CombatState> state, MessageWriter<CombatActionComplete> complete) {
    for (auto [entity, target] : targets) {
        if (statuses.is_movement_prevented(entity)) {
            commands.entity(entity).remove<CombatMovementTarget>();
            statuses.show_feedback(entity, "rooted", damage_indicator::TARGETING_YELLOW);
            state->waiting_for_animation = false;
            complete.write(CombatActionComplete{entity, actions::CombatActionType::Move});
            continue;
        }
        commands.entity(entity).insert(gameplay::movement::processing::MovementTarget{
            gameplay::movement::processing::InputSource::Immediate, target.tile});
        commands.trigger_targets(selectors::DespawnSelector{entity}, entity);
    }
}

void on_combat_move_complete(MessageReader<explore_mode::MovementCompleted> walks, Commands commands,
                             ResMut<transition::CombatState> state,
                             MessageWriter<CombatActionComplete> complete) {
    for (const explore_mode::MovementCompleted* walk : walks.read()) {
        engine::log::info(LOG_TARGET, "Combat movement completed for {}", walk->entity);
        commands.entity(walk->entity).remove<CombatMovementTarget>();
        state->waiting_for_animation = false;
        complete.write(CombatActionComplete{walk->entity, actions::CombatActionType::Move});
        engine::log::debug(LOG_TARGET, "Emitted CombatActionComplete for Move action");
    }
}

} // namespace duskmere::gameplay::combat_mode::movement
