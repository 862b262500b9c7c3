#pragma once
// The rows of an item list (the inventory and both lists of the transfer screen): one row per stack
// of a store, plus the coins pseudo-row, and the category filter over them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/gameplay/items/renderable.hpp"

namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}

namespace duskmere::gameplay::items::item_list {

// The id of the row that shows a store's coins; no item may use it.
inline constexpr std::string_view COINS_ROW_ID = "__coins";
// The image the coins row shows.
inline constexpr std::string_view COINS_ICON = "coins";

// Category filter values, in tab order.
inline constexpr std::uint8_t FILTER_ALL = 0;
inline constexpr std::uint8_t CATEGORY_NONE = 0;
inline constexpr std::uint8_t CATEGORY_USABLE = 1;
inline constexpr std::uint8_t CATEGORY_MATERIAL = 2;
inline constexpr std::uint8_t CATEGORY_TRADE_GOOD = 3;

// One row, built from one stack. A missing definition shows the id as name, no icon and zeros.
struct ItemListRow {
    std::string id;
    std::string name;
    std::optional<Renderable> icon;
    std::uint32_t count = 0;
    float total_weight = 0.0f;
    std::uint32_t value = 0;
    bool usable_flag = false;
    std::uint8_t category = CATEGORY_NONE;
    friend bool operator==(const ItemListRow&, const ItemListRow&) = default;
};

// 1 usable, 2 material, 3 trade good; 0 for a definition that is not loaded (null).
std::uint8_t row_category(const item_def::ItemDef* def);

// The indices of the rows shown under `filter`: all for 0, else the rows of that category and the
// coins row, in row order.
std::vector<std::size_t> visible_rows(const std::vector<ItemListRow>& rows, std::uint8_t filter);

} // namespace duskmere::gameplay::items::item_list
