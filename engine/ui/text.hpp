#pragma once
// Text in the UI. A text node is a node with `Text` (its own run, often empty); its `TextSpan`
// children, nested to any depth, follow it in depth-first order. Every run carries its own font,
// size, weight, colour and decorations; the layout breaks lines at word boundaries.
// Sizes of UI text are UI pixels.

#include "engine/asset/font.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text_layout.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace engine::ui {

// Font, size, smoothing and colour are the components world text uses too.
using render::TextColor;
using render::TextFont;
using render::text::FontSmoothing;

// The weight of a run. From 600 up it draws bold: the glyphs are thickened, as the game's fonts
// come in one cut.
struct FontWeight {
    std::uint16_t value = 400;
    bool operator==(const FontWeight&) const = default;
};

// The size a run is laid out with, UI pixels: not finite or negative gives 0, huge sizes are capped.
inline constexpr float MAX_FONT_SIZE = 1024.0f;
float clamp_font_size(float size);

struct TextLayout {
    Justify justify = Justify::Left;
    LineBreak linebreak = LineBreak::WordBoundary;
    bool operator==(const TextLayout&) const = default;
};

// Decorations of a run; the line colours default to the text colour.
struct Underline {
    bool operator==(const Underline&) const = default;
};
struct UnderlineColor {
    render::Color color = render::Color::WHITE;
    bool operator==(const UnderlineColor&) const = default;
};
struct Strikethrough {
    bool operator==(const Strikethrough&) const = default;
};
struct StrikethroughColor {
    render::Color color = render::Color::WHITE;
    bool operator==(const StrikethroughColor&) const = default;
};
// A copy of the run drawn behind it, `offset` UI pixels away.
struct TextShadow {
    math::Vec2 offset{1.0f, 1.0f};
    render::Color color = render::Color::srgba(0.0f, 0.0f, 0.0f, 0.75f);
    bool operator==(const TextShadow&) const = default;
};
// Fills the run's line boxes behind its glyphs.
struct TextBackgroundColor {
    render::Color color = render::Color::NONE;
    bool operator==(const TextBackgroundColor&) const = default;
};

// Where a text's runs and glyphs landed, relative to the node's content box, physical pixels.
// Written by the layout pass on the text node.
struct TextLayoutInfo {
    // A glyph's `section` and a rectangle's `section` index `spans`.
    using Glyph = LaidGlyph;
    using SpanRect = SectionRect;
    std::vector<ecs::Entity> spans; // the text node itself first, then its spans in order
    std::vector<Glyph> glyphs;
    std::vector<SpanRect> rects;    // one per run per line
    std::vector<TextLine> lines;
    math::Vec2 size{};
    bool operator==(const TextLayoutInfo&) const = default;
};

struct Text {
    std::string text;
    Text() = default;
    Text(std::string t) : text(std::move(t)) {}
    Text(const char* t) : text(t) {}
    using required = std::tuple<Node, TextFont, TextColor, TextLayout, TextLayoutInfo>;
    bool operator==(const Text&) const = default;
};

struct TextSpan {
    std::string text;
    TextSpan() = default;
    TextSpan(std::string t) : text(std::move(t)) {}
    TextSpan(const char* t) : text(t) {}
    using required = std::tuple<TextFont, TextColor>;
    bool operator==(const TextSpan&) const = default;
};

} // namespace engine::ui
