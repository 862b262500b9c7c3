#pragma once
// The developer overlays, drawn as lines over the world every frame, and the F1 health-bar test.
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/picking/events.hpp"
#include "engine/render/gizmos.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/tags.hpp"
#include "src/graphics/debugging/components.hpp"
#include "src/interface/components/tools/stat_bar_tweener.hpp"
#include "src/spawning/areas.hpp"

namespace duskmere::graphics::debugging {

using engine::render::Gizmos;
using norrick_gridcore::components::GridArea;

// F4 flips the navigation overlay.
void toggle_nav_debug(engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                      engine::ecs::ResMut<NavDebug> nav);

// While on: every level tile walkable or blocked, every tile the tracker indexes, and each
// player's grid tile beside a ring where its sprite actually is.
void render_nav_debug(engine::ecs::Res<NavDebug> nav, engine::ecs::ResMut<Gizmos> gizmos,
                      engine::ldtk::MapQuery map,
                      engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                      engine::ecs::Query<const GridArea&, const engine::ecs::Transform&,
                                         engine::ecs::With<actors::tags::Player>>
                          players);

// Every tile of every level area, coloured by what the area does.
void render_areas(engine::ecs::ResMut<Gizmos> gizmos,
                  engine::ecs::Query<const GridArea&, const spawning::areas::AreaEffect&> areas);

// The tiles within a path cost of 10 of each marked entity's tile.
void render_player_debug(
    engine::ecs::ResMut<Gizmos> gizmos, engine::ldtk::MapQuery map,
    engine::ecs::Query<const GridArea&, engine::ecs::With<ShouldRenderPlayerVisuals>> marked);

// Gives every new player the hover pair that marks it while the pointer rests on its sprite.
void configure_player_on_spawn(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Added<actors::tags::Player>> players);

void attach_player_debug(
    engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> over, engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players);
void detach_player_debug(
    engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> out, engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players);

// F1 sends the HUD's health bar to a random percentage; the health stat is left alone.
void set_health_percent(engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                        interface::components::tools::stat_bar_tweener::StatBarTweener bars);

} // namespace duskmere::graphics::debugging
