#include "src/gameplay/items/item_store.hpp"

#include <algorithm>

namespace duskmere::gameplay::items::item_store {

void add_item_to_store(ItemStore& store, std::string_view item, std::uint32_t count) {
    for (auto& stack : store.stacks)
        if (stack.item == item) {
            stack.count += count;
            return;
        }
    store.stacks.push_back(ItemStack{std::string(item), count});
}

} // namespace duskmere::gameplay::items::item_store

namespace duskmere::gameplay::items::item_store {

std::uint32_t remove_item_from_store(std::vector<ItemStack>& stacks, std::string_view item, std::uint32_t amount) {
    if (stacks.empty())
        return 0;
    std::uint32_t removed = 0;
    for (ItemStack& stack : stacks) {
        if (removed == amount)
            break;
        if (stack.item != item)
            continue;
        const std::uint32_t take = std::min(stack.count, amount - removed);
        stack.count -= take;
        removed += take;
    }
    std::erase_if(stacks, [](const ItemStack& s) { return s.count == 0; });
    return removed;
}

} // namespace duskmere::gameplay::items::item_store
