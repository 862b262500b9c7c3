#pragma once
// Tween kind of the camera module: the zoom of an orthographic camera. The camera plugin ticks it.
#include "engine/render/camera.hpp"

namespace duskmere::system::camera {

struct TweenOrthoScale {
    using Target = engine::render::Projection;
    using Value = float;
    static Value read(const Target& projection) {
        const auto* ortho = projection.orthographic();
        return ortho ? ortho->scale : 1.0f;
    }
    static Value interpolate(Value a, Value b, float e) { return a * (1.0f - e) + b * e; }
    // Other projections have no zoom to set; the tween still runs to its end.
    static void write(Target& projection, Value v) {
        if (auto* ortho = projection.orthographic())
            ortho->scale = v;
    }
};

} // namespace duskmere::system::camera
