#pragma once
// How an AI-driven actor behaves in combat when no ability is worth casting.
#include "engine/reflect/declare.hpp"

#include <cstdint>

namespace duskmere::gameplay::combat_mode::ai {

enum class AIType : std::uint8_t { Aggressive, Defensive, Support, Guard, Coward };
DUSKMERE_REFLECT_DECLARE(AIType)

} // namespace duskmere::gameplay::combat_mode::ai
