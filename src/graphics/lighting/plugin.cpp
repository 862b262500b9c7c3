/*
 * Registers the Update system that advances point-light radius tweens; without it a flash would
 * keep its starting radius.
 */
#include "src/graphics/lighting/plugin.hpp"

#include "engine/app/app.hpp"
#include "libs/tween/systems.hpp"
#include "src/graphics/lighting/tween_point_light_radius.hpp"

namespace duskmere::graphics::lighting {

void plugin(engine::app::App& app) {
    app.add_systems(engine::app::Update, &norrick_tween::systems::tick_tweens<TweenPointLightRadius>);
}

} // namespace duskmere::graphics::lighting
