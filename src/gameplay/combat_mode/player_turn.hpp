#pragma once
// The player's turn: combat waits while the player carries AwaitingPlayerInput, and keeps the
// ability whose target markers the player asked for.

#include <optional>
#include <string>

#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::combat_mode::player_turn {

// On the player while it is its turn and no action has been chosen yet.
struct AwaitingPlayerInput {};
DUSKMERE_REFLECT(AwaitingPlayerInput)

// The ability whose target markers were last requested for the player; absent when none is picked.
struct SelectedAbility {
    std::string ability_id;
    // The item whose use casts the ability, when it was picked from the item list.
    std::optional<std::string> item_source;
    bool operator==(const SelectedAbility&) const = default;
};

} // namespace duskmere::gameplay::combat_mode::player_turn
