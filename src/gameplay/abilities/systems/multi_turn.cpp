/*
 * Keeps casts in flight moving as turns start and end, and clears away those that fail or are
 * interrupted. The systems share the PendingAbilities records: turn starts count down the caster's
 * records, and charging or channeling records that reach zero are moved on to resolution. The
 * countdown has to run before the completion check if a cast is to become ready on the same turn
 * start that uses up its last turn. Failed and interrupted casts both end in
 * complete_pending_ability, the interrupted ones after their interrupt phase.
 */
#include "src/gameplay/abilities/systems/multi_turn.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"

namespace duskmere::gameplay::abilities::systems::multi_turn {

using combat_mode::manager::TurnEnded;
using combat_mode::manager::TurnStarted;
using runtime::PendingAbility;
using runtime::PendingAbilityState;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::systems::multi_turn";

} // namespace

// Cooldowns count in the owner's own turns: only the entity whose turn starts is ticked, and one
// without the component is passed over.
void tick_cooldowns_system(TurnStartedReader turns,
                           engine::ecs::Query<engine::ecs::Mut<components::AbilityCooldowns>> cooldowns) {
    turns.for_each([&](const TurnStarted& turn) {
        if (auto c = cooldowns.get(turn.entity))
            (*c)->tick_ability_cooldowns();
    });
}

void advance_pending_abilities_system(TurnStartedReader turns,
                                      engine::ecs::ResMut<components::PendingAbilities> pending) {
    turns.for_each([&](const TurnStarted& turn) {
        // Only the casts of the entity whose turn starts advance, so a cast's length is measured
        // in its caster's turns. Each id is looked up again to get a writable record, and one that
        // is no longer found is skipped.
        for (const std::string& id : pending.get().for_caster(turn.entity)) {
            PendingAbility* record = pending->get_mut(id);
            if (!record)
                continue;
            auto& left = record->progress.turns_remaining;
            // The count stops at zero: 2 goes to 1, then 0, and stays 0 on later turns, so the
            // completion check can test for exactly zero.
            if (left > 0)
                --left;
            engine::log::info(LOG_TARGET, "Advanced ability {}: {} turns remaining", id, left);
        }
    });
}

void process_sustain_phase_system(TurnStartedReader turns,
                                  engine::ecs::ResMut<components::PendingAbilities> pending) {
    turns.for_each([&](const TurnStarted& turn) {
        for (const PendingAbility& record : pending.get().records())
            if (record.caster == turn.entity && record.state.is<PendingAbilityState::Channeling>())
                engine::log::info(LOG_TARGET, "Would execute sustain phase for channeled ability {}",
                                  record.instance_id);
    });
}

void check_completion_triggers_system(TurnStartedReader started, TurnEndedReader ended,
                                      engine::ecs::ResMut<components::PendingAbilities> pending) {
    // Which entity's turn started does not matter here; each start scans all records. Scanning
    // again for a second start in the same run does no harm, since a record already moved on is no
    // longer charging or channeling.
    started.for_each([&](const TurnStarted&) {
        for (const PendingAbility& record : pending.get().records()) {
            // A channel ends once its minimum turns are over, like a charge; otherwise it would hold
            // its caster for the rest of the fight.
            const bool counting = record.state.is<PendingAbilityState::Charging>() ||
                                  record.state.is<PendingAbilityState::Channeling>();
            // A charge with 1 turn left is passed over; once its caster's turn start has lowered
            // that to 0, it is moved on. Records in other states are untouched even at 0.
            if (!counting || record.progress.turns_remaining != 0)
                continue;
            // Only the state is assigned; no record is added or removed while the loop walks over
            // them.
            pending->get_mut(record.instance_id)->state = PendingAbilityState::awaiting_resolution();
            engine::log::info(LOG_TARGET, "Ability {} ready for resolution (start of turn)",
                              record.instance_id);
        }
    });
    // Turn ends are used up without examining any record. Marking the resource changed lets
    // change-detecting readers react to a turn end even when no state was written.
    if (!ended.is_empty()) {
        ended.clear();
        pending.set_changed();
    }
}

// Affected tiles are recomputed only after a check has passed; a failed one passes its error on as
// the reason to the failure handler.
void revalidate_targets_system(multi_turn_managers::RevalidationManager revalidation) {
    for (const std::string& id : revalidation.abilities_to_revalidate()) {
        if (auto passed = revalidation.revalidate_ability(id))
            revalidation.recompute_affected_tiles(id);
        else
            revalidation.handle_revalidation_failure(id, passed.error());
    }
}

void handle_failed_abilities_system(managers::PendingAbilityManager manager) {
    // Ids and reasons are copied out first, so that completing a cast cannot disturb the records
    // while they are being walked.
    std::vector<std::pair<std::string, runtime::FailureReason>> failed;
    for (const PendingAbility& record : manager.pending.get().records())
        if (const auto* f = std::get_if<PendingAbilityState::Failed>(&record.state.value))
            failed.emplace_back(record.instance_id, f->reason);
    for (const auto& [id, reason] : failed) {
        engine::log::info(LOG_TARGET, "Cleaning up failed ability {}: {}", id,
                          engine::reflect::debug_text(reason));
        manager.complete_pending_ability(id);
    }
}

// Only reports the count at each turn end. The interruption itself is carried out by
// handle_interrupted_abilities_system, which runs the same search for itself.
void check_interruption_conditions_system(TurnEndedReader ended,
                                          multi_turn_managers::InterruptionManager interruption) {
    ended.for_each([&](const TurnEnded&) {
        const auto found = interruption.find_interrupted_abilities();
        if (!found.empty())
            engine::log::info(LOG_TARGET, "Found {} interrupted abilities", found.size());
    });
}

void handle_interrupted_abilities_system(multi_turn_managers::InterruptionManager interruption,
                                         managers::PendingAbilityManager manager,
                                         engine::ecs::Res<assets::setup::AssetHandles> assets) {
    for (const auto& [id, reason] : interruption.find_interrupted_abilities()) {
        engine::log::info(LOG_TARGET, "Handling interrupted ability {}: {}", id,
                          engine::reflect::debug_text(reason));
        interruption.interrupt_ability(id, reason);
        // A broken-off cast is over: its interrupt phase runs, then it releases its caster.
        const PendingAbility* record = manager.pending.get().get(id);
        // The lookup comes after the interruption, so the record may be gone by now. A missing
        // record or unknown ability id both end at end(), which makes def null and skips the
        // interrupt phase.
        const auto found = record ? assets->abilities.find(record->ability_id) : assets->abilities.end();
        const ability_def::AbilityDef* def =
            found == assets->abilities.end() ? nullptr : manager.ability_assets->get(found->second.id());
        if (def && def->interrupt_phase)
            if (auto ran =
                    manager.execute_ability_action(id, def->targeting.aim_rules.shape, *def->interrupt_phase);
                !ran)
                engine::log::error(LOG_TARGET, "Failed to execute interrupt_phase for ability {}: {}", id,
                                   ran.error().debug_text());
        // Stands outside the phase check on purpose of order: the cast is completed last, whether
        // its interrupt phase ran, failed with a logged error or does not exist, so the phase can
        // still use the record.
        manager.complete_pending_ability(id);
    }
}

} // namespace duskmere::gameplay::abilities::systems::multi_turn
