#pragma once
// The tooltip content of an item stack: its name, its description markup and the rows Kind,
// Weight, Value and (for more than one unit) Count.
#include "src/interface/components/tools/tooltip_manager.hpp"

#include <cstdint>

namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}

namespace duskmere::interface::components::tools::tooltip_manager {

// `total_weight` is the caller's count × unit weight; the value row is per unit.
TooltipContent build_item_tooltip_rows(const gameplay::items::item_def::ItemDef& def, std::uint32_t count,
                                       float total_weight);

} // namespace duskmere::interface::components::tools::tooltip_manager
