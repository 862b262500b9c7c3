#pragma once
// The ability chooser: for every ability the decider can pay for, the best placement of its targeting,
// scored by the expected effect of its complete phase; a target out of range turns the ability into
// a move towards a tile it could be cast from. One candidate is drawn, weighted.
#include "src/gameplay/abilities/action_execution/modifier_manager.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/ai/context.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskmere::gameplay::abilities::status::manager {
struct StatusManager;
}

namespace duskmere::gameplay::combat_mode::ai::targeting {

using abilities::action_execution::modifier_manager::ModifierManager;
using abilities::actions::AbilityAction;
using abilities::actions::DamageAction;
using abilities::targeting_managers::TargetingManager;
using actions::QueuedAction;
using entity_stats::combat_stats::CombatStats;
using norrick_gridcore::tracking::GridTracker;

struct AiCandidate {
    std::string ability_id;
    float weight = 0.0f;
    QueuedAction action;
};

// One combatant as an ability's effect is judged against it.
struct AiScoredTarget {
    Entity entity;
    CombatStats stats;
    IVec2 position;
    std::int32_t health = 0;
    std::int32_t max_health = 0;
    // The decider's damage against this target as a share of the unmodified amount.
    float damage_factor = 1.0f;
    bool is_friend = false;
};

// Expected damage of one hit, hit chance and criticals included; never negative unless the data
// holds NaN.
float expected_damage(const CombatStats& attacker, const CombatStats& defender, const DamageAction& action);

// The expected worth of an action list against these targets: damage to foes counts for, damage to
// friends against, healing counts up to what friends miss, statuses and summons a fixed amount.
float score_ability_effects(const CombatStats& caster, std::span<const AiScoredTarget> targets,
                            const std::vector<AbilityAction>& actions);

// Scores the members of `group` that stand on one of `tiles`.
float score_ability_on_targets(const CombatStats& caster, std::span<const AiScoredTarget> group,
                               const std::vector<AbilityAction>& actions, std::span<const IVec2> tiles);

// The loaded definition of an id, if there is one.
const abilities::ability_def::AbilityDef* find_ability_def(const AiDecisionContext& ctx, std::string_view id);

// The read-only services the chooser consults besides the context.
struct ChooserServices {
    const ModifierManager& modifiers;
    const TargetingManager& targeting;
    const GridTracker& tracker;
    // A stunned or silenced decider does not pick what validation would refuse.
    const abilities::status::manager::StatusManager* statuses = nullptr;
};

// Every candidate the decider's abilities yield, in inventory order.
std::vector<AiCandidate> collect_ai_candidates(AiDecisionContext& ctx, const ChooserServices& services);

// The index of the candidate a draw `u` in [0, 1] picks, proportionally to the weights; nothing when
// no candidate or no positive total weight.
std::optional<std::size_t> draw_candidate(std::span<const AiCandidate> candidates, float u);

// The action of a weighted random candidate, or nothing when no ability is worth it.
std::optional<QueuedAction> choose_ai_ability(AiDecisionContext& ctx, const ChooserServices& services);

} // namespace duskmere::gameplay::combat_mode::ai::targeting
