/*
 * Turns an inventory spec into concrete loot, rolling coins and then the drop entries one by one.
 */
#include "src/spawning/loot.hpp"

#include <algorithm>

namespace duskmere::spawning::template_file {

std::optional<LootDrop> roll_drop_entry(const InventoryEntry& entry, norrick_dice::RandomSource& source) {
    // A chance of 0.25 drops on a roll of 0.1 but not on exactly 0.25.
    const float r = norrick_dice::random_unit_float();
    // Written as "not greater" so that a NaN chance never drops.
    if (!(entry.chance > r)) return std::nullopt;
    // An amount that rolls below zero, say -2, becomes a count of 0.
    return LootDrop{entry.item, std::max(norrick_dice::roll(entry.amount, source), 0)};
}

RolledLoot roll_loot(const InventorySpec& inventory, norrick_dice::RandomSource& source) {
    RolledLoot out;
    if (inventory.coins) out.coins = std::max(norrick_dice::roll(*inventory.coins, source), 0);
    for (const auto& entry : inventory.drops)
        if (auto drop = roll_drop_entry(entry, source)) out.drops.push_back(std::move(*drop));
    return out;
}

} // namespace duskmere::spawning::template_file
