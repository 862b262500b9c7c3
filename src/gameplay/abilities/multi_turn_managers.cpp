/*
 * Judges casts in the pending table and records the verdict by rewriting a record's state; no
 * record is removed here. The two managers look at separate stages: revalidation at casts awaiting
 * resolution, interruption at those still charging or channelling. Their queries return ids by
 * value, so a caller can feed each id to the changing methods without holding a reference into the
 * table.
 */
#include "src/gameplay/abilities/multi_turn_managers.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"

namespace duskmere::gameplay::abilities::multi_turn_managers {

using execution::FailureHandling;
using runtime::PendingAbility;
using runtime::PendingAbilityState;
using runtime::TargetLockMode;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::multi_turn_managers";

} // namespace

std::vector<std::string> RevalidationManager::abilities_awaiting_resolution() const {
    return pending.get().with_state(PendingAbilityState::awaiting_resolution());
}

std::vector<std::string> RevalidationManager::abilities_to_revalidate() const {
    std::vector<std::string> out;
    // Immediate casts filed by create_pending_ability are LockedAtCast, so they are passed over
    // here even though they await resolution from the start.
    for (const PendingAbility& record : pending.get().records())
        if (record.state.is<PendingAbilityState::AwaitingResolution>() &&
            record.targeting.target_lock_mode != TargetLockMode::LockedAtCast)
            out.push_back(record.instance_id);
    return out;
}

std::expected<void, FailureReason> RevalidationManager::revalidate_ability(std::string_view instance_id) {
    if (!pending->get(instance_id))
        return std::unexpected(FailureReason::SourceDead);
    return {};
}

void RevalidationManager::recompute_affected_tiles(std::string_view instance_id) {
    const PendingAbility* record = pending->get(instance_id);
    if (record && record->targeting.target_lock_mode == TargetLockMode::RecomputeAtResolve)
        engine::log::info(LOG_TARGET, "Would recompute affected tiles for ability {}", instance_id);
}

void RevalidationManager::handle_revalidation_failure(std::string_view instance_id, FailureReason reason) {
    // Change detection is bypassed because some handlings only log. The branch that writes flags
    // the table as changed by hand, so systems watching it are not woken for nothing.
    PendingAbility* record = pending.bypass_change_detection().get_mut(instance_id);
    if (!record)
        return;
    const FailureHandling handling = record->revalidation.on_failure;
    engine::log::info(LOG_TARGET, "Ability {} revalidation failed: {}, handling: {}", instance_id,
                      engine::reflect::debug_text(reason), engine::reflect::debug_text(handling));
    switch (handling) {
    case FailureHandling::Fizzle:
    case FailureHandling::RefundPartialCost:
    case FailureHandling::RefundFullCost:
        pending.set_changed();
        record->state = PendingAbilityState::failed(reason);
        break;
    case FailureHandling::RetargetNearestValid:
        engine::log::info(LOG_TARGET, "Attempting retarget for ability {}", instance_id);
        break;
    case FailureHandling::ResolvePartial:
        engine::log::info(LOG_TARGET, "Resolving ability {} with partial targets", instance_id);
        break;
    }
}

std::vector<std::pair<std::string, InterruptReason>> InterruptionManager::find_interrupted_abilities() const {
    std::vector<std::pair<std::string, InterruptReason>> out;
    for (const PendingAbility& record : pending.get().records()) {
        // Delayed casts pass this test too, since they are filed as Charging; their default rules
        // decide whether anything can interrupt them.
        if (!record.state.is<PendingAbilityState::Charging>() &&
            !record.state.is<PendingAbilityState::Channeling>())
            continue;
        // A caster the query does not find counts as neither stunned nor silenced, so its cast
        // goes on.
        bool stunned = false, silenced = false;
        if (auto markers = control_markers.get(record.caster)) {
            stunned = std::get<1>(*markers);
            silenced = std::get<2>(*markers);
        }
        // At most one entry per cast. With both markers on the caster, a cast that only silence
        // may interrupt is reported as Silenced, and one that both may interrupt as Stunned.
        if (record.interruption.interrupted_by_stun && stunned)
            out.emplace_back(record.instance_id, InterruptReason::Stunned);
        else if (record.interruption.interrupted_by_silence && silenced)
            out.emplace_back(record.instance_id, InterruptReason::Silenced);
    }
    return out;
}

void InterruptionManager::interrupt_ability(std::string_view instance_id, InterruptReason reason) {
    PendingAbility* record = pending->get_mut(instance_id);
    if (!record)
        return;
    engine::log::info(LOG_TARGET, "Interrupting ability {}: {}", instance_id,
                      engine::reflect::debug_text(reason));
    // The new state also takes the cast out of find_interrupted_abilities, so a second pass does
    // not report it again.
    record->state = PendingAbilityState::interrupted(reason);
}

} // namespace duskmere::gameplay::abilities::multi_turn_managers
