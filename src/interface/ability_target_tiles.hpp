#pragma once
// Where the player can aim a chosen ability: the one operation that sorts the tiles around the
// caster, records the choice and asks for the target markers. An item's ability is aimed only
// while the caster still holds a unit of the item.
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}
namespace duskmere::gameplay::abilities::targeting_managers {
struct TargetingManager;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStore;
}
namespace norrick_gridcore::tracking {
struct GridTracker;
}

namespace duskmere::interface::ability_target_tiles {

enum class TargetTilesOutcome : std::uint8_t {
    // `SelectedAbility` and the marker request are queued.
    Requested = 0,
    // The ability and the caster were found, but no tile is a valid target; nothing queued.
    NoValidTargets = 1,
    // No loaded definition has that id, or the caster occupies no tile; nothing queued.
    NotFound = 2,
    // The item whose use casts the ability has no unit left in the caster's store; nothing queued.
    NoItemLeft = 3,
};

// The markers' tint.
inline constexpr engine::render::Color TARGET_MARKER_COLOR =
    engine::render::Color::srgb(0.773f, 0.498f, 0.475f);

TargetTilesOutcome compute_ability_target_tiles(
    engine::ecs::Commands& commands,
    const gameplay::abilities::targeting_managers::TargetingManager& targeting,
    const norrick_gridcore::tracking::GridTracker& tracker, const assets::setup::AssetHandles& handles,
    const engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>& definitions,
    engine::ecs::Entity caster, std::string_view ability_id, std::optional<std::string_view> item_id,
    const gameplay::items::item_store::ItemStore* caster_items);

} // namespace duskmere::interface::ability_target_tiles
