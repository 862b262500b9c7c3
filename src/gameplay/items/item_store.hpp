#pragma once
// What an entity carries: stacks of items by id, coins, the weight it can carry, and the loot a
// creature drops when it dies.
#include "src/spawning/template_file.hpp"

#include <cstddef>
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

// Counts and coins stop at the largest u32 instead of wrapping round to a handful.
constexpr std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// Merges into the stack of the same id, or appends a new one (a count of 0 included).
void add_item_to_store(ItemStore& store, std::string_view item, std::uint32_t count);

// The units of `item` over all its stacks.
std::uint32_t count_in_store(const ItemStore& store, std::string_view item);

// Moves the whole stack at `index` into `destination`, merging with a stack of the same id there. An
// index at or past the end does nothing.
void transfer_stack(ItemStore& source, std::size_t index, ItemStore& destination);

// Moves every stack and all coins into `destination`; the source ends empty. Answers the coins the
// source gave up.
std::uint32_t transfer_all(ItemStore& source, ItemStore& destination);

// Takes up to `amount` units of `item` from the stacks in order, then drops every empty stack (also
// those that were empty before). Answers the units taken, fewer when the store held fewer.
std::uint32_t remove_item_from_store(std::vector<ItemStack>& stacks, std::string_view item,
                                     std::uint32_t amount);

struct CarryCapacity {
    float value = 0.0f;
};

struct LootTable {
    spawning::template_file::InventorySpec inventory;
};

} // namespace duskmere::gameplay::items::item_store
