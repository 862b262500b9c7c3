#pragma once
// The ability grid's pick: an ability, and the item whose use casts it when picked from the items.
#include <optional>
#include <string>

namespace duskmere::interface::ability_grid {

struct SelectAbilityEvent {
    std::string ability_id;
    std::optional<std::string> item_id;
};

} // namespace duskmere::interface::ability_grid
