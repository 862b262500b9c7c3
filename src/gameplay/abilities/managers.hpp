#pragma once
// The operations of the cast pipeline on one caster: ability lookup, affordability and payment,
// cooldowns, and the creation of casts in flight.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace duskmere::gameplay::abilities::managers {

using ability_def::AbilityDef;
using cast_request::CastFailureReason;
using engine::ecs::Entity;
using AbilityDefs = engine::asset::Assets<AbilityDef>;

struct AbilityManager {
    engine::ecs::ResMut<components::PendingAbilities> pending;
    engine::ecs::Res<AbilityDefs> ability_assets;
    engine::ecs::Res<assets::setup::AssetHandles> assets;
    engine::ecs::Commands commands;
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>> action_points;
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ManaStat>> mana;
    engine::ecs::Query<engine::ecs::Mut<components::AbilityCooldowns>> cooldowns;

    // The loaded definition registered under the id, or null when the id is unknown or not loaded.
    const AbilityDef* find_ability(std::string_view ability_id) const;
    // Action points first, then mana (only when the points suffice). Missing stats count as 0. Mana
    // is compared in 64 bits, so a cost beyond the i32 range is never affordable.
    std::expected<void, CastFailureReason> check_costs(Entity caster,
                                                       const execution::AbilityCosts& costs) const;
    // Takes action points and mana when they still suffice; false (taking nothing) when they do
    // not or the caster keeps no action points at all.
    bool consume_costs(Entity caster, const execution::AbilityCosts& costs);
    bool is_on_cooldown(Entity caster, std::string_view ability_id) const;
    // Files a new cast in flight for the definition's execution kind and marks the caster with
    // `CastingAbility` (deferred). Charged and delayed casts that re-check their selected tile are
    // locked `RevalidateAtResolve`, all others `LockedAtCast`. Answers the new instance id.
    std::string create_pending_ability(const AbilityDef& def, Entity caster,
                                       runtime::LockedTargeting targeting, std::uint32_t current_turn);
    // 0 turns clears the entry. A caster without cooldowns gets them by a deferred insert.
    void start_cooldown(Entity caster, std::string ability_id, std::uint32_t turns);
};
ENGINE_SYSTEM_PARAM(AbilityManager, pending, ability_assets, assets, commands, action_points, mana, cooldowns)

} // namespace duskmere::gameplay::abilities::managers
