#pragma once
// Combat mode's wiring: the combat system sets in their fixed order, the resources of a fight and the
// systems that take part in a combat turn.
#include "engine/app/app.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

#include <cstdint>

namespace duskmere::gameplay::combat_mode {

// Run one after another every frame of combat, and not at all in explore mode.
enum class CombatSet : std::uint8_t {
    TurnInitialization,
    TurnStart,
    TurnDecisions,
    AbilityInitiation,
    ActionExecution,
    AbilityExecution,
    AnimationTracking,
    TurnAdvancement,
};

// True while the fight has combatants waiting for their turn.
bool combat_has_queued_turns(engine::ecs::Res<transition::CombatState> state);

void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::combat_mode
