#include "src/graphics/debugging/plugin.hpp"

#include "engine/app/state.hpp"
#include "src/graphics/debugging/systems.hpp"
#include "src/system/state.hpp"

namespace duskmere::graphics::debugging {

void plugin(engine::app::App& app) {
    app.init_resource<NavDebug>();
    app.add_systems(engine::app::PostUpdate, &render_player_debug);
    app.add_systems(engine::app::PostUpdate, &configure_player_on_spawn);
    app.add_systems(engine::app::PostUpdate, &render_areas);
    app.add_systems(engine::app::PostUpdate, &set_health_percent);
    app.add_systems(engine::app::PostUpdate, &toggle_nav_debug);
    // The active level and the tracker's cells stay behind once play ends; only a level in play is drawn.
    app.add_systems(engine::app::PostUpdate,
                    engine::app::SystemConfigs(&render_nav_debug)
                        .run_if(engine::app::in_state(system::state::GameState::InGame)));
}

} // namespace duskmere::graphics::debugging
