#pragma once
// Tween kind of the lighting module: the radius of a 2D point light (light flashes, the player's
// light). The lighting plugin ticks it.
#include "engine/render/light.hpp"

namespace duskmere::graphics::lighting {

struct TweenPointLightRadius {
    using Target = engine::render::PointLight2d;
    using Value = float;
    static Value read(const Target& light) { return light.radius; }
    static Value interpolate(Value a, Value b, float e) { return a * (1.0f - e) + b * e; }
    static void write(Target& light, Value v) { light.radius = v; }
};

} // namespace duskmere::graphics::lighting
