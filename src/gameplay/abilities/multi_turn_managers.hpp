#pragma once
// Judging casts in flight between turns: whether a cast waiting to resolve may still do so, and
// which charging or channelling casts their casters can no longer keep up.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"

namespace duskmere::gameplay::abilities::multi_turn_managers {

using engine::ecs::Entity;
using runtime::FailureReason;
using runtime::InterruptReason;

struct RevalidationManager {
    engine::ecs::ResMut<components::PendingAbilities> pending;
    // Kept for recomputing affected tiles, which is only announced so far.
    targeting_managers::TargetingManager targeting;

    // Casts waiting to resolve, in table order.
    std::vector<std::string> abilities_awaiting_resolution() const;
    // Those of them whose targets are to be checked or recomputed (not `LockedAtCast`).
    std::vector<std::string> abilities_to_revalidate() const;
    // Passes while the cast is in the table; none of the rules' checks is made.
    std::expected<void, FailureReason> revalidate_ability(std::string_view instance_id);
    void recompute_affected_tiles(std::string_view instance_id);
    // Applies the cast's `on_failure`: the three failing kinds fail the cast (no cost comes back),
    // retargeting and partial resolution are only announced.
    void handle_revalidation_failure(std::string_view instance_id, FailureReason reason);
};
ENGINE_SYSTEM_PARAM(RevalidationManager, pending, targeting)

struct InterruptionManager {
    engine::ecs::ResMut<components::PendingAbilities> pending;
    engine::ecs::Res<engine::asset::Assets<ability_def::AbilityDef>> ability_assets;
    engine::ecs::Query<Entity, engine::ecs::Has<status::components::Stunned>,
                       engine::ecs::Has<status::components::Silenced>>
        control_markers;

    // Each charging or channelling cast whose caster is stunned (tested first) or silenced, where
    // its rules let that interrupt it. Changes nothing.
    std::vector<std::pair<std::string, InterruptReason>> find_interrupted_abilities() const;
    // Marks the cast `Interrupted(reason)`; unknown ids change nothing.
    void interrupt_ability(std::string_view instance_id, InterruptReason reason);
};
ENGINE_SYSTEM_PARAM(InterruptionManager, pending, ability_assets, control_markers)

} // namespace duskmere::gameplay::abilities::multi_turn_managers
