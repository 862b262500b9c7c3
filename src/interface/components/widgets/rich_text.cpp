/*
 * Turns text into UI text nodes in two ways. `styled_text` spawns one node with one style for the
 * whole string. Marked-up text goes through `parse_rich_text` into a tree of nodes, which
 * `spawn_rich_text` walks depth first under an empty root text, with a span for each piece of
 * text. On the way down the style is passed by value and changed by `child_style`, so a tag
 * affects its own children and not its siblings. Links become spans of their own that write
 * `RichTextClicked` when clicked.
 */
#include "src/interface/components/widgets/rich_text.hpp"

#include "engine/log/log.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/text.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/element_map.hpp"

namespace duskmere::interface::components::widgets::rich_text {

using engine::ecs::EntityCommands;
using engine::ecs::MessageWriter;
using engine::ecs::On;
using engine::picking::Click;
using engine::picking::Pickable;
using engine::picking::Pointer;
using norrick_bbcode::BbcodeNode;
using norrick_bbcode::BbcodeTag;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::interface::components::widgets::rich_text";

// The font name must be registered, since `get_font` does not report a missing one to the caller.
// `child_style` checks names that come from markup before they get here.
engine::ui::TextFont run_font(const RunStyle& style, const AssetHandles& handles,
                              engine::ui::FontSmoothing smoothing) {
    return engine::ui::TextFont{handles.get_font(style.font), style.font_size, smoothing};
}

// The run style of an element's children.
RunStyle child_style(const BbcodeTag& tag, RunStyle style, const AssetHandles& handles) {
    // Each branch changes one property and leaves the inherited rest, so bold inside a coloured
    // element keeps the colour. A tag that matches no branch passes the style on unchanged, and
    // its children are still spawned.
    if (tag.get_if<BbcodeTag::Bold>()) {
        style.bold = true;
    } else if (tag.get_if<BbcodeTag::Underline>()) {
        style.underline = true;
    } else if (tag.get_if<BbcodeTag::Strikethrough>()) {
        style.strikethrough = true;
    } else if (const auto* colour = tag.get_if<BbcodeTag::Color>()) {
        // An unreadable value here gives white, whereas "fg" and "bg" below keep the inherited
        // colour.
        style.color = Color::hex(colour->value).value_or(Color::WHITE);
    } else if (const auto* size = tag.get_if<BbcodeTag::Size>()) {
        // The size replaces the inherited one and is not a factor: a size of 12 inside a size of
        // 20 gives 12.
        style.font_size = static_cast<float>(size->value);
    } else if (tag.get_if<BbcodeTag::Url>()) {
        style.underline = true;
    } else if (const auto* custom = tag.get_if<BbcodeTag::Custom>(); custom && custom->param) {
        if (custom->name == "fg") {
            if (auto c = Color::hex(*custom->param))
                style.color = *c;
        } else if (custom->name == "bg") {
            if (auto c = Color::hex(*custom->param))
                style.background_color = *c;
        } else if (custom->name == "font") {
            // The font comes from data: a name the registry lacks must not stop the game.
            if (handles.try_get_font(*custom->param)) {
                style.font = *custom->param;
            } else {
                engine::log::error(LOG_TARGET, "Unknown font \"{}\" in rich text; using \"default\"",
                                   *custom->param);
                style.font = "default";
            }
        }
    }
    return style;
}

void spawn_text_span(const std::string& text, const RunStyle& style, const AssetHandles& handles,
                     ChildSpawner& parent) {
    EntityCommands span = parent.spawn(
        engine::ui::TextSpan(text), run_font(style, handles, engine::ui::FontSmoothing::AntiAliased),
        engine::ui::FontWeight{static_cast<std::uint16_t>(style.bold ? 800 : 400)},
        engine::ui::TextColor{style.color});
    // The decorations are separate components, inserted only when the style asks for them, so a
    // plain run carries none.
    if (style.underline)
        span.insert(engine::ui::Underline{});
    if (style.strikethrough)
        span.insert(engine::ui::Strikethrough{});
    if (style.shadow_color)
        span.insert(engine::ui::TextShadow{style.shadow_offset, *style.shadow_color});
    if (style.background_color)
        span.insert(engine::ui::TextBackgroundColor{*style.background_color});
}

void spawn_link(const BbcodeNode::Element& element, const std::string& target, const RunStyle& style,
                const AssetHandles& handles, ChildSpawner& parent) {
    // The link's own span is empty; its children are spawned inside it. That gives the whole link
    // a single entity to receive clicks, however many differently styled pieces it is made of.
    EntityCommands link = parent.spawn(
        engine::ui::TextSpan(""), run_font(style, handles, engine::ui::FontSmoothing::AntiAliased),
        engine::ui::FontWeight{static_cast<std::uint16_t>(style.bold ? 800 : 400)},
        engine::ui::TextColor{style.color}, engine::ui::Underline{}, engine::ui::UnderlineColor{style.color},
        Pickable{});
    if (style.background_color)
        link.insert(engine::ui::TextBackgroundColor{*style.background_color});
    // Clicks on nested spans bubble up to here and travel on afterwards.
    link.observe([target](On<Pointer<Click>>, MessageWriter<RichTextClicked> clicked) {
        clicked.write(RichTextClicked{"url", target});
    });
    ChildSpawner inside(parent.commands(), link.id());
    // The style passed on already includes the link's underline, so nested text is underlined like
    // the link.
    for (const auto& child : element.children)
        spawn_bbcode_node(child, handles, inside, style);
}

} // namespace

RunStyle StyledText::run_style() const {
    // The values are matched by position, so their order must follow that of `RunStyle`. Swapping
    // two neighbours of the same type would still compile and quietly mix up the styles. The
    // overload for `RichText` below depends on the same order.
    return {font,      shadow_offset, color,  shadow_color, background_color,
            font_size, bold,          italic, underline,    strikethrough};
}

RunStyle RichText::run_style() const {
    return {font,      shadow_offset, color,  shadow_color, background_color,
            font_size, bold,          italic, underline,    strikethrough};
}

StyledText text_style(std::string_view text) {
    StyledText style;
    style.text = std::string(text);
    return style;
}

norrick_bbcode::BbcodeConfig rich_text_config() {
    return norrick_bbcode::BbcodeConfig{32, 524288, true, true};
}

RichText parse_rich_text(std::string_view text) {
    RichText rich;
    auto parsed = norrick_bbcode::bbcode_parse(text, rich_text_config());
    if (parsed) {
        rich.nodes = std::move(*parsed);
    } else {
        engine::log::error(LOG_TARGET, "Failed to parse rich text: {}",
                           norrick_bbcode::to_string(parsed.error()));
        // On failure the record holds one ordinary text node, so the caller can spawn the result
        // without checking for an error and the problem shows on screen.
        rich.nodes.emplace_back().value.emplace<BbcodeNode::Text>(BbcodeNode::Text{"[[invalid text]]"});
    }
    return rich;
}

Entity spawn_rich_text(RichText record, ChildSpawner& parent, const AssetHandles& handles) {
    // The root has no text of its own and serves as the parent of the spans, which appear in the
    // order they are spawned.
    EntityCommands root = parent.spawn(engine::ui::Text(""));
    if (record.element_id)
        root.insert(ElementID{*record.element_id});
    ChildSpawner spans(parent.commands(), root.id());
    // The record's own settings are the starting style; each top-level node gets a fresh copy of
    // it.
    const RunStyle style = record.run_style();
    for (const auto& node : record.nodes)
        spawn_bbcode_node(node, handles, spans, style);
    return root.id();
}

void spawn_bbcode_node(const BbcodeNode& node, const AssetHandles& handles, ChildSpawner& parent,
                       RunStyle style) {
    if (const auto* text = node.text()) {
        spawn_text_span(text->text, style, handles, parent);
        return;
    }
    // A node without text is taken to be an element; the pointer is not checked.
    const BbcodeNode::Element& element = *node.element();
    const RunStyle inner = child_style(element.tag, std::move(style), handles);
    // A link tag without a target falls through to the loop below: its children are underlined by
    // `child_style` but cannot be clicked.
    if (const auto* url = element.tag.get_if<BbcodeTag::Url>(); url && url->target) {
        spawn_link(element, *url->target, inner, handles, parent);
        return;
    }
    // An element adds no entity of its own here. Its children go straight under `parent`, so
    // nested tags still produce a flat run of spans.
    for (const auto& child : element.children)
        spawn_bbcode_node(child, handles, parent, inner);
}

Entity styled_text(StyledText record, ChildSpawner& parent, const AssetHandles& handles) {
    // Taken before the text is moved out of the record below; the style is a copy and does not
    // depend on it.
    const RunStyle style = record.run_style();
    // `Pickable::IGNORE` lets the pointer through to whatever lies behind, which list tabs and web
    // link labels need for their containers to be clicked. The returned entity lets a caller add
    // more, as the item list does with its no-wrap layout.
    EntityCommands text = parent.spawn(
        engine::ui::Text(std::move(record.text)), run_font(style, handles, engine::ui::FontSmoothing::None),
        engine::ui::FontWeight{static_cast<std::uint16_t>(style.bold ? 700 : 400)},
        engine::ui::TextColor{style.color}, Pickable::IGNORE);
    if (record.element_id)
        text.insert(ElementID{*record.element_id});
    if (style.shadow_color)
        text.insert(engine::ui::TextShadow{style.shadow_offset, *style.shadow_color});
    if (style.underline)
        text.insert(engine::ui::Underline{});
    if (style.strikethrough)
        text.insert(engine::ui::Strikethrough{});
    if (style.background_color)
        text.insert(engine::ui::TextBackgroundColor{*style.background_color});
    return text.id();
}

} // namespace duskmere::interface::components::widgets::rich_text
