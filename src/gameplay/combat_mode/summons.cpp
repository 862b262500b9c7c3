/*
 * Counts down a summon's remaining turns and takes it out of the fight when they run out. The tick
 * announces each expiry as a SummonExpired message and the exit acts on those messages, whoever
 * wrote them. SummonLifetime links the two: the tick lowers it, and the exit accepts only entities
 * that still carry it.
 */
#include "src/gameplay/combat_mode/summons.hpp"

#include <unordered_set>

#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/graphics/lighting/flash.hpp"
#include "src/graphics/vfx/vfx.hpp"
#include "src/spawning/templates.hpp"

namespace duskmere::gameplay::combat_mode::summons {

using namespace engine::ecs;
using spawning::templates::SummonLifetime;

void tick_summon_lifetimes(MessageReader<manager::TurnEnded> turns, Query<Mut<SummonLifetime>> lifetimes,
                           MessageWriter<SummonExpired> expired) {
    for (const manager::TurnEnded* turn : turns.read()) {
        auto lifetime = lifetimes.get(turn->entity);
        // Fighters without a lifetime end turns too; they are passed over.
        if (!lifetime)
            continue;
        // The count is unsigned, so zero is held at zero instead of wrapping. From 2 it drops to 1
        // and the summon stays; from 1 or 0 it expires.
        const std::uint32_t before = lifetime->get().turns;
        (*lifetime)->turns = before > 0 ? before - 1 : 0;
        if (before <= 1)
            expired.write(SummonExpired{turn->entity});
    }
}

void despawn_expired_summons(
    Commands commands, MessageReader<SummonExpired> expired,
    Query<const Transform&, const actors::faction::Faction*, With<SummonLifetime>> summons,
    ResMut<transition::CombatState> state) {
    // Removals through commands are deferred, so a second message in the same run would still
    // match the query and repeat the exit effects.
    std::unordered_set<Entity> handled;
    for (const SummonExpired* message : expired.read()) {
        if (!handled.insert(message->entity).second)
            continue;
        auto found = summons.get(message->entity);
        if (!found)
            continue;
        auto [transform, faction] = *found;
        commands.entity(message->entity)
            .remove<SummonLifetime, turn_order::Combatant, norrick_gridcore::components::GridArea>();
        // Out of the turn order at once as well, not only once the turn order reads the removal:
        // the end check of this frame counts it gone.
        if (state.get().holds_or_awaits_turn(message->entity))
            state->fighter_leaves(message->entity, actors::faction::is_enemy(faction));
        graphics::vfx::scale_out_tween(commands, message->entity, SUMMON_EXIT_OPACITY);
        graphics::lighting::spawn_light_flash(commands, transform.translation,
                                              3.0f * float(norrick_gridcore::TILE_SIZE.load()));
    }
}

} // namespace duskmere::gameplay::combat_mode::summons
