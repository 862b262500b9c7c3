#pragma once
// The in-game screen: the head-up display over the world while in `InGame` (a framed square, the
// health and mana bars, the hidden interact prompt panel and the shared tooltip), the combat-action
// bar, and the screens that open on top of the world.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"
#include "src/interface/components/tools/spawner.hpp"

namespace duskmere::interface::in_game_screen {

using components::tools::spawner::ComponentSpawner;

// OnEnter(InGame): the tooltip and the HUD, both gone again when `InGame` is left.
void spawn_in_game_screen(ComponentSpawner spawner);

// Spawns the top row (square and stat bars) and the interact prompt panel under the HUD root.
void in_game_hud_layout(engine::ecs::EntityCommands& root, ComponentSpawner& spawner);

// OnExit(InGame): a prompt of the level left behind names an element that is gone.
void reset_interact_prompt(
    engine::ecs::ResMut<components::tools::interact_prompt_manager::InteractPromptState> state);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::in_game_screen
