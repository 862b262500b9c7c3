#pragma once
// The rows the item screens list, built afresh from a store whenever they are needed, and what the
// inventory's selection can use outside combat.
#include "engine/asset/assets.hpp"
#include "src/gameplay/items/item_list.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStore;
}

namespace duskmere::gameplay::items::item_list {

using ItemDefs = engine::asset::Assets<item_def::ItemDef>;
using AbilityDefs = engine::asset::Assets<abilities::ability_def::AbilityDef>;

// One row per stack in store order; with `with_coins` and coins above 0, a last "__coins" row.
std::vector<ItemListRow> build_item_rows(const item_store::ItemStore& store, bool with_coins,
                                         const assets::setup::AssetHandles& handles, const ItemDefs& defs);

// Count times unit weight over the stacks; a stack without a loaded definition weighs nothing.
float carried_weight(const item_store::ItemStore& store, const assets::setup::AssetHandles& handles,
                     const ItemDefs& defs);

// current + delta kept inside 0 .. length - 1; 0 for an empty list.
std::size_t clamp_list_selection(std::size_t length, std::size_t current, std::int32_t delta);

struct UseTarget {
    std::string name;
    std::string id;
    bool operator==(const UseTarget&) const = default;
};

// The item E uses at position `index` of `visible`: a loaded usable item whose loaded ability
// targets its user alone. Anything else, the coins row included, has none.
std::optional<UseTarget> resolve_use_target(const std::vector<ItemListRow>& rows,
                                            const std::vector<std::size_t>& visible, std::size_t index,
                                            const assets::setup::AssetHandles& handles, const ItemDefs& items,
                                            const AbilityDefs& abilities);

} // namespace duskmere::gameplay::items::item_list
