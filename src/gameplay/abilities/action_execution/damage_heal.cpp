/*
 * Settles damage or healing for one target per call. Damage takes the defender's effective values,
 * makes the attack roll, passes the result through the status modifiers and then lowers health;
 * healing skips the attack roll and raises health up to the maximum. Both draw their random
 * numbers before the health lookup, so a target without `HealthStat` has already used up draws
 * when the error is returned.
 */
#include "src/gameplay/abilities/action_execution/damage_heal.hpp"

#include <fmt/format.h>

#include "engine/anim/anim.hpp"

namespace duskmere::gameplay::abilities::action_execution::damage_heal {

using engine::ecs::Entity;

namespace {

// Sums of the roll are two's complement without overflow checks.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 gives
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t percentile(RandomSource& source) {
    return norrick_dice::dice_roll_range(source, 0, 99);
}

} // namespace

DamageRoll resolve_damage_roll(const DamageAction& action, const CombatStats& attacker,
                               const CombatStats& defender, RandomSource& source) {
    const auto& rules = action.hit_rules;
    if (rules.can_miss) {
        std::int32_t threshold =
            wrapping_sub(wrapping_add(attacker.accuracy, rules.base_accuracy), defender.evasion);
        // Accuracy 10, base accuracy 70 and evasion 5 give a threshold of 75, so a draw of 74 hits
        // and 75 misses. A miss returns here and uses no critical or dice draw.
        if (percentile(source) >= threshold)
            return DamageRoll{0, false, false};
    }
    // Drawn ahead of the dice; swapping the two would change the outcome of a given random
    // sequence. The 0 stands unused, because `can_crit` is tested again before the comparison.
    std::int32_t crit_draw = rules.can_crit ? percentile(source) : 0;
    std::int32_t amount = wrapping_add(norrick_dice::roll(action.amount, source), attacker.attack_power);
    bool critical = rules.can_crit && crit_draw < attacker.crit_chance;
    if (critical)
        amount = modifier_manager::truncate_to_i32(static_cast<float>(amount) * attacker.crit_mult);
    // Resistance comes off after the critical multiplier and is not multiplied itself: a roll of 8
    // with attack power 2, multiplier 1.5 and resistance 4 gives 15 - 4 = 11. A negative
    // resistance adds damage.
    amount = wrapping_sub(amount, defender.resistance(action.damage_type));
    return DamageRoll{amount < 0 ? 0 : amount, true, critical};
}

std::string missing_health_error(Entity target) {
    return fmt::format("Target {} has no HealthStat", target);
}

std::expected<DamageOutcome, std::string>
DamageHealHandler::apply_damage(Entity target, std::optional<Entity> source, const CombatStats& attacker,
                                const DamageAction& action, RandomSource& random) {
    CombatStats defender = modifiers.effective_combat_stats(target);
    DamageRoll roll = resolve_damage_roll(action, attacker, defender, random);
    std::int32_t amount = modifiers.modified_amount(false, roll.amount, source, target);
    auto stat = health.get(target);
    if (!stat)
        return std::unexpected(missing_health_error(target));
    (*stat)->lose(amount);
    // Depends on the hit, not the amount, so a hit fully absorbed by resistance still plays the
    // animation.
    if (roll.hit)
        play_damage_animation(target);
    // Health is read again after `lose`, so `killed` describes the state after this call, not
    // whether this call caused it.
    return DamageOutcome{target,   amount,        action.damage_type,
                         roll.hit, roll.critical, stat->get().value.current == 0};
}

void DamageHealHandler::play_damage_animation(Entity target) {
    commands.entity(target).insert(engine::anim::AnimationOverride::play("dmg"));
}

std::expected<HealOutcome, std::string> DamageHealHandler::heal_target(Entity target,
                                                                       std::optional<Entity> caster,
                                                                       const HealAction& action,
                                                                       RandomSource& random) {
    std::int32_t rolled = norrick_dice::roll(action.amount, random);
    std::int32_t amount = modifiers.modified_amount(true, rolled, caster, target);
    auto stat = health.get(target);
    if (!stat)
        return std::unexpected(missing_health_error(target));
    const auto& value = stat->get().value;
    // The 64-bit sum cannot overflow. Health 90 of 100 healed by 25 gives a sum of 115, new health
    // 100 and an overflow of 15.
    std::int64_t sum = std::int64_t(value.current) + amount;
    std::int64_t next = sum < value.maximum ? sum : value.maximum;
    (*stat)->set(static_cast<std::int32_t>(next));
    // Taken from the saved sum, since `value` refers to the live component that `set` has just
    // written.
    std::int64_t overflow = sum - next;
    return HealOutcome{target, amount,
                       overflow > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(overflow)};
}

} // namespace duskmere::gameplay::abilities::action_execution::damage_heal
