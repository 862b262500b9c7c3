#pragma once
// The turn protocol of combat, as other modules see it.

#include "engine/ecs/core.hpp"

namespace duskmere::gameplay::combat_mode::manager {

// A combatant's turn starts; written by the combat manager, only in combat.
struct TurnStarted {
    engine::ecs::Entity entity;
};

// A combatant's turn has ended; written by the combat manager before the next `TurnStarted`.
struct TurnEnded {
    engine::ecs::Entity entity;
};

} // namespace duskmere::gameplay::combat_mode::manager
