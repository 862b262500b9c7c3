#include "src/gameplay/items/item_store.hpp"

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
