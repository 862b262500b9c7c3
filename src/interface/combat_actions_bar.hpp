#pragma once
// The combat-action bar: six buttons that rise from the bottom edge while the game is in combat
// mode and write `SelectCombatActionEvent` when clicked.
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/components/tools/spawner.hpp"

#include <cstddef>

namespace duskmere::interface::combat_actions {

// On the bar's root; whether a bar exists is a query for it.
struct CombatActionsUi {
    bool operator==(const CombatActionsUi&) const = default;
};

// The tooltip text of a button ("Sorcery" for `Spells`).
const char* label(CombatAction action);
// The button's frame in the "combat_icons" atlas.
std::size_t icon_frame(CombatAction action);
// How long the button waits before it slides in, seconds.
float slide_in_delay(CombatAction action);

// Spawns one bar button under the parent with its panel, icon, hover and click observers and its
// slide-in tween; returns the button.
engine::ecs::Entity spawn_ui(CombatAction action, engine::ecs::ChildSpawner& parent,
                             const components::tools::spawner::AssetHandles& assets);

// Update: builds the bar when the mode turns to combat, removes it when it turns to explore.
void manage_combat_actions(engine::ecs::Res<gameplay::mode_manager::GameplayMode> mode,
                           components::tools::spawner::ComponentSpawner spawner,
                           engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<CombatActionsUi>> bars);

} // namespace duskmere::interface::combat_actions
