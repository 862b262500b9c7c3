/*
 * Turns an item's kind into its category number and picks out the row indices a filter lets
 * through.
 */
#include "src/gameplay/items/item_list.hpp"

#include "src/gameplay/items/item_def.hpp"

namespace duskmere::gameplay::items::item_list {

std::uint8_t row_category(const item_def::ItemDef* def) {
    if (!def)
        return CATEGORY_NONE;
    // Relies on the variant's order matching the category numbers: Material has index 1, so 1 + 1
    // gives CATEGORY_MATERIAL, 2.
    return static_cast<std::uint8_t>(CATEGORY_USABLE + def->kind.value.index());
}

std::vector<std::size_t> visible_rows(const std::vector<ItemListRow>& rows, std::uint8_t filter) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (filter == FILTER_ALL || rows[i].category == filter || rows[i].id == COINS_ROW_ID)
            out.push_back(i);
    return out;
}

} // namespace duskmere::gameplay::items::item_list
