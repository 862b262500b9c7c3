/*
 * Gathers what one combatant needs to know before it decides. It splits the combatants into foes
 * and friends by faction, keeps track of the nearest foe in the same pass, then adds the decider's
 * own figures and whether its summon limit is reached. The result is a snapshot of positions and
 * health, but it borrows the larger data.
 */
#include "src/gameplay/combat_mode/ai/context.hpp"

#include "src/assets/setup.hpp"

#include <cmath>

namespace duskmere::gameplay::combat_mode::ai {

namespace {

// Widened to 64 bits before subtracting, so that coordinates far apart do not overflow. From (0,
// 0) to (3, 4) gives 5.
float straight_distance(IVec2 a, IVec2 b) {
    const float dx = static_cast<float>(std::int64_t(b.x) - a.x);
    const float dy = static_cast<float>(std::int64_t(b.y) - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// The context holds references to the paths, handles and definitions, and pointers to the
// decider's inventory and cooldowns, so it must not outlive them.
AiDecisionContext
build_decision_context(const DeciderState& decider, const CombatantQuery& combatants,
                       const CasterSummonsQuery& summons, const SummonLimitQuery& limits,
                       const gameplay::movement::path_manager::PathManager& paths,
                       const assets::setup::AssetHandles& asset_handles,
                       const engine::asset::Assets<abilities::ability_def::AbilityDef>& defs) {
    AiDecisionContext ctx{{}, {}, decider.entity, paths, asset_handles, defs};

    // Without a faction of its own the decider has neither foes nor friends.
    if (auto self = combatants.get(decider.entity)) {
        const auto& [entity, area, faction, health] = *self;
        ctx.caster_position = {area.x, area.y};
        ctx.caster_size = {area.width, area.height};
        const actors::faction::Faction own = faction;
        for (const auto& [other, other_area, other_faction, other_health] : combatants) {
            const IVec2 at{other_area.x, other_area.y};
            AiTargetInfo info{other, at, other_health.value.current, other_health.value.maximum};
            if (other_faction == own) {
                ctx.friends.push_back(info);
                continue;
            }
            ctx.foes.push_back(info);
            // Measured between origins, whatever the sizes; the gap between footprints is worked
            // out later, from the sizes stored here.
            const float d = straight_distance(ctx.caster_position, at);
            // Ties keep the first met.
            if (!ctx.nearest_foe || d < ctx.nearest_foe_distance) {
                ctx.nearest_foe = other;
                ctx.nearest_foe_position = at;
                ctx.nearest_foe_distance = d;
                ctx.nearest_foe_size = {other_area.width, other_area.height};
            }
        }
    }

    ctx.abilities = decider.abilities;
    ctx.cooldowns = decider.cooldowns;
    ctx.grid_speed = decider.grid_speed;
    // The low 32 bits: no turn grants more, and a wrapped count only makes the AI more modest.
    ctx.action_points = static_cast<std::uint32_t>(decider.action_points);
    // A decider without a mana stat counts as having none.
    ctx.mana = decider.mana ? decider.mana->value.current : 0;
    ctx.basic_ai_type = decider.basic_ai_type;
    // Without a limit component the flag stays false. With one, a missing summons list counts as
    // 0: a limit of 2 is reached at the second summon, a limit of 0 at once.
    if (auto limit = limits.get(decider.entity)) {
        std::int64_t count = 0;
        if (auto owned = summons.get(decider.entity))
            count = static_cast<std::int64_t>(owned->entities.size());
        ctx.summon_limit_reached = count >= limit->value;
    }
    return ctx;
}

} // namespace duskmere::gameplay::combat_mode::ai
