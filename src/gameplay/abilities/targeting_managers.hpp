#pragma once
// The targeting questions of the ability pipeline, asked through one read-only parameter, and the
// one grid geometry every caller shares: tile tests, effect-shape expansion, the grid line and the
// valid and invalid target tiles of an ability around its caster.
#include "engine/asset/assets.hpp"
#include "engine/ecs/system.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/targeting/targeting_def.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace duskmere::gameplay::abilities::targeting_managers {

using engine::ecs::Entity;
using engine::math::IVec2;
using norrick_gridcore::tracking::GridTracker;

// Read access to the loaded ability definitions; no pattern name is resolved anywhere yet.
struct PatternResolver {
    engine::ecs::Res<engine::asset::Assets<ability_def::AbilityDef>> ability_defs;
};
ENGINE_SYSTEM_PARAM(PatternResolver, ability_defs)

struct TargetingManager {
    actors::tags::Tags tags;
    engine::ecs::Query<const actors::faction::Faction&> factions;
    PatternResolver pattern_resolver;
};
ENGINE_SYSTEM_PARAM(TargetingManager, tags, factions, pattern_resolver)

// Tiles around a caster sorted for a selector: those that may be picked and those shown as not
// pickable. Tiles in neither list are out of range.
struct TargetTiles {
    std::vector<IVec2> valid;
    std::vector<IVec2> invalid;
    bool operator==(const TargetTiles&) const = default;
};

// Data may ask for any size; nothing on a level is further away than this, and larger loops would
// only stall the frame.
inline constexpr std::uint32_t MAX_SHAPE_EXTENT = 64;

// An `Object` that is not a `UiTile` blocks the tile; markers and anything else never do.
bool is_tile_occupied(const TargetingManager& targeting, const GridTracker& tracker, std::int32_t x,
                      std::int32_t y);
// Not occupied and nothing at all recorded there.
bool is_tile_empty(const TargetingManager& targeting, const GridTracker& tracker, std::int32_t x,
                   std::int32_t y);

// The tiles of a Bresenham line, both ends included.
std::vector<IVec2> grid_line(IVec2 from, IVec2 to);

// The tiles an effect covers around `aim`, in the shape's own order. Only the signs of `direction`
// matter, and only to the line, cone and path; line and path stop at blocking tiles.
std::vector<IVec2> effect_shape_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                      const targeting::EffectShape& shape, IVec2 aim, IVec2 direction);

// The tiles a cast covers, from its caster's tile and its aim (either may be missing): a line, cone or
// path runs from the caster towards the aim, any other shape is centred on the aim. Without an aim the
// caster's tile is aimed at; aimed at its own tile, or without a caster tile, it faces +x.
std::vector<IVec2> cast_effect_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                     const targeting::EffectShape& shape, std::optional<IVec2> caster_tile,
                                     std::optional<IVec2> aim);

// Every tile in the ability's range around `caster_tile`, sorted into valid and invalid by the
// sight, tile and faction rules of `def`.
TargetTiles collect_valid_target_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                       Entity caster, IVec2 caster_tile, const targeting::TargetingDef& def);

} // namespace duskmere::gameplay::abilities::targeting_managers
