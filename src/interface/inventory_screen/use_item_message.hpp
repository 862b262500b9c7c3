#pragma once
// The inventory's request to use one item; explore-mode item use carries it out on the player.
#include <string>

namespace duskmere::interface::inventory_screen {

struct UseItemFromInventory {
    std::string item_id;
};

} // namespace duskmere::interface::inventory_screen
