/*
 * Turns an item definition and a stack size into a title, a description and label/value rows of
 * ready-made text, so whoever lays out the tooltip needs no knowledge of items.
 */
#include "src/interface/components/tools/item_tooltip.hpp"

#include "src/gameplay/items/item_def.hpp"

#include <fmt/format.h>

namespace duskmere::interface::components::tools::tooltip_manager {

TooltipContent build_item_tooltip_rows(const gameplay::items::item_def::ItemDef& def, std::uint32_t count,
                                       float total_weight) {
    TooltipContent content;
    content.title = def.name;
    content.description = def.description;
    content.rows.emplace_back("Kind", std::string(def.kind.label()));
    // The given total is printed to one decimal, so 2.34 shows as 2.3.
    content.rows.emplace_back("Weight", fmt::format("{:.1f}", total_weight));
    content.rows.emplace_back("Value", fmt::format("{} coins", def.value));
    // A count of 0 gets no row either.
    if (count > 1)
        content.rows.emplace_back("Count", fmt::format("\u00d7{}", count));
    return content;
}

} // namespace duskmere::interface::components::tools::tooltip_manager
