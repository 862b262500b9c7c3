#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::gameplay::combat_mode::transition {

DUSKMERE_REFLECT_ENUM_DEFINE(CombatResult, Player, Enemy, Draw)

} // namespace duskmere::gameplay::combat_mode::transition
