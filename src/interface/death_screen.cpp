/*
 * Lays an overlay over the running game once a defeated player exists. show_death_screen checks
 * for this on every update during play and recognises an overlay that is already up by the
 * DeathScreen marker on its root. death_screen_layout then fills the new root with the title and a
 * panel of buttons.
 */
#include "src/interface/death_screen.hpp"

#include "engine/app/state.hpp"
#include "engine/ui/background_color.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/interface/screen_layout.hpp"
#include "src/system/state.hpp"

namespace duskmere::interface::death_screen {

using engine::render::Color;
using system::state::GameState;

namespace {
// Black at alpha 0.35, so about 65 percent of the game behind still shows through.
constexpr Color OVERLAY = Color::srgba(0.0f, 0.0f, 0.0f, 0.35f);
constexpr Color TITLE_COLOUR = Color::srgb(0.682f, 0.137f, 0.204f);
} // namespace

// Reviving has no design yet; the buttons are there so the screen reads as finished.
void ignore_click(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>, engine::ecs::Commands) {}

void show_death_screen(
    ComponentSpawner spawner,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<gameplay::combat_mode::combat_resolution::Defeated>>
        defeated,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<DeathScreen>> screens) {
    // The second test is what keeps the overlay single: the player stays defeated from one update
    // to the next, and each update would otherwise add another root.
    if (defeated.is_empty() || !screens.is_empty())
        return;
    const engine::ecs::Entity screen =
        screen_layout::spawn_centred_root(spawner, 16.0f)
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
    screen_layout::spawn_screen_title(std::move(title), children, spawner);

    // The buttons go under the panel entity and not under the root, so the title and the panel are
    // the root's two direct entries.
    const engine::ecs::Entity buttons = screen_layout::spawn_button_panel(8.0f, children, spawner);
    engine::ecs::ChildSpawner inside(spawner.commands, buttons);
    basic_button("Revive", &ignore_click, inside, *spawner.assets);
    basic_button("Quit", &ignore_click, inside, *spawner.assets);
}

// The condition has to name the same state as the root's DespawnOnExit. An overlay spawned outside
// InGame would have missed that exit and would stay on screen until a later one.
void plugin(engine::app::App& app) {
    app.add_systems(
        engine::app::Update,
        engine::app::SystemConfigs(&show_death_screen).run_if(engine::app::in_state(GameState::InGame)));
}

} // namespace duskmere::interface::death_screen
