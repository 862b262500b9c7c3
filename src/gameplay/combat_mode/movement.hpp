#pragma once
// Combat movement: the tile a combatant is to walk to, and the message that a combatant's action
// (a move or any other) is finished.
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/combat_mode/actions.hpp"

namespace duskmere::gameplay::combat_mode::movement {

// The destination of a combat move given as a tile; stays on while the combatant walks.
struct CombatMovementTarget {
    engine::math::IVec2 tile;
    friend bool operator==(const CombatMovementTarget&, const CombatMovementTarget&) = default;
};
DUSKMERE_REFLECT_DECLARE(CombatMovementTarget)

struct CombatActionComplete {
    engine::ecs::Entity entity;
    actions::CombatActionType action_type = actions::CombatActionType::Wait;
};

} // namespace duskmere::gameplay::combat_mode::movement
