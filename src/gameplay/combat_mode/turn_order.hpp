#pragma once
// Taking part in combat: the marker of a combatant and its place in the turn order.
#include <cstdint>

namespace duskmere::gameplay::combat_mode::turn_order {

struct Combatant {};

struct TurnOrder {
    std::int32_t initiative = 0;
};

} // namespace duskmere::gameplay::combat_mode::turn_order
