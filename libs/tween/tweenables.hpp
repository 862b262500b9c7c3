#pragma once
// The tween kinds the library ships, for properties of the engine's own components: an entity's
// translation and scale, a sprite's tint, a text's colour and a UI image's tint.
#include "engine/ecs/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/text.hpp"
#include "libs/tween/colour.hpp"

namespace norrick_tween {

inline engine::math::Vec3 lerp_vec3(const engine::math::Vec3& a, const engine::math::Vec3& b, float e) {
    return {a.x * (1.0f - e) + b.x * e, a.y * (1.0f - e) + b.y * e, a.z * (1.0f - e) + b.z * e};
}

// All three axes of the translation; rotation and scale are left alone.
struct TweenTransformTranslation {
    using Target = engine::ecs::Transform;
    using Value = engine::math::Vec3;
    static Value read(const Target& t) { return t.translation; }
    static Value interpolate(const Value& a, const Value& b, float e) { return lerp_vec3(a, b, e); }
    static void write(Target& t, const Value& v) { t.translation = v; }
};

// All three axes of the scale; translation and rotation are left alone.
struct TweenTransformScale {
    using Target = engine::ecs::Transform;
    using Value = engine::math::Vec3;
    static Value read(const Target& t) { return t.scale; }
    static Value interpolate(const Value& a, const Value& b, float e) { return lerp_vec3(a, b, e); }
    static void write(Target& t, const Value& v) { t.scale = v; }
};

// The tint a sprite is drawn with.
struct TweenSpriteColour {
    using Target = engine::render::Sprite;
    using Value = engine::render::Color;
    static Value read(const Target& s) { return s.color; }
    static Value interpolate(const Value& a, const Value& b, float e) { return blend_srgb(a, b, e); }
    static void write(Target& s, const Value& v) { s.color = v; }
};

// The colour of a text.
struct TweenTextColour {
    using Target = engine::ui::TextColor;
    using Value = engine::render::Color;
    static Value read(const Target& c) { return c.color; }
    static Value interpolate(const Value& a, const Value& b, float e) { return blend_srgb(a, b, e); }
    static void write(Target& c, const Value& v) { c.color = v; }
};

// The tint of a UI image.
struct TweenImageNodeColour {
    using Target = engine::ui::ImageNode;
    using Value = engine::render::Color;
    static Value read(const Target& n) { return n.color; }
    static Value interpolate(const Value& a, const Value& b, float e) { return blend_srgb(a, b, e); }
    static void write(Target& n, const Value& v) { n.color = v; }
};

} // namespace norrick_tween
