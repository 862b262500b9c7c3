#pragma once
// What an entity carries: stacks of items by id, coins, the weight it can carry, and the loot a
// creature drops when it dies.
#include "src/spawning/template_file.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskmere::gameplay::items::item_store {

struct ItemStack {
    std::string item;
    std::uint32_t count = 0;
    bool operator==(const ItemStack&) const = default;
};

struct ItemStore {
    std::vector<ItemStack> stacks;
    std::uint32_t coins = 0;
};

// Merges into the stack of the same id, or appends a new one (a count of 0 included).
void add_item_to_store(ItemStore& store, std::string_view item, std::uint32_t count);

// Takes up to `amount` units of `item` from the stacks in order, then drops every empty stack (also
// those that were empty before). Answers the units taken, fewer when the store held fewer.
std::uint32_t remove_item_from_store(std::vector<ItemStack>& stacks, std::string_view item, std::uint32_t amount);

struct CarryCapacity {
    float value = 0.0f;
};

struct LootTable {
    spawning::template_file::InventorySpec inventory;
};

} // namespace duskmere::gameplay::items::item_store
