#pragma once
// Summons in a fight: lifetimes counted down on the summon's own turn ends, and the exit of an
// expired summon (off the grid and out of the turn order at once, faded and despawned after).
#include "engine/ecs/core.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "src/actors/faction.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::spawning::templates {
struct SummonLifetime;
}

namespace duskmere::gameplay::combat_mode::summons {

struct SummonExpired {
    engine::ecs::Entity entity;
};

// The opacity an expiring summon fades from.
inline constexpr float SUMMON_EXIT_OPACITY = 0.85f;

void tick_summon_lifetimes(
    engine::ecs::MessageReader<manager::TurnEnded> turns,
    engine::ecs::Query<engine::ecs::Mut<spawning::templates::SummonLifetime>> lifetimes,
    engine::ecs::MessageWriter<SummonExpired> expired);

void despawn_expired_summons(
    engine::ecs::Commands commands, engine::ecs::MessageReader<SummonExpired> expired,
    engine::ecs::Query<const engine::ecs::Transform&, const actors::faction::Faction*,
                       engine::ecs::With<spawning::templates::SummonLifetime>>
        summons,
    engine::ecs::ResMut<transition::CombatState> state);

} // namespace duskmere::gameplay::combat_mode::summons
