/*
 * Switches the game between explore and combat mode and decides when a fight is over. An
 * EnterCombat message stops walkers, resets CombatState and gives each fighter able to act a
 * Combatant mark and an initiative roll, from which build_turn_queue later fills the queue. The
 * end check looks at the fighters and writes ExitCombat; its handler restores explore mode,
 * expires summons, strips the fighters and resets the state again, while a second reader of the
 * same message completes pending casts. Component changes go through Commands, so they are queued
 * rather than made on the spot.
 */
#include "src/gameplay/combat_mode/transition.hpp"

#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition_systems.hpp"
#include "src/gameplay/selectors/framework.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace duskmere::gameplay::combat_mode::transition {

DUSKMERE_REFLECT_ENUM_DEFINE(CombatResult, Player, Enemy, Draw)

using namespace engine::ecs;
using gameplay::movement::processing::MovementPath;
using gameplay::movement::processing::MovementTarget;
using mode_manager::GameplayModeKind;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::transition";

// The separator goes before every element but the first, so three entities give "[a, b, c]" and an
// empty list gives "[]".
std::string entity_list(const std::vector<Entity>& entities) {
    std::string out = "[";
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += fmt::format("{}", entities[i]);
    }
    return out + "]";
}

std::string_view result_name(CombatResult result) {
    switch (result) {
    case CombatResult::Player:
        return "Player";
    case CombatResult::Enemy:
        return "Enemy";
    case CombatResult::Draw:
        return "Draw";
    }
    // Reached only by a value outside the three enumerators. Without it such a value would run off
    // the end of a function that must return something.
    return "Draw";
}

} // namespace

void on_enter_combat(MessageReader<EnterCombat> messages, ResMut<mode_manager::GameplayMode> mode,
                     ResMut<CombatState> state, Query<Entity, With<MovementTarget>> walkers, Actors actors,
                     Commands commands) {
    messages.for_each([&](const EnterCombat& message) {
        engine::log::info(LOG_TARGET, "=== ENTERING COMBAT MODE ===");
        engine::log::info(LOG_TARGET, "Combatants: {}", entity_list(message.combatants));
        mode->value = GameplayModeKind::Combat;
        // Walks stop where they are; the step under way slides on to its tile and keeps its
        // moving mark until then, so that no new walk starts under that slide and the step's end
        // is not taken for a step of the next walk.
        for (Entity walker : walkers) {
            // The walkers are not limited to message.combatants: a bystander on its way somewhere
            // stops as well.
            commands.entity(walker)
                .remove<MovementTarget, MovementPath, actions::ExecutingAction,
                        animation::IsAnimatingAction>();
            engine::log::debug(LOG_TARGET, "Cleared movement and animation state for entity {}", walker);
        }
        // The queue must be empty before the new fighters are ordered, because build_turn_queue
        // returns at once when it finds anything in it.
        state->reset();
        for (Entity entity : message.combatants) {
            if (!actors.contains(entity)) {
                engine::log::debug(LOG_TARGET, "Entity {} cannot take turns; left out of combat", entity);
                continue;
            }
            // Each fighter rolls on a source forked for it alone. Two fighters may roll the same
            // number; the stable sort in build_turn_queue then keeps them in query order.
            auto source = norrick_dice::fork_random_source();
            const std::int32_t initiative = norrick_dice::dice_roll_range(source, 1, 20);
            commands.entity(entity).insert(turn_order::Combatant{}, turn_order::TurnOrder{initiative});
            engine::log::debug(LOG_TARGET, "Added entity {} to combat", entity);
        }
        engine::log::info(LOG_TARGET, "Combat initialization complete. Turn order will be built next frame.");
    });
}

// Writes at most one ExitCombat per run and changes neither the mode nor the fighters itself; that
// is left to the readers of the message.
void check_combat_end_conditions(
    MessageWriter<ExitCombat> exit, ResMut<CombatState> state,
    Query<Entity, With<actors::tags::Player>, With<combat_resolution::Defeated>> defeated,
    Query<const actors::faction::Faction*, With<turn_order::Combatant>> sides) {
    // The flag is lowered before the checks, so a foe leaving after this point raises it afresh
    // for the next look.
    if (state.get().foe_left)
        state->foe_left = false;
    // Tested before the enemies, so when the player and the last enemy fall together the result is
    // Enemy, not Player.
    if (!defeated.is_empty()) {
        engine::log::info(LOG_TARGET, "Combat ended: player defeated");
        exit.write(ExitCombat{CombatResult::Enemy});
        return;
    }
    bool enemy_left = false;
    for (const actors::faction::Faction* faction : sides)
        enemy_left = enemy_left || actors::faction::is_enemy(faction);
    // Also true when no entity has Combatant at all: a fight with nobody in it counts as won by
    // the player.
    if (!enemy_left) {
        engine::log::info(LOG_TARGET, "Combat ended: all enemies defeated");
        exit.write(ExitCombat{CombatResult::Player});
    }
}

// A cast request still unread when the fight ends goes too: in explore mode nothing reads it, and
// the next fight would start that stale cast on its first frame.
void strip_combat_components(Commands& commands, Entity entity) {
    commands.entity(entity)
        .remove<turn_order::Combatant, turn_order::TurnOrder, MovementPath, MovementTarget,
                actions::QueuedAction, actions::ExecutingAction, actions::ActionCast,
                animation::IsAnimatingAction, movement::CombatMovementTarget,
                player_turn::AwaitingPlayerInput, abilities::cast_request::FailedCastRequest,
                abilities::cast_request::AbilityCastRequest>();
}

// The strip is queued, so the combatants query is not altered while the loop walks it. Fighters
// are found by their Combatant mark, which means an entity that lost the mark earlier must have
// been stripped by whatever took it away.
void on_exit_combat(MessageReader<ExitCombat> messages, ResMut<mode_manager::GameplayMode> mode,
                    ResMut<CombatState> state, MessageWriter<summons::SummonExpired> expired,
                    Query<Entity, With<spawning::templates::SummonLifetime>> summons,
                    Query<Entity, With<turn_order::Combatant>> combatants, Commands commands) {
    messages.for_each([&](const ExitCombat& message) {
        engine::log::info(LOG_TARGET, "=== EXITING COMBAT MODE ===");
        // The result is optional: an exit without one skips this line but gets the same cleanup.
        if (message.result)
            engine::log::info(LOG_TARGET, "Combat result: {}", result_name(*message.result));
        mode->value = GameplayModeKind::Explore;
        // Takes every entity with a SummonLifetime, however much of its time is left, so no summon
        // outlasts the fight.
        for (Entity summon : summons)
            expired.write(summons::SummonExpired{summon});
        for (Entity combatant : combatants) {
            strip_combat_components(commands, combatant);
            commands.trigger_targets(selectors::DespawnSelector{combatant}, combatant);
            engine::log::debug(LOG_TARGET, "Removed combat components from entity {}", combatant);
        }
        state->reset();
        engine::log::info(LOG_TARGET, "Returned to explore mode");
    });
}

void complete_casts_on_exit_combat(MessageReader<ExitCombat> messages,
                                   abilities::managers::PendingAbilityManager pending) {
    if (messages.read().empty())
        return;
    // The ids are copied before the first cast is completed, so the second loop does not depend on
    // the manager's records staying unchanged while it works through them.
    std::vector<std::string> ids;
    for (const auto& record : pending.pending.get().records())
        ids.push_back(record.instance_id);
    for (const std::string& id : ids)
        pending.complete_pending_ability(id);
}

// There is no test of the mode in here, so it must be scheduled only outside combat; run during a
// fight it would take down the markers in use.
void clear_selectors_outside_combat(Commands commands, Query<Entity, With<selectors::SelectorSets>> holders) {
    for (Entity holder : holders)
        commands.trigger_targets(selectors::DespawnSelector{holder}, holder);
}

// Lists the fighters that already have their components when it runs; inserts still queued by
// on_enter_combat do not show up.
void debug_combat_transition(
    Res<mode_manager::GameplayMode> mode,
    Query<Entity, const turn_order::TurnOrder&, With<turn_order::Combatant>> ordered) {
    if (!mode.is_changed())
        return;
    const bool combat = mode->value == GameplayModeKind::Combat;
    engine::log::info(LOG_TARGET, "Gameplay mode changed to: {}", combat ? "Combat" : "Explore");
    if (!combat)
        return;
    std::vector<std::pair<Entity, std::int32_t>> pairs;
    for (auto [entity, order] : ordered)
        pairs.emplace_back(entity, order.initiative);
    // Same ordering as build_turn_queue, so the log matches the queue: rolls of 12, 17 and 12 are
    // listed as 17, the first 12, the second 12.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    engine::log::debug(LOG_TARGET, "Combat participants (by initiative):");
    for (const auto& [entity, initiative] : pairs)
        engine::log::debug(LOG_TARGET, "  Entity {}: initiative {}", entity, initiative);
}

// An empty queue, no current turn, a zero count and no awaited animation mean there is nothing to
// undo, and the state is not written; otherwise every field is reset.
void reset_combat_state(ResMut<CombatState> state) {
    const CombatState& now = state.get();
    if (!now.turn_queue.empty() || now.current_turn || now.turn_count != 0 || now.waiting_for_animation)
        state->reset();
}

} // namespace duskmere::gameplay::combat_mode::transition
