#pragma once
// Taking part in combat: the marker of a combatant and its place in the turn order.
#include "engine/reflect/declare.hpp"

#include <cstdint>

namespace duskmere::gameplay::combat_mode::turn_order {

// An entity takes part in the running fight exactly while it has this.
struct Combatant {
    bool operator==(const Combatant&) const = default;
};
DUSKMERE_REFLECT_DECLARE(Combatant)

// Higher initiative acts earlier.
struct TurnOrder {
    std::int32_t initiative = 0;
    bool operator==(const TurnOrder&) const = default;
};
DUSKMERE_REFLECT_DECLARE(TurnOrder)

} // namespace duskmere::gameplay::combat_mode::turn_order
