#include "src/gameplay/combat_mode/movement.hpp"

#include "engine/reflect/engine_types.hpp"

namespace duskmere::gameplay::combat_mode::movement {

DUSKMERE_REFLECT_TUPLE_DEFINE(CombatMovementTarget, tile)

} // namespace duskmere::gameplay::combat_mode::movement
