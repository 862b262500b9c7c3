#pragma once
// Texts of the UI: styled text (one run in one style) and rich text (bracket markup whose runs
// differ in weight, colour, size, decoration and links). Both are described by one style record.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/color.hpp"
#include "libs/bbcode/parser.hpp"

#include <fmt/format.h>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::widgets::rich_text {

using assets::setup::AssetHandles;
using engine::ecs::ChildSpawner;
using engine::ecs::Entity;
using engine::render::Color;

// The house text colour, a warm light beige.
inline constexpr Color DEFAULT_TEXT_COLOR = Color::srgb(0.859f, 0.788f, 0.706f);

// The look of one run of text: everything of `StyledText` but its content and id.
struct RunStyle {
    std::string font = "default";
    engine::math::Vec2 shadow_offset{0.5f, 0.5f};
    Color color = DEFAULT_TEXT_COLOR;
    std::optional<Color> shadow_color;
    std::optional<Color> background_color;
    float font_size = 8.0f;
    bool bold = false;
    bool italic = false; // carried to nested runs; nothing draws it
    bool underline = false;
    bool strikethrough = false;
    bool operator==(const RunStyle&) const = default;
};

struct StyledText {
    std::string text;
    std::string font = "default"; // key in the font map of AssetHandles
    engine::math::Vec2 shadow_offset{0.5f, 0.5f};
    Color color = DEFAULT_TEXT_COLOR;
    std::optional<Color> shadow_color; // no shadow without one
    std::optional<Color> background_color;
    float font_size = 8.0f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<std::string> element_id;

    RunStyle run_style() const;
    bool operator==(const StyledText&) const = default;
};

// The record the screens describe their texts with.
using UiTextStyle = StyledText;

// A `StyledText` of the given text with the house defaults.
StyledText text_style(std::string_view text);
template <class T>
requires(!std::convertible_to<const T&, std::string_view> && fmt::is_formattable<T>::value) StyledText
    text_style(const T& value) {
    return text_style(std::string_view(fmt::format("{}", value)));
}

struct RichText {
    std::vector<norrick_bbcode::BbcodeNode> nodes;
    std::string font = "default";
    engine::math::Vec2 shadow_offset{0.5f, 0.5f};
    Color color = DEFAULT_TEXT_COLOR;
    std::optional<Color> shadow_color;
    std::optional<Color> background_color;
    float font_size = 8.0f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    std::optional<std::string> element_id;

    RunStyle run_style() const;
};

// Written when a link span (or the web-link widget) is clicked.
struct RichTextClicked {
    std::string tag;   // the markup tag that made the link: "url"
    std::string value; // the link target as written
    bool operator==(const RichTextClicked&) const = default;
};

// The markup configuration of every rich text in the game.
norrick_bbcode::BbcodeConfig rich_text_config();

// Parses markup; markup the parser rejects (too long, nested too deep) is logged and shown as
// "[[invalid text]]".
RichText parse_rich_text(std::string_view text);
template <class T>
requires(!std::convertible_to<const T&, std::string_view> && fmt::is_formattable<T>::value) RichText
    parse_rich_text(const T& value) {
    return parse_rich_text(std::string_view(fmt::format("{}", value)));
}

// A text node under the parent holding one span per run of the markup; returns the text node.
Entity spawn_rich_text(RichText record, ChildSpawner& parent, const AssetHandles& handles);
// The spans of one parsed node under `parent` (a text node or a link span).
void spawn_bbcode_node(const norrick_bbcode::BbcodeNode& node, const AssetHandles& handles,
                       ChildSpawner& parent, RunStyle style);
// One text node of one run under the parent; the pointer passes through it. Returns the node.
Entity styled_text(StyledText record, ChildSpawner& parent, const AssetHandles& handles);

} // namespace duskmere::interface::components::widgets::rich_text
