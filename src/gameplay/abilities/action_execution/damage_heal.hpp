#pragma once
// Damage and healing of one target at a time: the attack roll (hit, critical hit, resistance), the
// status modifiers and the write of the target's health. Ability actions, status ticks and hazards
// all come through here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "engine/ecs/ecs.hpp"
#include "libs/dice/roll.hpp"
#include "src/gameplay/abilities/action_execution/modifier_manager.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace duskmere::gameplay::abilities::action_execution::damage_heal {

using actions::DamageAction;
using actions::DamageType;
using actions::HealAction;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::HealthStat;
using norrick_dice::RandomSource;

struct DamageRoll {
    std::int32_t amount = 0; // 0 or more
    bool hit = false;
    bool critical = false;
    friend bool operator==(const DamageRoll&, const DamageRoll&) = default;
};

// Draws, in this order: the hit (only when the action can miss), the critical hit (only when it can
// crit), then the dice.
DamageRoll resolve_damage_roll(const DamageAction& action, const CombatStats& attacker,
                               const CombatStats& defender, RandomSource& source);

struct DamageOutcome {
    engine::ecs::Entity target;
    std::int32_t amount = 0; // after modifiers, 0 or more
    DamageType damage_type = DamageType::Piercing;
    bool hit = false;
    bool critical = false;
    bool killed = false; // the target's health is 0 after the change
};

struct HealOutcome {
    engine::ecs::Entity target;
    std::int32_t amount = 0;   // after modifiers, 0 or more
    std::int32_t overflow = 0; // the part that did not fit under the maximum
};

// "Target {entity} has no HealthStat".
std::string missing_health_error(engine::ecs::Entity target);

struct DamageHealHandler {
    engine::ecs::Query<engine::ecs::Mut<HealthStat>> health;
    modifier_manager::ModifierManager modifiers;
    engine::ecs::Commands commands;

    // `attacker` is the caster's effective combat values, or the defaults when there is no caster.
    // A miss still passes 0 through the modifiers, so additive damage modifiers reach the target.
    std::expected<DamageOutcome, std::string> apply_damage(engine::ecs::Entity target,
                                                           std::optional<engine::ecs::Entity> source,
                                                           const CombatStats& attacker,
                                                           const DamageAction& action, RandomSource& random);
    std::expected<HealOutcome, std::string> heal_target(engine::ecs::Entity target,
                                                        std::optional<engine::ecs::Entity> caster,
                                                        const HealAction& action, RandomSource& random);
    // Queues the one-shot "dmg" animation over the target's current one.
    void play_damage_animation(engine::ecs::Entity target);
};
ENGINE_SYSTEM_PARAM(DamageHealHandler, health, modifiers, commands)

} // namespace duskmere::gameplay::abilities::action_execution::damage_heal
