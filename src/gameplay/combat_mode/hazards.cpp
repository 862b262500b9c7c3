/*
 * Two systems read the same turn-start messages independently: one shortens the life of the
 * hazards owned by the combatant whose turn begins, the other hurts that combatant for each hazard
 * it stands on. The damage pass does not look at the remaining count, so whether an expiring
 * hazard still strikes depends on whether its despawn has been applied by then.
 */
#include "src/gameplay/combat_mode/hazards.hpp"

#include "libs/dice/roll.hpp"

#include <algorithm>
#include <vector>

namespace duskmere::gameplay::combat_mode::hazards {

using namespace engine::ecs;
using spawning::templates::Hazard;
using spawning::templates::HazardCaster;
using spawning::templates::OwnedHazards;

// Only the owner's turns count. A hazard with 3 remaining goes to 2, then 1, and is despawned at
// the owner's third turn start.
void tick_hazard_lifetimes_on_turn_start(TurnStartedReader turns, Query<const OwnedHazards&> owners,
                                         Query<Mut<Hazard>> hazards, Commands commands) {
    turns.for_each([&](const manager::TurnStarted& turn) {
        auto owned = owners.get(turn.entity);
        if (!owned)
            return;
        // A copy: the list belongs to the engine, which edits it when a despawn is applied.
        const std::vector<Entity> list = owned->entities;
        for (Entity hazard_entity : list) {
            auto hazard = hazards.get(hazard_entity);
            // A listed entity that no longer has a Hazard is passed over, and the rest of the list
            // still counts down.
            if (!hazard)
                continue;
            // The count is unsigned, so 0 is held at 0; subtracting from it would wrap to a huge
            // lifetime.
            const std::uint32_t before = hazard->get().remaining;
            (*hazard)->remaining = before > 0 ? before - 1 : 0;
            if (before <= 1)
                commands.entity(hazard_entity).try_despawn();
        }
    });
}

void apply_hazard_effects_on_turn_start(TurnStartedReader turns,
                                        Res<norrick_gridcore::tracking::GridTracker> tracker,
                                        Query<const Hazard&, const HazardCaster&> hazards,
                                        abilities::action_execution::damage_heal::DamageHealHandler handler) {
    turns.for_each([&](const manager::TurnStarted& turn) {
        const auto cells = tracker->cells_of(turn.entity);
        // A combatant the tracker has no cells for stands on nothing and takes no damage.
        if (cells.empty())
            return;
        // Each hazard strikes at most once, however many cells the combatant fills, but several
        // hazards under it each strike separately.
        for (auto [hazard, caster] : hazards) {
            const bool under =
                std::any_of(cells.begin(), cells.end(), [&](const norrick_gridcore::tracking::Cell& c) {
                    return c.x == hazard.tile.x && c.y == hazard.tile.y;
                });
            if (!under)
                continue;
            abilities::actions::DamageAction action;
            action.target = abilities::actions::ActionTarget::PrimaryTarget;
            action.amount = hazard.damage;
            action.damage_type = hazard.damage_type;
            action.hit_rules = {.can_miss = false, .can_crit = false, .base_accuracy = 100};
            // PLACEHOLDER marks a hazard with no caster: the damage then has no attacker and is
            // worked out from default stats.
            const bool has_caster = caster.caster != Entity::PLACEHOLDER;
            const auto attacker = has_caster ? handler.modifiers.effective_combat_stats(caster.caster)
                                             : entity_stats::combat_stats::CombatStats{};
            auto random = norrick_dice::fork_random_source();
            // A target without health, or any other refusal, is no concern of the hazard.
            (void)handler.apply_damage(turn.entity,
                                       has_caster ? std::optional<Entity>(caster.caster) : std::nullopt,
                                       attacker, action, random);
        }
    });
}

} // namespace duskmere::gameplay::combat_mode::hazards
