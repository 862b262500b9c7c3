#pragma once
// What the ability grid lists for an actor: its skills or spells, or the abilities of its usable
// items, each with the small facts an icon shows and whether it can be used now. The combat bar's
// tint asks the same question of the same lists.
#include "engine/asset/assets.hpp"
#include "src/gameplay/abilities/ability_def.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities::components {
struct AbilityCooldowns;
}
namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStack;
}

namespace duskmere::interface::ability_grid {

using gameplay::abilities::ability_def::AbilityDef;
using gameplay::abilities::common::AbilityCategory;

struct AbilityGridEntry {
    std::string ability_id;
    AbilityDef def;
    std::optional<std::string> item_id; // the granting item, for item entries only
    std::uint32_t cooldown = 0;         // turns left, 0 when ready
    std::uint32_t count = 0;            // units of the item held; 0 for skills and spells
    bool castable = false;
};

// The actor's abilities of `category`, in inventory order. Unknown ids, definitions not loaded and
// abilities of another category are left out.
std::vector<AbilityGridEntry>
collect_ability_entries(std::span<const std::string> ability_ids, AbilityCategory category,
                        const assets::setup::AssetHandles& handles,
                        const engine::asset::Assets<AbilityDef>& abilities, std::uint64_t action_points,
                        std::int32_t mana,
                        const gameplay::abilities::components::AbilityCooldowns* cooldowns);

// One entry per usable item id of the store, at its first stack, counting all its stacks. Items
// without a loaded definition, items that are not usable and items whose ability is missing or no
// item action are left out.
std::vector<AbilityGridEntry> collect_item_entries(
    std::span<const gameplay::items::item_store::ItemStack> stacks,
    const assets::setup::AssetHandles& handles, const engine::asset::Assets<AbilityDef>& abilities,
    const engine::asset::Assets<gameplay::items::item_def::ItemDef>& items, std::uint64_t action_points,
    std::int32_t mana, const gameplay::abilities::components::AbilityCooldowns* cooldowns);

// Whether at least one entry of the matching collector above would be castable. They walk the same
// lists but copy nothing and stop at the first castable entry: the combat bar asks every frame.
bool any_castable_ability(std::span<const std::string> ability_ids, AbilityCategory category,
                          const assets::setup::AssetHandles& handles,
                          const engine::asset::Assets<AbilityDef>& abilities, std::uint64_t action_points,
                          std::int32_t mana,
                          const gameplay::abilities::components::AbilityCooldowns* cooldowns);
bool any_castable_item(std::span<const gameplay::items::item_store::ItemStack> stacks,
                       const assets::setup::AssetHandles& handles,
                       const engine::asset::Assets<AbilityDef>& abilities,
                       const engine::asset::Assets<gameplay::items::item_def::ItemDef>& items,
                       std::uint64_t action_points, std::int32_t mana,
                       const gameplay::abilities::components::AbilityCooldowns* cooldowns);

// The actor can pay the ability's action points and mana. Mana is compared signed and wide: a
// negative pool fails every cost above 0 and no cost wraps.
bool affordable(const AbilityDef& def, std::uint64_t action_points, std::int32_t mana);

} // namespace duskmere::interface::ability_grid
