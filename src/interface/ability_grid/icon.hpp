#pragma once
// One icon of the ability grid: frame, picture, a small number in the corner, a tooltip on hover,
// and, when the entry can be used, a click that picks it.
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/tools/spawner.hpp"

#include <cstddef>
#include <string>

namespace duskmere::interface::ability_grid {

struct AbilityGridEntry;

inline constexpr engine::render::Color COOLDOWN_RED = engine::render::Color::srgb(0.91f, 0.231f, 0.231f);
inline constexpr engine::render::Color COUNT_GOLD = engine::render::Color::srgb(0.976f, 0.761f, 0.169f);
inline constexpr engine::render::Color MANA_BLUE = engine::render::Color::srgb(0.302f, 0.396f, 0.706f);
inline constexpr engine::render::Color USABLE_TINT =
    engine::render::Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr engine::render::Color UNUSABLE_TINT =
    engine::render::Color::srgba(0.45f, 0.45f, 0.45f, 0.85f);

// Every node of the grid: text and images take its opacity, backgrounds keep their own alpha.
inline constexpr graphics::opacity::OpacityFilter GRID_FILTER{true, false, false, true};

struct IconLabel {
    std::string text;
    engine::render::Color color;
    bool operator==(const IconLabel&) const = default;
};

// The corner number: cooldown turns (red), else the item count ("×5", gold), else the mana cost
// (blue), else the action-point cost (white).
IconLabel icon_label(const AbilityGridEntry& entry);
// Name, then the costs ("2 AP, 10 MP"), then the cooldown or "Can't cast right now" when unusable.
std::string icon_tooltip(const AbilityGridEntry& entry);

// Spawns the icon under the row; `index` counts icons over the whole grid and staggers their
// pop-in. `fallback_frame` is the "combat_icons" cell shown when the ability has no picture.
engine::ecs::Entity spawn_ability_icon(engine::ecs::ChildSpawner& row,
                                       components::tools::spawner::ComponentSpawner& spawner,
                                       const AbilityGridEntry& entry, std::size_t fallback_frame,
                                       std::size_t index);

} // namespace duskmere::interface::ability_grid
