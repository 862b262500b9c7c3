/*
 * Carries a cast from lookup to a record in flight: the definition is found through its asset
 * handle, costs are checked and then paid, and create_pending_ability files a PendingAbility whose
 * state and turn numbers follow the execution kind. Payment, filing and cooldown are separate
 * calls, so creating a cast neither charges nor rests anything by itself. Changes to existing
 * components and to the pending table take effect at once, whereas newly inserted components go
 * through commands and appear only once those are applied.
 */
#include "src/gameplay/abilities/managers.hpp"

#include <algorithm>

namespace duskmere::gameplay::abilities::managers {

using execution::AbilityCosts;
using runtime::PendingAbility;
using runtime::PendingAbilityState;
using runtime::TargetLockMode;

const AbilityDef* AbilityManager::find_ability(std::string_view ability_id) const {
    const auto& map = assets->abilities;
    auto found = map.find(std::string(ability_id));
    if (found == map.end())
        return nullptr;
    return ability_assets->get(found->second.id());
}

std::expected<void, CastFailureReason> AbilityManager::check_costs(Entity caster,
                                                                   const AbilityCosts& costs) const {
    std::uint64_t points = 0;
    if (auto ap = action_points.get(caster))
        points = ap->get().value;
    if (points < costs.action_points)
        return std::unexpected(CastFailureReason::InsufficientActionPoints);
    if (costs.mana == 0)
        return {};
    std::int64_t current = 0;
    if (auto m = mana.get(caster))
        current = m->get().value.current;
    // Widening to signed 64 bits keeps a large cost positive: 3000000000 would turn negative as a
    // signed 32-bit number and pass.
    if (current < std::int64_t{costs.mana})
        return std::unexpected(CastFailureReason::InsufficientMana);
    return {};
}

bool AbilityManager::consume_costs(Entity caster, const AbilityCosts& costs) {
    if (!check_costs(caster, costs))
        return false;
    // check_costs also passes a cost of 0 points for a caster without ActionPointState, so the
    // component itself is tested here before it is written.
    auto ap = action_points.get(caster);
    if (!ap || ap->get().value < costs.action_points)
        return false;
    (*ap)->value -= costs.action_points;
    if (costs.mana != 0)
        if (auto m = mana.get(caster)) {
            // The check above has already ensured the remainder is not negative, for example 30 -
            // 12 = 18, and it is at most the current mana, so the narrowing loses nothing.
            const std::int64_t left = std::int64_t{m->get().value.current} - std::int64_t{costs.mana};
            (*m)->set(static_cast<std::int32_t>(std::max<std::int64_t>(left, 0)));
        }
    return true;
}

bool AbilityManager::is_on_cooldown(Entity caster, std::string_view ability_id) const {
    auto c = cooldowns.get(caster);
    return c && c->get().is_on_cooldown(ability_id);
}

std::string AbilityManager::create_pending_ability(const AbilityDef& def, Entity caster,
                                                   runtime::LockedTargeting targeting,
                                                   std::uint32_t current_turn) {
    std::string id = pending->next_instance_id();

    PendingAbility record;
    record.instance_id = id;
    record.ability_id = def.id;
    record.caster = caster;
    record.created_on_turn = current_turn;
    record.snapshot_policy = runtime::SnapshotPolicy::SnapshotAtCast;
    // Overwrites whatever lock mode the caller passed; only the branches below may loosen it. The
    // targeting is therefore moved into the record after the visit.
    targeting.target_lock_mode = TargetLockMode::LockedAtCast;
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, execution::AbilityExecutionDef::Immediate>) {
                record.state = PendingAbilityState::awaiting_resolution();
                record.resolve_on_turn = current_turn;
            } else if constexpr (std::is_same_v<K, execution::ChargedAbilityDef>) {
                // On turn 5 with 3 turns to charge, the cast resolves on turn 8 and starts with 3
                // turns remaining.
                record.state = PendingAbilityState::charging();
                // The sum wraps like the turn counter it is compared with.
                record.resolve_on_turn = current_turn + kind.charge_duration_turns;
                record.progress.turns_remaining = kind.charge_duration_turns;
                record.interruption = kind.interruption;
                record.revalidation = kind.revalidation;
                if (kind.revalidation.validate_selected_tile)
                    targeting.target_lock_mode = TargetLockMode::RevalidateAtResolve;
            } else if constexpr (std::is_same_v<K, execution::ChanneledAbilityDef>) {
                // A channel sets neither resolve_on_turn nor revalidation rules; both keep the
                // record's defaults.
                record.state = PendingAbilityState::channeling();
                // Counted down like a charge, so the channel can come to an end at all.
                record.progress.turns_remaining = kind.min_turns;
                record.interruption = kind.interruption;
            } else {
                // A delayed cast shares the Charging state, yet its interruption rules stay at the
                // record's default because DelayedAbilityDef has none.
                record.state = PendingAbilityState::charging();
                record.resolve_on_turn = current_turn + kind.delay_turns;
                record.progress.turns_remaining = kind.delay_turns;
                record.revalidation = kind.revalidation;
                if (kind.revalidation.validate_selected_tile)
                    targeting.target_lock_mode = TargetLockMode::RevalidateAtResolve;
            }
        },
        def.execution.value);
    record.targeting = std::move(targeting);

    pending->insert(std::move(record));
    commands.entity(caster).insert(components::CastingAbility{id});
    return id;
}

void AbilityManager::start_cooldown(Entity caster, std::string ability_id, std::uint32_t turns) {
    if (auto c = cooldowns.get(caster)) {
        (*c)->set(ability_id, turns);
        return;
    }
    components::AbilityCooldowns fresh;
    fresh.set(ability_id, turns);
    commands.entity(caster).insert(std::move(fresh));
}

} // namespace duskmere::gameplay::abilities::managers
