#pragma once
#include <cstdint>

namespace duskmere::actors::faction {

// The side an actor fights on.
enum class Faction : std::uint8_t { Ally = 0, Enemy = 1 };

} // namespace duskmere::actors::faction
