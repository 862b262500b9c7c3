#pragma once
// Running casts that are already in flight: the action lists of their phases, their end, and the
// one-off run of an item's ability outside combat.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/ability_error.hpp"
#include "src/gameplay/abilities/action_execution/executors.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"

namespace duskmere::gameplay::abilities::managers {

using ability_error::AbilityError;
using engine::ecs::Entity;
using engine::math::IVec2;

struct PendingAbilityManager {
    engine::ecs::ResMut<components::PendingAbilities> pending;
    engine::ecs::ResMut<components::AbilityExecutionContext> context;
    engine::ecs::Res<engine::asset::Assets<ability_def::AbilityDef>> ability_assets;
    targeting_managers::TargetingManager targeting;
    action_execution::executors::ActionHandler action_handler;
    engine::ecs::Query<Entity, const components::CastingAbility&> casting;
    engine::ecs::Commands commands;

    // Fills the execution context with the cast's targets (the affected tiles from the locked
    // targets, or else from `shape` around the aim) and runs `actions` in order. A named unit that
    // has left the grid is no target, and a cast that names no tile as well covers no tiles. The
    // first failing action stops the list; what ran before it stays done.
    std::expected<void, AbilityError> execute_ability_action(std::string_view instance_id,
                                                             const targeting::EffectShape& shape,
                                                             std::span<const actions::AbilityAction> actions);
    // Ends a cast: takes `CastingAbility` (when it still names this cast) off its caster, deferred,
    // and drops the record. Unknown ids change nothing.
    void complete_pending_ability(std::string_view instance_id);
    // Runs the definition's complete phase at once with `entity` as caster and primary target,
    // through a record that exists only for this call: no costs, cooldown, animation or turn.
    std::expected<void, AbilityError> execute_immediate(const ability_def::AbilityDef& def, Entity entity);

    // What an action target names in the current context.
    std::vector<Entity> resolve_target_entities(actions::ActionTarget target) const;
    std::vector<IVec2> resolve_target_tiles(actions::ActionTarget target) const;

  private:
    std::optional<Entity> context_caster() const;
    // What an action target names that has health: what a blow, a heal or a status can land on.
    std::vector<Entity> resolve_targets_with_health(actions::ActionTarget target) const;
    std::optional<IVec2> first_cell(Entity entity) const;
    void gather_entities(std::span<const IVec2> tiles, std::vector<Entity>& out) const;
    std::expected<void, AbilityError> run_action(const actions::AbilityAction& action);
};
ENGINE_SYSTEM_PARAM(PendingAbilityManager, pending, context, ability_assets, targeting, action_handler,
                    casting, commands)

} // namespace duskmere::gameplay::abilities::managers
