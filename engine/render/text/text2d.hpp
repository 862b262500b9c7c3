#pragma once
// World-space text: a string drawn with a font at a size, coloured, optionally with a drop shadow,
// placed by its transform and anchor (the text box's anchor point sits on the transform).

#include <string>
#include <tuple>

#include "engine/asset/font.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/color.hpp"
#include "engine/render/math.hpp"
#include "engine/render/sprite_geometry.hpp"
#include "engine/render/text/font.hpp"
#include "engine/render/visibility.hpp"

namespace engine::render {

using engine::asset::Font;
using text::FontSmoothing;
using text::Justify;

struct TextFont {
    engine::asset::Handle<Font> font; // no font: nothing is drawn
    float font_size = 20.0f;          // pixels (world units for world text)
    FontSmoothing font_smoothing = FontSmoothing::AntiAliased;
    bool operator==(const TextFont&) const = default;
};

struct TextColor {
    Color color = Color::WHITE;
    bool operator==(const TextColor&) const = default;
};

// Where the text box sits on its transform; centred by default.
struct TextAnchor {
    Anchor anchor = Anchor::CENTER;
    bool operator==(const TextAnchor&) const = default;
};

struct TextLayoutSettings {
    Justify justify = Justify::Left;
    std::optional<float> max_width; // wrap beyond this many world units
    bool operator==(const TextLayoutSettings&) const = default;
};

// A copy of the text drawn behind it; offset x to the right, y downwards, in world units.
struct Text2dShadow {
    Color color = Color::BLACK;
    Vec2 offset{4.0f, 4.0f};
    bool operator==(const Text2dShadow&) const = default;
};

struct Text2d {
    std::string text;
    using required = std::tuple<TextFont, TextColor, TextAnchor, TextLayoutSettings, engine::ecs::Transform, Visibility>;
    Text2d() = default;
    Text2d(std::string t) : text(std::move(t)) {}
    Text2d(const char* t) : text(t) {}
    bool operator==(const Text2d&) const = default;
};

} // namespace engine::render
