#pragma once
// Tween kinds of the UI toolkit: a node's background colour (button and highlight feedback) and
// its bottom offset in pixels (combat bar buttons). The toolkit's plugin ticks them.
#include "engine/ui/background_color.hpp"
#include "engine/ui/node.hpp"
#include "libs/tween/colour.hpp"

namespace duskmere::interface::components::tools::tweens {

struct TweenBackgroundColour {
    using Target = engine::ui::BackgroundColor;
    using Value = engine::render::Color;
    static Value read(const Target& background) { return background.color; }
    static Value interpolate(const Value& a, const Value& b, float e) {
        return norrick_tween::blend_srgb(a, b, e);
    }
    static void write(Target& background, const Value& v) { background.color = v; }
};

struct TweenNodeBottom {
    using Target = engine::ui::Node;
    using Value = float;
    static Value read(const Target& node) {
        return node.bottom.kind == engine::ui::Val::Px ? node.bottom.value : 0.0f;
    }
    static Value interpolate(Value a, Value b, float e) { return a * (1.0f - e) + b * e; }
    static void write(Target& node, Value v) { node.bottom = engine::ui::Val::px(v); }
};

} // namespace duskmere::interface::components::tools::tweens
