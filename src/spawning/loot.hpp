#pragma once
// Rolling a loot block: which drops happen and how many coins come with them. The amounts are drawn
// from the given source in a fixed order (coins first, then each dropping entry in file order); the
// chances are not, so only the amounts replay from a seed.
#include "libs/dice/roll.hpp"
#include "src/spawning/template_file.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::spawning::template_file {

struct LootDrop {
    std::string item;
    std::int32_t count = 0;
    bool operator==(const LootDrop&) const = default;
};

struct RolledLoot {
    std::vector<LootDrop> drops;
    std::int32_t coins = 0;
    bool operator==(const RolledLoot&) const = default;
};

// The chance is drawn from the thread's generator, the amount from `source`; a drop of 0 items is
// still a drop.
std::optional<LootDrop> roll_drop_entry(const InventoryEntry& entry, norrick_dice::RandomSource& source);
RolledLoot roll_loot(const InventorySpec& inventory, norrick_dice::RandomSource& source);

} // namespace duskmere::spawning::template_file
