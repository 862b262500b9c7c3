/*
 * Turns an actor's ability ids or item stacks into the entries the grid shows, and answers whether
 * one of them could be used. Two private walks decide what is listed and in which order; the
 * collectors and the yes/no questions only hand them different visitors, so both see the same
 * list. Collectors copy each definition into an entry and run to the end, while the questions keep
 * one flag and stop at the first hit. Usable means affordable, off cooldown and, for items, a
 * count above 0.
 */
#include "src/interface/ability_grid/entries.hpp"

#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"

#include <string_view>
#include <unordered_set>

namespace duskmere::interface::ability_grid {

namespace {

// An actor without the cooldown component has nothing cooling down, so a null pointer reads as 0,
// which is ready.
std::uint32_t cooldown_of(std::string_view id,
                          const gameplay::abilities::components::AbilityCooldowns* cooldowns) {
    return cooldowns ? cooldowns->get(id) : 0;
}

// Walks the abilities of `category` as the grid lists them, handing each to `visit` by reference;
// the walk stops when `visit` returns false.
template <typename Visit>
void walk_abilities(std::span<const std::string> ability_ids, AbilityCategory category,
                    const assets::setup::AssetHandles& handles,
                    const engine::asset::Assets<AbilityDef>& abilities, Visit&& visit) {
    if (ability_ids.empty() || handles.abilities.empty())
        return;
    for (const std::string& id : ability_ids) {
        const AbilityDef* def = assets::setup::loaded(handles.abilities, abilities, id);
        if (!def || def->category != category)
            continue;
        if (!visit(id, *def))
            return;
    }
}

// Walks the usable items of the store as the grid lists them: each item id once, at its first stack,
// with the units of all its stacks and the ability it grants.
template <typename Visit>
void walk_items(std::span<const gameplay::items::item_store::ItemStack> stacks,
                const assets::setup::AssetHandles& handles,
                const engine::asset::Assets<AbilityDef>& abilities,
                const engine::asset::Assets<gameplay::items::item_def::ItemDef>& items, Visit&& visit) {
    using gameplay::items::item_store::saturating_add;
    // The set holds views into the strings of `stacks`, so the stacks must stay unchanged while
    // the walk, its visitor included, is running.
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < stacks.size(); ++i) {
        const std::string& item_id = stacks[i].item;
        // An id is marked before its definition is checked, so an item that is left out is not
        // looked up again at its later stacks.
        if (!seen.insert(item_id).second)
            continue;
        std::uint32_t count = 0;
        // The sum can start at i because an earlier stack of this id would have been its first.
        // Stacks of herb 3, root 1, herb 2 give herb 5 at i = 0, and i = 2 is skipped. The
        // saturating add keeps a huge total from wrapping to a small one or to 0, which would read
        // as nothing held.
        for (std::size_t j = i; j < stacks.size(); ++j)
            if (stacks[j].item == item_id)
                count = saturating_add(count, stacks[j].count);

        const auto item_handle = handles.items.find(item_id);
        if (item_handle == handles.items.end())
            continue;
        const auto* item = items.get(item_handle->second.id());
        if (!item || !item->kind.usable())
            continue;
        const std::string& ability_id = item->kind.usable()->ability;
        const AbilityDef* def = assets::setup::loaded(handles.abilities, abilities, ability_id);
        if (!def || def->category != AbilityCategory::ItemAction)
            continue;
        if (!visit(ability_id, *def, item_id, count))
            return;
    }
}

} // namespace

// Both costs must be covered, and an exact match is enough: 2 action points and 10 mana pay for a
// cost of 2 and 10, while 9 mana does not.
bool affordable(const AbilityDef& def, std::uint64_t action_points, std::int32_t mana) {
    return action_points >= std::uint64_t{def.costs.action_points} &&
           std::int64_t{mana} >= std::int64_t{def.costs.mana};
}

std::vector<AbilityGridEntry>
collect_ability_entries(std::span<const std::string> ability_ids, AbilityCategory category,
                        const assets::setup::AssetHandles& handles,
                        const engine::asset::Assets<AbilityDef>& abilities, std::uint64_t action_points,
                        std::int32_t mana,
                        const gameplay::abilities::components::AbilityCooldowns* cooldowns) {
    std::vector<AbilityGridEntry> entries;
    walk_abilities(
        ability_ids, category, handles, abilities, [&](const std::string& id, const AbilityDef& def) {
            const std::uint32_t cooldown = cooldown_of(id, cooldowns);
            // The entry gets its own copy of the id and definition, since the walk only lends them
            // by reference. An ability that can't be used is still listed, with `castable` false.
            entries.push_back(AbilityGridEntry{id, def, std::nullopt, cooldown, 0,
                                               affordable(def, action_points, mana) && cooldown == 0});
            return true;
        });
    return entries;
}

bool any_castable_ability(std::span<const std::string> ability_ids, AbilityCategory category,
                          const assets::setup::AssetHandles& handles,
                          const engine::asset::Assets<AbilityDef>& abilities, std::uint64_t action_points,
                          std::int32_t mana,
                          const gameplay::abilities::components::AbilityCooldowns* cooldowns) {
    bool found = false;
    walk_abilities(ability_ids, category, handles, abilities,
                   [&](const std::string& id, const AbilityDef& def) {
                       // The flag is overwritten at each visit, but the walk ends once it turns
                       // true, so its last value is the answer; an empty list leaves it false.
                       found = affordable(def, action_points, mana) && cooldown_of(id, cooldowns) == 0;
                       return !found;
                   });
    return found;
}

std::vector<AbilityGridEntry> collect_item_entries(
    std::span<const gameplay::items::item_store::ItemStack> stacks,
    const assets::setup::AssetHandles& handles, const engine::asset::Assets<AbilityDef>& abilities,
    const engine::asset::Assets<gameplay::items::item_def::ItemDef>& items, std::uint64_t action_points,
    std::int32_t mana, const gameplay::abilities::components::AbilityCooldowns* cooldowns) {
    std::vector<AbilityGridEntry> entries;
    walk_items(stacks, handles, abilities, items,
               [&](const std::string& ability_id, const AbilityDef& def, const std::string& item_id,
                   std::uint32_t count) {
                   const std::uint32_t cooldown = cooldown_of(ability_id, cooldowns);
                   // Stacks that add up to 0 units still give an entry, but not a castable one.
                   // The cooldown is that of the granted ability, so two items granting the same
                   // ability are blocked together.
                   entries.push_back(
                       AbilityGridEntry{ability_id, def, item_id, cooldown, count,
                                        affordable(def, action_points, mana) && count != 0 && cooldown == 0});
                   return true;
               });
    return entries;
}

bool any_castable_item(std::span<const gameplay::items::item_store::ItemStack> stacks,
                       const assets::setup::AssetHandles& handles,
                       const engine::asset::Assets<AbilityDef>& abilities,
                       const engine::asset::Assets<gameplay::items::item_def::ItemDef>& items,
                       std::uint64_t action_points, std::int32_t mana,
                       const gameplay::abilities::components::AbilityCooldowns* cooldowns) {
    bool found = false;
    walk_items(
        stacks, handles, abilities, items,
        [&](const std::string& ability_id, const AbilityDef& def, const std::string&, std::uint32_t count) {
            // This condition must match `castable` in `collect_item_entries`; otherwise the bar's
            // tint and the opened grid would disagree about the same items.
            found =
                affordable(def, action_points, mana) && count != 0 && cooldown_of(ability_id, cooldowns) == 0;
            return !found;
        });
    return found;
}

} // namespace duskmere::interface::ability_grid
