/*
 * Builds UI nodes from presets and templates, in two stages: a Node is made, then the named
 * overrides are written over it by reflection, and only then is it spawned. Root and child nodes
 * take that path directly, while a panel becomes three nodes, an outer one holding a frame image
 * and a content node. The spawn functions return commands or an entity, so callers can go on
 * adding components and children.
 */
#include "src/utils/ui.hpp"

#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/ui_reflect.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

namespace duskmere::utils::ui {

using engine::picking::Pickable;
using engine::ui::AlignItems;
using engine::ui::BorderRect;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::NodeImageMode;
using engine::ui::PositionType;
using engine::ui::px;
using engine::ui::SliceScaleMode;
using engine::ui::TextureSlicer;
using engine::ui::UiRect;
namespace reflect = engine::reflect;

namespace detail {
namespace {
// Every box_value overload ends here. The box is const and shared, so copying an override list
// copies pointers, not values. A further field type needs its own overload for set_field to accept
// it.
template <class T> std::shared_ptr<const reflect::Box> boxed(T value) {
    return std::make_shared<const reflect::Box>(reflect::make_box(std::move(value)));
}
} // namespace
std::shared_ptr<const reflect::Box> box_value(const engine::ui::Val& v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(const engine::ui::UiRect& v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::FlexDirection v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::FlexWrap v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::AlignItems v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::AlignSelf v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::AlignContent v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::JustifyContent v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::PositionType v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::Display v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(engine::ui::Overflow v) {
    return boxed(v);
}
std::shared_ptr<const reflect::Box> box_value(float v) {
    return boxed(v);
}
// A plain float picks the float overload as the exact match. A field of type std::optional<float>
// therefore needs an explicit optional, or the type check in apply_overrides stops the program.
std::shared_ptr<const reflect::Box> box_value(std::optional<float> v) {
    return boxed(v);
}
} // namespace detail

Node row() {
    Node node;
    node.column_gap = px(2.0f);
    node.align_items = AlignItems::Center;
    return node;
}

Node column() {
    Node node;
    node.flex_direction = FlexDirection::Column;
    node.row_gap = px(2.0f);
    return node;
}

Node full_screen() {
    Node node;
    node.position_type = PositionType::Absolute;
    node.width = engine::ui::vw(100.0f);
    node.height = engine::ui::vh(100.0f);
    return node;
}

// Works on the node in place through a reflected view, so each write through a field reaches the
// caller's node.
void apply_overrides(Node& node, const NodeOverrides& overrides) {
    reflect::Mut target = reflect::as_mut(node);
    for (const auto& entry : overrides) {
        const reflect::Mut field = reflect::field_mut(target, entry.field);
        if (!field)
            continue;
        // The ops comparison is the type check and must come before apply. For example,
        // set_field("padding", 15.0f) boxes a float while padding holds a UiRect, so it ends in
        // the fatal log; a null value does too.
        if (!entry.value || field.ops != entry.value->ops()) {
            engine::log::fatal(fmt::format("Node override \"{}\": the value is no {}", entry.field,
                                           reflect::type_path(field)));
        }
        reflect::apply(field, entry.value->ref());
    }
}

namespace {

// Takes its own copy, so a preset or template can be adjusted inside the spawn call itself.
Node overridden(Node node, const NodeOverrides& overrides) {
    apply_overrides(node, overrides);
    return node;
}

// Chosen by the active flag alone, not by the image that the panel's frame function picked. A
// custom frame function must therefore return a picture whose borders suit these insets: 6 on
// every side when active, uneven ones otherwise.
TextureSlicer panel_slicer(bool active) {
    if (active)
        return TextureSlicer{BorderRect::all(6.0f), SliceScaleMode::stretch(), SliceScaleMode::tile(1.0f),
                             1.0f};
    // left 7, right 8, top 8, bottom 7
    return TextureSlicer{BorderRect{7.0f, 8.0f, 8.0f, 7.0f}, SliceScaleMode::stretch(),
                         SliceScaleMode::tile(1.0f), 2.0f};
}

} // namespace

// Overrides are applied before the spawn, so the entity starts with its final layout. ElementID is
// inserted only when the template names one.
EntityCommands spawn_root_node(NodeTemplate node, Commands& commands) {
    EntityCommands root = commands.spawn(overridden(std::move(node.node), node.overrides), Pickable::IGNORE);
    if (node.element_id)
        root.insert(interface::components::ElementID{*node.element_id});
    return root;
}

EntityCommands spawn_child_node(NodeTemplate node, ChildSpawner& parent) {
    EntityCommands child = parent.spawn(overridden(std::move(node.node), node.overrides), Pickable::IGNORE);
    if (node.element_id)
        child.insert(interface::components::ElementID{*node.element_id});
    return child;
}

// Only the base layer of padding: spawn_panel applies content_overrides afterwards, so a "padding"
// entry there replaces all four sides.
Node standard_panel_content(const PanelTemplate& panel) {
    Node node;
    const float vertical = panel.active ? 5.0f : 4.0f;
    node.padding = UiRect::new_(px(5.0f), px(5.0f), px(vertical), px(vertical));
    return node;
}

FrameImage standard_panel_frame(const PanelTemplate& panel) {
    if (panel.active)
        return FrameImage{"panel_active", "panel_active", 1};
    return FrameImage{"panel_decorated", std::nullopt, 0};
}

// These entries win over standard_panel_content, so the padding is 15 px rather than 4 or 5.
// Calling with_content_overrides on the result discards all four of them, while filling() appends
// to them.
PanelTemplate panel_node() {
    PanelTemplate panel;
    panel.content_overrides = {
        set_field("padding", UiRect::all(px(15.0f))),
        set_field("flex_direction", FlexDirection::Column),
        set_field("align_items", AlignItems::Stretch),
        set_field("row_gap", px(4.0f)),
    };
    panel.background = Color::srgb(0.267f, 0.141f, 0.204f);
    return panel;
}

EntityCommands spawn_panel(PanelTemplate panel, ChildSpawner& parent, const AssetHandles& handles) {
    // The outer node starts from a default Node, so its size and placement come entirely from
    // outer_overrides. Unlike the template nodes above, it is not given Pickable::IGNORE.
    EntityCommands outer = parent.spawn(overridden(Node{}, panel.outer_overrides));
    if (panel.element_id)
        outer.insert(interface::components::ElementID{*panel.element_id});
    if (panel.background)
        outer.insert(engine::ui::BackgroundColor{*panel.background});

    // Both frame and content are function pointers that receive the whole panel, which lets a
    // replacement vary with fields such as active.
    const FrameImage choice = panel.frame(panel);
    engine::ui::ImageNode image = engine::ui::ImageNode::from_image(handles.get_image(choice.image));
    // Without an atlas name the image is used whole and the index is ignored.
    if (choice.atlas)
        image.texture_atlas = engine::ui::TextureAtlas{handles.get_atlas(*choice.atlas), choice.index};
    image.image_mode = NodeImageMode::sliced(panel_slicer(panel.active));
    image.color = Color::WHITE;
    // Absolute placement at full size lets the frame cover the outer node without taking layout
    // space from the content, its later sibling.
    Node frame;
    frame.position_type = PositionType::Absolute;
    frame.width = engine::ui::percent(100.0f);
    frame.height = engine::ui::percent(100.0f);
    ChildSpawner inside(parent.commands(), outer.id());
    inside.spawn(std::move(frame), std::move(image));

    // The outer and frame nodes are complete by now; children added through the returned commands
    // land inside the padding.
    return inside.spawn(overridden(panel.content(panel), panel.content_overrides));
}

Entity spawn_text_badge(ChildSpawner& parent, std::string_view text, const AssetHandles& handles) {
    using graphics::opacity::OpacityFilter;
    using graphics::opacity::OpacityPassThrough;
    using graphics::opacity::TreeOpacity;
    namespace rich_text = interface::components::widgets::rich_text;

    Node container;
    container.padding = UiRect::new_(px(5.0f), px(5.0f), px(2.0f), px(2.0f));
    container.align_items = AlignItems::Center;
    container.justify_content = JustifyContent::Center;
    // Badges sit in panels that ignore the pointer (the tooltip, the prompt); the container must
    // not catch it either.
    EntityCommands badge = parent.spawn(std::move(container), OpacityPassThrough{}, Pickable::IGNORE);

    // The style is derived from the text first, then its size and shadow are fixed for badges, so
    // these assignments must follow text_style.
    rich_text::StyledText style = rich_text::text_style(text);
    style.font_size = 6.0f;
    style.shadow_offset = {1.0f, 1.0f};
    // A second spawner aimed at the badge makes the label its child; using parent here would make
    // it a sibling.
    ChildSpawner inside(parent.commands(), badge.id());
    const Entity label = rich_text::styled_text(std::move(style), inside, handles);
    // The opacity components go on the label, while the container carries only OpacityPassThrough.
    parent.commands().entity(label).insert(TreeOpacity{0.0f}, OpacityFilter::text_only());
    return badge.id();
}

} // namespace duskmere::utils::ui
