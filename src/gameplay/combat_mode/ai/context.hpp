#pragma once
// What the AI knows of the field when one combatant decides its next action: its own figures, every
// other combatant sorted into foes and friends, and the nearest foe. Built afresh for every decision.
#include "engine/asset/assets.hpp"
#include "engine/ecs/query.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/movement/path_manager.hpp"
#include "src/spawning/template_file.hpp"
#include "src/spawning/templates.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::gameplay::combat_mode::ai {

using engine::ecs::Entity;
using engine::math::IVec2;

// One combatant as the AI sees it.
struct AiTargetInfo {
    Entity entity;
    IVec2 position;
    std::int32_t health = 0;
    std::int32_t max_health = 0;
    bool operator==(const AiTargetInfo&) const = default;
};

struct AiDecisionContext {
    std::vector<AiTargetInfo> foes{};
    // The decider itself is among its friends.
    std::vector<AiTargetInfo> friends{};
    Entity caster;
    const gameplay::movement::path_manager::PathManager& paths;
    const assets::setup::AssetHandles& asset_handles;
    const engine::asset::Assets<abilities::ability_def::AbilityDef>& ability_defs;
    IVec2 caster_position{0, 0};
    std::optional<Entity> nearest_foe{};
    const abilities::components::AbilityInventory* abilities = nullptr;
    const abilities::components::AbilityCooldowns* cooldowns = nullptr;
    std::optional<IVec2> nearest_foe_position{};
    float nearest_foe_distance = 0.0f;
    // Width and height in tiles of the decider and of its nearest foe: a big creature is within reach
    // from any of its tiles, not only from its origin.
    IVec2 caster_size{1, 1};
    IVec2 nearest_foe_size{1, 1};
    std::int32_t grid_speed = 0;
    std::uint32_t action_points = 0;
    std::int32_t mana = 0;
    bool summon_limit_reached = false;
    spawning::template_file::BasicAiType basic_ai_type = spawning::template_file::BasicAiType::None;
    // Rooted or stunned: no move is planned, only what can be done where the decider stands.
    bool held = false;
    // The mover's reach maps of this decision: they depend only on the budget, so each is searched
    // once however many abilities and chases ask for it.
    gameplay::movement::path_manager::ReachCache reach{};
};

// The decider's own figures, from whichever query found it (the AI's, or the player's autopilot).
struct DeciderState {
    Entity entity;
    spawning::template_file::BasicAiType basic_ai_type = spawning::template_file::BasicAiType::None;
    std::int32_t grid_speed = 0;
    std::uint64_t action_points = 0;
    const abilities::components::AbilityInventory* abilities = nullptr;
    const entity_stats::combat_stats::ManaStat* mana = nullptr;
    const abilities::components::AbilityCooldowns* cooldowns = nullptr;
};

using CombatantQuery =
    engine::ecs::Query<Entity, const norrick_gridcore::components::GridArea&, const actors::faction::Faction&,
                       const entity_stats::combat_stats::HealthStat&,
                       engine::ecs::With<turn_order::Combatant>>;
using CasterSummonsQuery = engine::ecs::Query<const spawning::templates::CasterSummons&>;
using SummonLimitQuery = engine::ecs::Query<const spawning::templates::SummonLimit&>;

AiDecisionContext
build_decision_context(const DeciderState& decider, const CombatantQuery& combatants,
                       const CasterSummonsQuery& summons, const SummonLimitQuery& limits,
                       const gameplay::movement::path_manager::PathManager& paths,
                       const assets::setup::AssetHandles& asset_handles,
                       const engine::asset::Assets<abilities::ability_def::AbilityDef>& defs);

} // namespace duskmere::gameplay::combat_mode::ai
