#pragma once
// The game's own tween kinds of the graphics module: a counting number label, a bar width in
// percent and a uniform 2D scale.
#include "engine/ecs/transform.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"

#include <string>
#include <string_view>

namespace duskmere::graphics::tweens {

inline float lerp(float a, float b, float e) {
    return a * (1.0f - e) + b * e;
}

// The text as a decimal number (sign, digits, fraction, exponent, or inf/infinity/nan in any
// case); 0 for anything else, spaces included.
float parse_number_text(std::string_view text);
// The nearest whole number, an exact half going to the even neighbour, without a decimal point.
std::string format_whole_number(float value);

// A label that counts towards a number in whole steps while the value moves smoothly.
struct TweenIntegerText {
    using Target = engine::ui::Text;
    using Value = float;
    static Value read(const Target& t) { return parse_number_text(t.text); }
    static Value interpolate(Value a, Value b, float e) { return lerp(a, b, e); }
    static void write(Target& t, Value v) { t.text = format_whole_number(v); }
};

// A node's width as a percentage of its container (stat bars).
struct NodeWidthPercentTween {
    using Target = engine::ui::Node;
    using Value = float;
    static Value read(const Target& n) {
        return n.width.kind == engine::ui::Val::Percent ? n.width.value : 0.0f;
    }
    static Value interpolate(Value a, Value b, float e) { return lerp(a, b, e); }
    static void write(Target& n, Value v) { n.width = engine::ui::Val::percent(v); }
};

// One number for the x and y scale of a transform; z is left alone (summons growing and shrinking).
struct TweenTransformScale {
    using Target = engine::ecs::Transform;
    using Value = float;
    static Value read(const Target& t) { return t.scale.x; }
    static Value interpolate(Value a, Value b, float e) { return lerp(a, b, e); }
    static void write(Target& t, Value v) {
        t.scale.x = v;
        t.scale.y = v;
    }
};

} // namespace duskmere::graphics::tweens
