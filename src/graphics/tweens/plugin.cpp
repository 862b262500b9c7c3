/*
 * Registers one Update tick system for each of three tween kinds. Each kind needs its own
 * instance, so tweens of an unregistered kind stand still.
 */
#include "src/graphics/tweens/plugin.hpp"

#include "engine/app/app.hpp"
#include "libs/tween/systems.hpp"
#include "src/graphics/tweens/tweens.hpp"

namespace duskmere::graphics::tweens {

void plugin(engine::app::App& app) {
    using engine::app::Update;
    using norrick_tween::systems::tick_tweens;
    app.add_systems(Update, &tick_tweens<TweenIntegerText>);
    app.add_systems(Update, &tick_tweens<NodeWidthPercentTween>);
    app.add_systems(Update, &tick_tweens<TweenTransformScale>);
}

} // namespace duskmere::graphics::tweens
