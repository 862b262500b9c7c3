#pragma once
// Marks the root of the inventory screen while it is on display.
namespace duskmere::interface::inventory_screen {

struct InventoryScreen {};

} // namespace duskmere::interface::inventory_screen
