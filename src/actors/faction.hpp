#pragma once
#include "engine/reflect/declare.hpp"

#include <cstdint>

namespace duskmere::actors::faction {

// The side an actor fights on.
enum class Faction : std::uint8_t { Ally = 0, Enemy = 1 };
DUSKMERE_REFLECT_ENUM(Faction, Ally, Enemy)

// An actor without a faction fights on no side.
constexpr bool is_enemy(const Faction* side) {
    return side && *side == Faction::Enemy;
}

} // namespace duskmere::actors::faction
