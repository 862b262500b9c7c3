/*
 * Turns the stacks of a store into rows for display and leads a selected row back to an item that
 * can be used. Definitions are found in two steps: the handle map gives a handle for the id, then
 * the asset collection gives the definition, and either step may come up empty. A selection passes
 * from a position in the visible list to a row index, then to an id, whose definition is looked up
 * again before its ability is checked. The store is read and not changed.
 */
#include "src/gameplay/items/item_rows.hpp"

#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace duskmere::gameplay::items::item_list {

namespace {

// Null covers both an id without a handle and a handle whose definition is not loaded, so callers
// treat the two alike.
const item_def::ItemDef* loaded_def(std::string_view id, const assets::setup::AssetHandles& handles,
                                    const ItemDefs& defs) {
    if (handles.items.empty())
        return nullptr;
    const auto it = handles.items.find(std::string(id));
    if (it == handles.items.end())
        return nullptr;
    return defs.get(it->second.id());
}

} // namespace

std::vector<ItemListRow> build_item_rows(const item_store::ItemStore& store, bool with_coins,
                                         const assets::setup::AssetHandles& handles, const ItemDefs& defs) {
    std::vector<ItemListRow> rows;
    // One more than the stacks, so that adding the coins row does not reallocate.
    rows.reserve(store.stacks.size() + 1);
    for (const auto& stack : store.stacks) {
        const item_def::ItemDef* def = loaded_def(stack.item, handles, defs);
        ItemListRow row;
        row.id = stack.item;
        row.count = stack.count;
        row.category = row_category(def);
        if (def) {
            row.name = def->name;
            row.icon = def->icon;
            // The weight is that of the whole stack, the value that of one unit: 3 units of weight
            // 0.5 and value 10 give 1.5 and 10.
            row.total_weight = static_cast<float>(stack.count) * def->weight;
            row.value = def->value;
            row.usable_flag = def->kind.usable() != nullptr;
        } else {
            row.name = stack.item;
        }
        rows.push_back(std::move(row));
    }
    if (with_coins && store.coins > 0) {
        ItemListRow coins;
        coins.id = std::string(COINS_ROW_ID);
        coins.name = fmt::format("{} Coins", store.coins);
        coins.icon = Renderable{Renderable::Image{std::string(COINS_ICON)}};
        coins.count = store.coins;
        coins.total_weight = 0.0f;
        coins.value = store.coins;
        coins.usable_flag = false;
        coins.category = 0;
        rows.push_back(std::move(coins));
    }
    return rows;
}

float carried_weight(const item_store::ItemStore& store, const assets::setup::AssetHandles& handles,
                     const ItemDefs& defs) {
    float total = 0.0f;
    // Without handles no lookup could succeed, so the sum would stay 0 anyway.
    if (store.stacks.empty() || handles.items.empty())
        return total;
    for (const auto& stack : store.stacks)
        if (const auto* def = loaded_def(stack.item, handles, defs))
            total += static_cast<float>(stack.count) * def->weight;
    return total;
}

// With length 5 and current 3, a delta of 4 gives 7 and is held at 4; a delta of -5 gives -2 and
// is held at 0.
std::size_t clamp_list_selection(std::size_t length, std::size_t current, std::int32_t delta) {
    if (length == 0)
        return 0;
    // Widened so that neither a selection near the top of size_t nor a negative step wraps.
    const long double moved = static_cast<long double>(current) + static_cast<long double>(delta);
    if (moved <= 0)
        return 0;
    // The length is at least 1 here, so taking 1 from it cannot wrap.
    if (moved >= static_cast<long double>(length - 1))
        return length - 1;
    return static_cast<std::size_t>(moved);
}

std::optional<UseTarget> resolve_use_target(const std::vector<ItemListRow>& rows,
                                            const std::vector<std::size_t>& visible, std::size_t index,
                                            const assets::setup::AssetHandles& handles, const ItemDefs& items,
                                            const AbilityDefs& abilities) {
    // Both steps are bounds-checked, so a selection or index list left from a longer list finds no
    // target instead of reading past the end.
    if (index >= visible.size() || visible[index] >= rows.size())
        return std::nullopt;
    const ItemListRow& row = rows[visible[index]];
    if (!row.usable_flag || row.id == COINS_ROW_ID)
        return std::nullopt;
    const item_def::ItemDef* def = loaded_def(row.id, handles, items);
    if (!def)
        return std::nullopt;
    const auto* usable = def->kind.usable();
    if (!usable || handles.abilities.empty())
        return std::nullopt;
    const auto ability_handle = handles.abilities.find(usable->ability);
    if (ability_handle == handles.abilities.end())
        return std::nullopt;
    const auto* ability = abilities.get(ability_handle->second.id());
    if (!ability)
        return std::nullopt;
    if (!std::holds_alternative<abilities::targeting::RangeDef::SelfOnly>(ability->targeting.range.value))
        return std::nullopt;
    return UseTarget{row.name, row.id};
}

} // namespace duskmere::gameplay::items::item_list
