#pragma once
// The overlay of a defeated player: "You Died" over the darkened game, with "Revive" and "Quit".
// Neither button does anything yet; the overlay stays until the game leaves play.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/picking/events.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/interface/components/tools/spawner.hpp"

namespace duskmere::interface::death_screen {

using components::tools::spawner::ComponentSpawner;

// On the overlay's root.
struct DeathScreen {};

void show_death_screen(
    ComponentSpawner spawner,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<gameplay::combat_mode::combat_resolution::Defeated>>
        defeated,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<DeathScreen>> screens);
// The click action of both buttons.
void ignore_click(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> click,
                  engine::ecs::Commands commands);
void death_screen_layout(engine::ecs::Entity root, ComponentSpawner& spawner);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::death_screen
