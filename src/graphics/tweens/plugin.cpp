#include "src/graphics/tweens/plugin.hpp"

#include "engine/app/app.hpp"
#include "libs/tween/systems.hpp"
#include "src/graphics/lighting/tween_point_light_radius.hpp"
#include "src/graphics/tweens/tweens.hpp"

namespace duskmere::graphics::tweens {

void plugin(engine::app::App& app) {
    using engine::app::Update;
    using norrick_tween::systems::tick_tweens;
    app.add_systems(Update, &tick_tweens<TweenIntegerText>);
    app.add_systems(Update, &tick_tweens<NodeWidthPercentTween>);
    app.add_systems(Update, &tick_tweens<TweenTransformScale>);
    // Ticked here until the game has a lighting plugin of its own; the player's light breathes by it.
    app.add_systems(Update, &tick_tweens<lighting::TweenPointLightRadius>);
}

} // namespace duskmere::graphics::tweens
