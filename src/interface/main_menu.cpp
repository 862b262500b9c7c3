/*
 * Builds the main menu on entering its state and turns button clicks into state changes or the end
 * of the program. The click observers take only commands; each queues a small cached system that
 * holds the state or message access the action needs. Starting a game first clears what the last
 * one left in the resources, then names the level to load.
 */
#include "src/interface/main_menu.hpp"

#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/interface/screen_layout.hpp"
#include "src/interface/sprite_parallax.hpp"
#include "src/spawning/progress.hpp"
#include "src/world/definitions.hpp"

namespace duskmere::interface::main_menu {

void spawn_main_menu(ComponentSpawner spawner) {
    // The exit tag removes the whole menu with its state, so each entry builds a new one and no
    // system has to clean up.
    const engine::ecs::Entity menu = screen_layout::spawn_centred_root(spawner)
                                         .insert(engine::app::DespawnOnExit<GameState>{GameState::MainMenu})
                                         .id();
    main_menu_layout(menu, spawner);
}

void main_menu_layout(engine::ecs::Entity root, ComponentSpawner& spawner) {
    using components::widgets::button::basic_button;
    namespace rich_text = components::widgets::rich_text;
    engine::ecs::ChildSpawner children(spawner.commands, root);

    rich_text::UiTextStyle title = rich_text::text_style("Duskmere");
    title.font_size = 42.0f;
    screen_layout::spawn_screen_title(std::move(title), children, spawner);

    const engine::ecs::Entity buttons = screen_layout::spawn_button_panel(4.0f, children, spawner);
    engine::ecs::ChildSpawner inside(spawner.commands, buttons);
    basic_button("Start Game", &start_game_action, inside, *spawner.assets);
    basic_button("Load Game", &start_game_action, inside, *spawner.assets);
    basic_button("Credits", &open_credits_action, inside, *spawner.assets);
    basic_button("Quit", &quit_game_action, inside, *spawner.assets);
}

void start_game_action(On<Pointer<Click>>, engine::ecs::Commands commands) {
    // A spawn point left from the last game's level exit must not place the player of a new one.
    commands.remove_resource<world::definitions::TargetSpawn>();
    // Nor may the last game's hero or its emptied chests.
    commands.insert_resource(spawning::progress::GameProgress{});
    // Queued commands run in order, so the level is named before go_to_game asks for the
    // transition.
    commands.insert_resource(world::definitions::NextLevel{std::string(FIRST_LEVEL)});
    commands.run_system_cached(&go_to_game);
}

void open_credits_action(On<Pointer<Click>>, engine::ecs::Commands commands) {
    commands.run_system_cached(&go_to_credits);
}

void quit_game_action(On<Pointer<Click>>, engine::ecs::Commands commands) {
    commands.run_system_cached(&quit_game);
}

void go_to_game(engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    // Only requests the state; the switch, and with it the menu's removal, comes when the engine
    // next applies state transitions.
    next->set(GameState::LevelTransition);
}

void go_to_credits(engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    next->set(GameState::Credits);
}

void quit_game(engine::ecs::MessageWriter<engine::app::AppExit> exit) {
    // By convention, exit code 0 reports success to the operating system.
    exit.write(engine::app::AppExit{0});
}

void plugin(engine::app::App& app) {
    app.add_systems(engine::app::OnEnter(GameState::MainMenu), &spawn_main_menu);
    app.add_plugins(sprite_parallax::SpriteParallaxPlugin{});
}

} // namespace duskmere::interface::main_menu
