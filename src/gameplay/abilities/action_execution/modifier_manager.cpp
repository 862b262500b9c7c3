/*
 * Turns the statuses on an entity into changed combat numbers. Stacks are expanded into a flat
 * list of modifiers, the list is folded into one sum and one product per quantity, and the result
 * is (base + sum) * product. `effective_combat_stats` does this for the values that enter a roll
 * and `modified_amount` for the amount that leaves it. The methods only read, so an answer holds
 * until stats, statuses or definitions change.
 */
#include "src/gameplay/abilities/action_execution/modifier_manager.hpp"

#include <algorithm>
#include <cmath>

namespace duskmere::gameplay::abilities::action_execution::modifier_manager {

using engine::ecs::Entity;
using entity_stats::modifiers::DamageType;

namespace {

using entity_stats::combat_stats::saturate_to_i32;

// Base 10 with a sum of 5 and a product of 1.5 gives 22.5, rounded to 23. The base passes through
// a float, so beyond 16777216 single units can be lost.
std::int32_t modify(std::int32_t base, Fold f) {
    return round_to_i32((static_cast<float>(base) + f.sum) * f.product);
}

} // namespace

std::int32_t round_to_i32(float value) {
    return saturate_to_i32(std::round(value));
}

std::int32_t truncate_to_i32(float value) {
    return saturate_to_i32(std::trunc(value));
}

Fold fold_modifiers(const std::vector<StatModifier>& modifiers, const ModTarget& target) {
    Fold f;
    for (const StatModifier& m : modifiers) {
        if (!(m.target == target))
            continue;
        // The two kinds accumulate apart, so their order in the list does not decide which applies
        // first: +2, x3, +1 on a base of 4 gives (4 + 3) * 3 = 21.
        if (m.op.is_add())
            f.sum += m.op.amount();
        else
            f.product *= m.op.amount();
    }
    return f;
}

CombatStats apply_stat_modifiers(const CombatStats& base, const std::vector<StatModifier>& modifiers) {
    // Each quantity is computed from `base`, never from `out`, so no result feeds into another.
    CombatStats out = base;
    out.attack_power = modify(base.attack_power, fold_modifiers(modifiers, {ModTarget::AttackPower{}}));
    out.accuracy = modify(base.accuracy, fold_modifiers(modifiers, {ModTarget::Accuracy{}}));
    out.evasion = modify(base.evasion, fold_modifiers(modifiers, {ModTarget::Evasion{}}));
    out.crit_chance = modify(base.crit_chance, fold_modifiers(modifiers, {ModTarget::CritChance{}}));

    // The multiplier stays a float and so does not go through `modify`, which would round it. NaN
    // needs its own test because it fails every comparison; it and negative values become 0.
    Fold crit = fold_modifiers(modifiers, {ModTarget::CritMult{}});
    float mult = (base.crit_mult + crit.sum) * crit.product;
    out.crit_mult = std::isnan(mult) || mult < 0.0f ? 0.0f : mult;

    // Each damage type named by a resistance modifier is folded once, from its base entry or 0.
    std::vector<DamageType> done;
    for (const StatModifier& m : modifiers) {
        const DamageType* type = std::get_if<DamageType>(&m.target.value);
        // The first modifier of a type already folded all the others of that type, so later ones
        // are skipped.
        if (!type || std::find(done.begin(), done.end(), *type) != done.end())
            continue;
        done.push_back(*type);
        out.resistances[*type] =
            modify(base.resistance(*type), fold_modifiers(modifiers, ModTarget::resistance(*type)));
    }
    return out;
}

const status::def::StatusEffectDef*
find_status_def(const engine::asset::Assets<status::def::StatusEffectDef>& defs, std::string_view id) {
    for (auto entry : defs)
        if (entry.value.id == id)
            return &entry.value;
    return nullptr;
}

std::vector<StatModifier> ModifierManager::collect_active_modifiers(Entity entity) const {
    std::vector<StatModifier> out;
    auto active = statuses.get(entity);
    if (!active)
        return out;
    for (const auto& status : active->list) {
        const status::def::StatusEffectDef* def = find_status_def(*defs, status.id);
        // A status whose definition is not in the store adds nothing, and the other statuses still
        // count.
        if (!def)
            continue;
        // Stacks of an add grow linearly and stacks of a multiply compound: three of +2 add 6,
        // three of x1.5 multiply by 3.375. Zero stacks add nothing.
        for (std::uint32_t i = 0; i < status.stacks; ++i)
            out.insert(out.end(), def->modifiers.begin(), def->modifiers.end());
    }
    return out;
}

CombatStats ModifierManager::effective_combat_stats(Entity entity) const {
    auto own = stats.get(entity);
    CombatStats base = own ? *own : CombatStats{};
    return apply_stat_modifiers(base, collect_active_modifiers(entity));
}

std::int32_t ModifierManager::modified_amount(bool healing, std::int32_t base, std::optional<Entity> source,
                                              Entity target) const {
    ModTarget outgoing =
        healing ? ModTarget{ModTarget::OutgoingHealing{}} : ModTarget{ModTarget::OutgoingDamage{}};
    ModTarget incoming =
        healing ? ModTarget{ModTarget::IncomingHealing{}} : ModTarget{ModTarget::IncomingDamage{}};
    // Without a source the outgoing side is the neutral fold, sum 0 and product 1. When source and
    // target are the same entity, its statuses are consulted for both sides.
    Fold from = source ? fold_modifiers(collect_active_modifiers(*source), outgoing) : Fold{};
    Fold to = fold_modifiers(collect_active_modifiers(target), incoming);
    // Both sums are added before either product applies: base 10, outgoing +2 and x1.5, incoming
    // +3 and x0.5 give (10 + 5) * 0.75 = 11.25, so 11.
    std::int32_t amount =
        round_to_i32((static_cast<float>(base) + (from.sum + to.sum)) * (from.product * to.product));
    return amount < 1 ? 0 : amount;
}

} // namespace duskmere::gameplay::abilities::action_execution::modifier_manager
