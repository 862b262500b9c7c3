#pragma once
// Skill selector sets: the target tiles of a chosen ability laid on the grid, one pickable marker
// per valid tile, a grey marker per tile that may not be picked, and a red mark over whatever
// stands on a valid tile when the ability aims at units.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/picking/events.hpp"
#include "engine/reflect/declare.hpp"
#include "engine/render/color.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/selectors/framework.hpp"

#include <vector>

namespace duskmere::gameplay::selectors::skill {

using engine::ecs::Entity;
using engine::math::IVec2;
using engine::render::Color;

// A valid-tile marker: the tile it stands for.
struct SkillSelector {
    IVec2 tile;
    bool operator==(const SkillSelector&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SkillSelector)

// The set entity: the valid tiles in request order and the tint of their markers.
struct SkillSelectorSet {
    std::vector<IVec2> tiles;
    Color color;
    bool operator==(const SkillSelectorSet&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SkillSelectorSet)

// A unit mark.
struct TargetReticle {
    bool operator==(const TargetReticle&) const = default;
};
DUSKMERE_REFLECT_DECLARE(TargetReticle)

// Asks for the skill selector set of `entity`; every list entry gives one marker.
struct SpawnSkillSelector {
    Entity entity;
    std::vector<IVec2> valid;
    std::vector<IVec2> invalid;
    Color color;
    bool mark_units = false;
    bool operator==(const SpawnSkillSelector&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnSkillSelector)

// The player picked a target tile.
struct SkillSelectorSelected {
    Entity source;
    Entity selector;
    IVec2 location;
    bool operator==(const SkillSelectorSelected&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SkillSelectorSelected)

inline constexpr float MARKER_Z = 150.0f;
inline constexpr float RETICLE_Z = 400.0f;
inline const Color INVALID_TILE_COLOR = Color::srgba(0.196f, 0.235f, 0.224f, 0.35f);
inline const Color RETICLE_COLOR = Color::srgba(1.0f, 0.0f, 0.0f, 1.0f);

// The colour a hovered set fades to: its colour in linear RGBA, every channel brightened, unclamped.
Color hover_color(const Color& set_color);

void spawn_skill_selector_set(engine::ecs::MessageReader<SpawnSkillSelector> requests,
                              engine::ecs::Commands commands,
                              engine::ecs::Res<assets::setup::AssetHandles> assets,
                              engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                              engine::ecs::Query<const norrick_gridcore::components::GridArea&> areas);

void on_mouse_over(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> event,
                   engine::ecs::Commands commands, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                   engine::ecs::Query<const SkillSelectorSet&> sets, SelectorQuery<SkillSelector> selectors);
void on_mouse_out(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> event,
                  engine::ecs::Commands commands, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                  engine::ecs::Query<const SkillSelectorSet&> sets, SelectorQuery<SkillSelector> selectors);
void on_select(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> event,
               engine::ecs::Commands commands, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
               engine::ecs::Query<const SelectorTarget&> targets,
               engine::ecs::Query<const SkillSelector&> selectors);

} // namespace duskmere::gameplay::selectors::skill
