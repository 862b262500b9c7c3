#include "src/gameplay/combat_mode/turn_order.hpp"

namespace duskmere::gameplay::combat_mode::turn_order {

DUSKMERE_REFLECT_DEFINE(Combatant)
DUSKMERE_REFLECT_DEFINE(TurnOrder, initiative)

} // namespace duskmere::gameplay::combat_mode::turn_order
