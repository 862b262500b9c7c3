#pragma once
// The inventory screen: the player's items, their filter and selection, and the use of a usable
// item with E.
#include <string>

namespace duskmere::interface::inventory_screen {

// Asks to use one unit of an item of the player's store; explore-mode item use carries it out.
struct UseItemFromInventory {
    std::string item_id;
};

} // namespace duskmere::interface::inventory_screen
