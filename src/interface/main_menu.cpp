#include "src/interface/main_menu.hpp"

#include "engine/ui/node.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/interface/sprite_parallax.hpp"
#include "src/utils/ui.hpp"
#include "src/world/definitions.hpp"

namespace duskmere::interface::main_menu {

using engine::render::Color;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::UiRect;
using engine::ui::Val;
using utils::ui::set_field;

namespace {
constexpr Color TITLE_SHADOW = Color::srgb(0.18f, 0.133f, 0.184f);
}

void spawn_main_menu(ComponentSpawner spawner) {
    utils::ui::NodeTemplate root{utils::ui::full_screen(),
                                 {set_field("flex_direction", FlexDirection::Column),
                                  set_field("justify_content", JustifyContent::Center),
                                  set_field("align_items", AlignItems::Center)}};
    const engine::ecs::Entity menu = utils::ui::spawn_root_node(std::move(root), spawner.commands)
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
    title.shadow_color = TITLE_SHADOW;
    title.shadow_offset = {-3.0f, 3.0f};
    rich_text::styled_text(std::move(title), children, *spawner.assets);

    utils::ui::PanelTemplate panel =
        utils::ui::panel_node()
            .with_content_overrides({set_field("padding", UiRect::all(Val::px(15.0f))),
                                     set_field("flex_direction", FlexDirection::Column),
                                     set_field("align_items", AlignItems::Stretch),
                                     set_field("row_gap", Val::px(4.0f))})
            .with_outer_overrides({set_field(
                "margin", UiRect::new_(Val::px(0.0f), Val::px(0.0f), Val::px(4.0f), Val::px(0.0f)))});
    const engine::ecs::Entity buttons =
        utils::ui::spawn_panel(std::move(panel), children, *spawner.assets).id();
    engine::ecs::ChildSpawner inside(spawner.commands, buttons);
    basic_button("Start Game", &start_game_action, inside, *spawner.assets);
    basic_button("Load Game", &start_game_action, inside, *spawner.assets);
    basic_button("Credits", &open_credits_action, inside, *spawner.assets);
    basic_button("Quit", &quit_game_action, inside, *spawner.assets);
}

void start_game_action(On<Pointer<Click>>, engine::ecs::Commands commands) {
    // A spawn point left from the last game's level exit must not place the player of a new one.
    commands.remove_resource<world::definitions::TargetSpawn>();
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
    next->set(GameState::LevelTransition);
}

void go_to_credits(engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    next->set(GameState::Credits);
}

void quit_game(engine::ecs::MessageWriter<engine::app::AppExit> exit) {
    exit.write(engine::app::AppExit{0});
}

void plugin(engine::app::App& app) {
    app.add_systems(engine::app::OnEnter(GameState::MainMenu), &spawn_main_menu);
    app.add_plugins(sprite_parallax::SpriteParallaxPlugin{});
}

} // namespace duskmere::interface::main_menu
