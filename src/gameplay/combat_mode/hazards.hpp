#pragma once
// Hazards at turn starts: a caster's hazards count down at its own turn starts, and every hazard
// under a combatant hurts it when its turn starts.

#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/gameplay/abilities/action_execution/damage_heal.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/spawning/templates.hpp"

namespace duskmere::gameplay::combat_mode::hazards {

using TurnStartedReader = engine::ecs::MessageReader<manager::TurnStarted>;

void tick_hazard_lifetimes_on_turn_start(
    TurnStartedReader turns, engine::ecs::Query<const spawning::templates::OwnedHazards&> owners,
    engine::ecs::Query<engine::ecs::Mut<spawning::templates::Hazard>> hazards,
    engine::ecs::Commands commands);

void apply_hazard_effects_on_turn_start(
    TurnStartedReader turns, engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
    engine::ecs::Query<const spawning::templates::Hazard&, const spawning::templates::HazardCaster&> hazards,
    abilities::action_execution::damage_heal::DamageHealHandler handler);

} // namespace duskmere::gameplay::combat_mode::hazards
