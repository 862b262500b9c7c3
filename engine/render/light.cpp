/*
 * Computes how much of a point light reaches a given distance by adding a main falloff and an
 * optional core falloff, each taken over the distance divided by its own radius.
 */
#include "engine/render/light.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

float falloff_value(LightFalloff kind, float t) {
    if (!(t < 1.0f)) return 0.0f; // also NaN
    t = std::max(t, 0.0f);
    switch (kind) {
    case LightFalloff::Smooth: {
        const float u = 1.0f - t * t;
        return u * u;
    }
    case LightFalloff::Linear: return 1.0f - t;
    }
    return 0.0f;
}

float light_attenuation(const PointLight2d& light, float distance) {
    float v = 0.0f;
    if (light.radius > 0.0f) v += falloff_value(light.falloff, distance / light.radius);
    // With both radii positive, a boost of 0.5 gives 1.5 at the centre: the sum isn't capped.
    if (light.core.radius > 0.0f && light.core.boost != 0.0f)
        v += light.core.boost * falloff_value(light.core.falloff, distance / light.core.radius);
    return v;
}

} // namespace engine::render
