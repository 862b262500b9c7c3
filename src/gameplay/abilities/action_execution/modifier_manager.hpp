#pragma once
// Effective combat values and final damage and healing amounts, from the modifiers of the active
// statuses. Nothing is cached: every call recollects from the current statuses and definitions.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/entity_stats/modifiers.hpp"

namespace duskmere::gameplay::abilities::action_execution::modifier_manager {

using entity_stats::combat_stats::CombatStats;
using entity_stats::modifiers::ModTarget;
using entity_stats::modifiers::StatModifier;

// Rounds to the nearest integer, halves away from zero, and saturates at the i32 limits; NaN gives 0.
std::int32_t round_to_i32(float value);
// Truncates toward zero and saturates at the i32 limits; NaN gives 0.
std::int32_t truncate_to_i32(float value);

// The sum of the adds and the product of the multiplies of every modifier of one target.
struct Fold {
    float sum = 0.0f;
    float product = 1.0f;
};
Fold fold_modifiers(const std::vector<StatModifier>& modifiers, const ModTarget& target);

// A copy of `base` with the modifiers applied; adds before multiplies for each quantity.
CombatStats apply_stat_modifiers(const CombatStats& base, const std::vector<StatModifier>& modifiers);

// The first definition of that id in the store's order (the same rule the status manager uses).
const status::def::StatusEffectDef*
find_status_def(const engine::asset::Assets<status::def::StatusEffectDef>& defs, std::string_view id);

struct ModifierManager {
    engine::ecs::Query<const CombatStats&> stats;
    engine::ecs::Query<const status::components::StatusEffects&> statuses;
    engine::ecs::Res<engine::asset::Assets<status::def::StatusEffectDef>> defs;

    // Each active status's modifiers, repeated once per stack, in status order.
    std::vector<StatModifier> collect_active_modifiers(engine::ecs::Entity entity) const;
    // The entity's CombatStats (or the defaults) with its modifiers applied.
    CombatStats effective_combat_stats(engine::ecs::Entity entity) const;
    // The final amount of a damage (healing false) or healing: the source's outgoing and the target's
    // incoming modifiers; never below 0.
    std::int32_t modified_amount(bool healing, std::int32_t base, std::optional<engine::ecs::Entity> source,
                                 engine::ecs::Entity target) const;
};
ENGINE_SYSTEM_PARAM(ModifierManager, stats, statuses, defs)

} // namespace duskmere::gameplay::abilities::action_execution::modifier_manager
