#pragma once
// The grid's tween kind: glides an entity's drawn position while its GridArea stays on whole cells.
#include "engine/math/vec.hpp"
#include "libs/gridcore/render.hpp"

namespace norrick_gridcore::render {

struct TweenGridOffset {
    using Target = GridRenderOffset;
    using Value = engine::math::Vec2; // (x, y) in pixels, as the offset holds them

    static Value read(const Target& offset) { return {offset.x, offset.y}; }
    static Value interpolate(const Value& start, const Value& end, float e) {
        return {start.x * (1.0f - e) + end.x * e, start.y * (1.0f - e) + end.y * e};
    }
    static void write(Target& offset, const Value& value) {
        offset.x = value.x;
        offset.y = value.y;
    }
};

} // namespace norrick_gridcore::render
