#include "src/interface/death_screen.hpp"

#include "engine/app/state.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/node.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/system/state.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::death_screen {

using engine::render::Color;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::UiRect;
using engine::ui::Val;
using system::state::GameState;
using utils::ui::set_field;

namespace {
constexpr Color OVERLAY = Color::srgba(0.0f, 0.0f, 0.0f, 0.35f);
constexpr Color TITLE_COLOUR = Color::srgb(0.682f, 0.137f, 0.204f);
constexpr Color TITLE_SHADOW = Color::srgb(0.18f, 0.133f, 0.184f);
} // namespace

// Reviving has no design yet; the buttons are there so the screen reads as finished.
void ignore_click(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>, engine::ecs::Commands) {}

void show_death_screen(
    ComponentSpawner spawner,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<gameplay::combat_mode::combat_resolution::Defeated>>
        defeated,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<DeathScreen>> screens) {
    if (defeated.is_empty() || !screens.is_empty())
        return;
    utils::ui::NodeTemplate root{utils::ui::full_screen(),
                                 {set_field("flex_direction", FlexDirection::Column),
                                  set_field("justify_content", JustifyContent::Center),
                                  set_field("align_items", AlignItems::Center),
                                  set_field("row_gap", Val::px(16.0f))}};
    const engine::ecs::Entity screen =
        utils::ui::spawn_root_node(std::move(root), spawner.commands)
            .insert(DeathScreen{}, engine::app::DespawnOnExit<GameState>{GameState::InGame},
                    engine::ui::BackgroundColor{OVERLAY})
            .id();
    death_screen_layout(screen, spawner);
}

void death_screen_layout(engine::ecs::Entity root, ComponentSpawner& spawner) {
    namespace rich_text = components::widgets::rich_text;
    using components::widgets::button::basic_button;
    engine::ecs::ChildSpawner children(spawner.commands, root);

    rich_text::UiTextStyle title = rich_text::text_style("You Died");
    title.font_size = 52.0f;
    title.color = TITLE_COLOUR;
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
                "margin", UiRect::new_(Val::px(0.0f), Val::px(0.0f), Val::px(8.0f), Val::px(0.0f)))});
    const engine::ecs::Entity buttons =
        utils::ui::spawn_panel(std::move(panel), children, *spawner.assets).id();
    engine::ecs::ChildSpawner inside(spawner.commands, buttons);
    basic_button("Revive", &ignore_click, inside, *spawner.assets);
    basic_button("Quit", &ignore_click, inside, *spawner.assets);
}

void plugin(engine::app::App& app) {
    app.add_systems(
        engine::app::Update,
        engine::app::SystemConfigs(&show_death_screen).run_if(engine::app::in_state(GameState::InGame)));
}

} // namespace duskmere::interface::death_screen
