#pragma once
// The player's turn: combat waits while the player carries AwaitingPlayerInput.

#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::combat_mode::player_turn {

// On the player while it is its turn and no action has been chosen yet.
struct AwaitingPlayerInput {};
DUSKMERE_REFLECT(AwaitingPlayerInput)

} // namespace duskmere::gameplay::combat_mode::player_turn
