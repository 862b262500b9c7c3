/*
 * Adds, counts, moves and removes units in item stores. Both transfers hand their stacks to
 * add_item_to_store, so merging by id and the cap on counts work the same there as for a single
 * pickup. Adding stops at the first stack of the id, while counting and removing go on through
 * later ones, so an id split over several stacks is still counted and taken in full.
 */
#include "src/gameplay/items/item_store.hpp"

#include <algorithm>

namespace duskmere::gameplay::items::item_store {

void add_item_to_store(ItemStore& store, std::string_view item, std::uint32_t count) {
    for (auto& stack : store.stacks)
        if (stack.item == item) {
            stack.count = saturating_add(stack.count, count);
            return;
        }
    store.stacks.push_back(ItemStack{std::string(item), count});
}

std::uint32_t count_in_store(const ItemStore& store, std::string_view item) {
    std::uint32_t held = 0;
    for (const ItemStack& stack : store.stacks)
        if (stack.item == item)
            held = saturating_add(held, stack.count);
    return held;
}

void transfer_stack(ItemStore& source, std::size_t index, ItemStore& destination) {
    if (index >= source.stacks.size())
        return;
    // Moved out before the erase, which destroys the element at this index and shifts those behind
    // it.
    ItemStack stack = std::move(source.stacks[index]);
    source.stacks.erase(source.stacks.begin() + static_cast<std::ptrdiff_t>(index));
    add_item_to_store(destination, stack.item, stack.count);
}

std::uint32_t transfer_all(ItemStore& source, ItemStore& destination) {
    std::vector<ItemStack> stacks = std::move(source.stacks);
    source.stacks.clear();
    for (const ItemStack& stack : stacks)
        add_item_to_store(destination, stack.item, stack.count);
    const std::uint32_t coins = source.coins;
    destination.coins = saturating_add(destination.coins, coins);
    source.coins = 0;
    return coins;
}

} // namespace duskmere::gameplay::items::item_store

namespace duskmere::gameplay::items::item_store {

std::uint32_t remove_item_from_store(std::vector<ItemStack>& stacks, std::string_view item,
                                     std::uint32_t amount) {
    if (stacks.empty())
        return 0;
    std::uint32_t removed = 0;
    for (ItemStack& stack : stacks) {
        if (removed == amount)
            break;
        if (stack.item != item)
            continue;
        // For an amount of 5 and stacks of 3 and 4, this takes 3, then min(4, 2) = 2, leaving 0
        // and 2. Since removed stays at or below amount, the subtraction cannot wrap.
        const std::uint32_t take = std::min(stack.count, amount - removed);
        stack.count -= take;
        removed += take;
    }
    // Left until after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(stacks, [](const ItemStack& s) { return s.count == 0; });
    return removed;
}

} // namespace duskmere::gameplay::items::item_store
