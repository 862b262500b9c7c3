#pragma once
#include "engine/reflect/declare.hpp"

#include <cstdint>

namespace duskmere::actors::faction {

// The side an actor fights on.
enum class Faction : std::uint8_t { Ally = 0, Enemy = 1 };
DUSKMERE_REFLECT_ENUM(Faction, Ally, Enemy)

} // namespace duskmere::actors::faction
