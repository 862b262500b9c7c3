#pragma once
// The main menu: the game's title and four buttons over the parallax background. Buttons act by
// queuing small cached one-shot systems.
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/picking/events.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/system/state.hpp"

#include <string_view>

namespace duskmere::interface::main_menu {

using components::tools::spawner::ComponentSpawner;
using engine::ecs::On;
using engine::picking::Click;
using engine::picking::Pointer;
using system::state::GameState;

// Where every new game begins.
inline constexpr std::string_view FIRST_LEVEL = "the_academy_of_tests_entrance";

void spawn_main_menu(ComponentSpawner spawner);
void main_menu_layout(engine::ecs::Entity root, ComponentSpawner& spawner);

// "Start Game" and "Load Game" (there are no saves yet): a new game on the first level.
void start_game_action(On<Pointer<Click>> click, engine::ecs::Commands commands);
void open_credits_action(On<Pointer<Click>> click, engine::ecs::Commands commands);
void quit_game_action(On<Pointer<Click>> click, engine::ecs::Commands commands);

void go_to_game(engine::ecs::ResMut<engine::app::NextState<GameState>> next);
void go_to_credits(engine::ecs::ResMut<engine::app::NextState<GameState>> next);
// Ends the program the way closing its window does.
void quit_game(engine::ecs::MessageWriter<engine::app::AppExit> exit);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::main_menu
