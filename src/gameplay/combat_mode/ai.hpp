#pragma once
// How an AI-driven actor behaves in combat.
#include <cstdint>

namespace duskmere::gameplay::combat_mode::ai {

enum class AIType : std::uint8_t { Aggressive, Defensive, Support, Guard, Coward };

} // namespace duskmere::gameplay::combat_mode::ai
