#pragma once
// The vocabulary screens build their node trees from: layout presets, node templates with named
// field overrides, the framed panel, a one-line text badge and the description of a stat bar.
// Lengths are UI pixels of the 640 x 360 reference surface.
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/node.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::reflect {
class Box;
}
namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::utils::ui {

using assets::setup::AssetHandles;
using engine::ecs::ChildSpawner;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::EntityCommands;
using engine::render::Color;

// Children in a row, 2 px apart, centred across.
engine::ui::Node row();
// Children in a column, 2 px apart.
engine::ui::Node column();
// The whole viewport, absolutely placed.
engine::ui::Node full_screen();

// One node field set by name when the node is spawned. The value is reflected, so a value whose
// type does not fit the named field is found at spawn and stops the program.
struct NodeOverride {
    std::string field;
    std::shared_ptr<const engine::reflect::Box> value;
};
using NodeOverrides = std::vector<NodeOverride>;

namespace detail {
std::shared_ptr<const engine::reflect::Box> box_value(const engine::ui::Val& value);
std::shared_ptr<const engine::reflect::Box> box_value(const engine::ui::UiRect& value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::FlexDirection value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::FlexWrap value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::AlignItems value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::AlignSelf value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::AlignContent value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::JustifyContent value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::PositionType value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::Display value);
std::shared_ptr<const engine::reflect::Box> box_value(engine::ui::Overflow value);
std::shared_ptr<const engine::reflect::Box> box_value(float value);
std::shared_ptr<const engine::reflect::Box> box_value(std::optional<float> value);
} // namespace detail

// ("padding", UiRect::all(px(15))), ("flex_direction", FlexDirection::Column), ...
template <class T> NodeOverride set_field(std::string field, T value) {
    return NodeOverride{std::move(field), detail::box_value(value)};
}

// Applies the overrides in order: a later entry for the same field wins; a name that is no field
// of the node is skipped silently.
void apply_overrides(engine::ui::Node& node, const NodeOverrides& overrides);

struct NodeTemplate {
    engine::ui::Node node{};
    NodeOverrides overrides{};
    std::optional<std::string> element_id{};

    NodeTemplate with_overrides(NodeOverrides replacement) && {
        overrides = std::move(replacement);
        return std::move(*this);
    }
};

// A new root node that the pointer passes through, so clicks on empty screen reach what lies below.
EntityCommands spawn_root_node(NodeTemplate node, Commands& commands);
// The same as a child of the parent.
EntityCommands spawn_child_node(NodeTemplate node, ChildSpawner& parent);

// Which picture frames a panel: a whole image, or one frame of an atlas over an image.
struct FrameImage {
    std::string image;
    std::optional<std::string> atlas;
    std::size_t index = 0;
    bool operator==(const FrameImage&) const = default;
};

struct PanelTemplate;
// The content node before overrides: padding 5 (4 above and below when not active).
engine::ui::Node standard_panel_content(const PanelTemplate& panel);
// "panel_active" frame 1 when active, else the single image "panel_decorated".
FrameImage standard_panel_frame(const PanelTemplate& panel);

struct PanelTemplate {
    NodeOverrides content_overrides{};
    NodeOverrides outer_overrides{};
    std::optional<std::string> element_id{};
    engine::ui::Node (*content)(const PanelTemplate&) = &standard_panel_content;
    FrameImage (*frame)(const PanelTemplate&) = &standard_panel_frame;
    std::optional<Color> background{};
    bool active = false;

    PanelTemplate with_outer_overrides(NodeOverrides replacement) && {
        outer_overrides = std::move(replacement);
        return std::move(*this);
    }
    PanelTemplate with_content_overrides(NodeOverrides replacement) && {
        content_overrides = std::move(replacement);
        return std::move(*this);
    }
    // The content fills the panel across as well as down.
    PanelTemplate filling() && {
        content_overrides.push_back(set_field("flex_grow", 1.0f));
        return std::move(*this);
    }
};

// The house panel: decorated frame over a dark plum background, a padded column of content.
PanelTemplate panel_node();

// Spawns the outer node, its frame and the content node under the parent; returns the content
// node, where callers add the panel's children.
EntityCommands spawn_panel(PanelTemplate panel, ChildSpawner& parent, const AssetHandles& handles);

// One line of small text in a padded, centred container under the parent. The text starts fully
// transparent and takes the opacity of the faded panel it sits in. Returns the container.
Entity spawn_text_badge(ChildSpawner& parent, std::string_view text, const AssetHandles& handles);

// What the in-game screen's stat-bar widget spawns.
struct StatBarSpec {
    std::string label;
    std::optional<std::string> element_id;
    engine::ui::Val width = engine::ui::Val::percent(32.0f);
    Color color;

    static StatBarSpec new_(std::string label, Color color) {
        return StatBarSpec{std::move(label), std::nullopt, engine::ui::Val::percent(32.0f), color};
    }
    StatBarSpec with_element_id(std::string id) && {
        element_id = std::move(id);
        return std::move(*this);
    }
    StatBarSpec with_width(engine::ui::Val w) && {
        width = w;
        return std::move(*this);
    }
};

} // namespace duskmere::utils::ui
