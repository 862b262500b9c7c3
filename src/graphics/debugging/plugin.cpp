#include "src/graphics/debugging/plugin.hpp"

#include "src/graphics/debugging/systems.hpp"

namespace duskmere::graphics::debugging {

void plugin(engine::app::App& app) {
    app.init_resource<NavDebug>();
    app.add_systems(engine::app::PostUpdate, &render_player_debug);
    app.add_systems(engine::app::PostUpdate, &configure_player_on_spawn);
    app.add_systems(engine::app::PostUpdate, &render_areas);
    app.add_systems(engine::app::PostUpdate, &set_health_percent);
    app.add_systems(engine::app::PostUpdate, &toggle_nav_debug);
    app.add_systems(engine::app::PostUpdate, &render_nav_debug);
}

} // namespace duskmere::graphics::debugging
