/*
 * Fills, fades and places the one tooltip panel. Showing replaces the panel's children, starts a
 * fade to full opacity and records which element the tooltip belongs to; hiding fades it and drops
 * that record but leaves the children in place. A separate system hides the panel when the
 * recorded element is gone, and another moves nodes that follow the mouse to the cursor. Show and
 * hide can be called from observers, as the hover pair at the end does.
 */
#include "src/interface/components/tools/tooltip_manager.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/background_color.hpp"
#include "libs/tween/commands.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/utils/ui.hpp"

namespace duskmere::interface::components::tools::tooltip_manager {

using engine::ecs::ChildSpawner;
using engine::ecs::Entity;
using engine::ecs::EntityCommands;
using engine::picking::Pickable;
using engine::ui::Node;
using engine::ui::px;
using engine::ui::UiRect;
using graphics::opacity::OpacityFilter;
using graphics::opacity::OpacityPassThrough;
using graphics::opacity::TreeOpacity;
namespace rich_text = widgets::rich_text;

namespace {

constexpr std::string_view TOOLTIP_ID = "tooltip";

// Text created in the tooltip starts transparent and takes the panel's opacity from the
// propagation; the panel ignores the pointer, and so does everything in it.
void fade_with_tooltip(engine::ecs::Commands& commands, Entity text) {
    commands.entity(text).insert(TreeOpacity{0.0f}, OpacityFilter::text_only(), Pickable::IGNORE);
}

// Builds one cell of a label/value row. The size is set on the style before spawning, while the
// fade and pointer components are added to the finished node.
Entity small_text(ChildSpawner& parent, const AssetHandles& assets, const std::string& text) {
    rich_text::StyledText style = rich_text::text_style(text);
    style.font_size = 6.0f;
    const Entity node = rich_text::styled_text(std::move(style), parent, assets);
    fade_with_tooltip(parent.commands(), node);
    return node;
}

} // namespace

// Showing passes 1 and hiding passes 0; both take 200 ms at a steady rate.
void TooltipManager::fade(Entity tooltip, float to) {
    norrick_tween::commands::update_tween(commands,
                                          norrick_tween::UpdateTween<graphics::opacity::TweenTreeOpacity>{
                                              .target = tooltip,
                                              .user_data = norrick_tween::UserDataUpdate::clear(),
                                              .end = to,
                                              .duration = engine::app::Duration::from_millis(200),
                                              .easing = norrick_tween::EaseKind::Linear,
                                          });
}

// A call without an owner must clear the old one. Otherwise a tooltip shown for no element would
// still be hidden when the previous owner is despawned.
void TooltipManager::own(Entity tooltip, std::optional<Entity> owner) {
    if (owner)
        commands.entity(tooltip).insert(TooltipOwner{*owner});
    else
        commands.entity(tooltip).remove<TooltipOwner>();
}

void TooltipManager::show_tooltip(std::string text, std::optional<Entity> owner) {
    const auto tooltip = el_map->get(TOOLTIP_ID);
    if (!tooltip)
        return;
    // Commands run in the order they are queued, so the old content has to be despawned before the
    // new badge is spawned; the other way round the badge would go with it.
    commands.entity(*tooltip).despawn_children();
    fade(*tooltip, 1.0f);
    own(*tooltip, owner);
    ChildSpawner inside(commands, *tooltip);
    utils::ui::spawn_text_badge(inside, text, *ui);
}

// Works like `show_tooltip`, but builds a column with the title, the optional description, and a
// separator followed by the rows when there are any.
void TooltipManager::show_tooltip_content(const TooltipContent& content, std::optional<Entity> owner) {
    const auto tooltip = el_map->get(TOOLTIP_ID);
    if (!tooltip)
        return;
    commands.entity(*tooltip).despawn_children();
    fade(*tooltip, 1.0f);
    own(*tooltip, owner);

    Node column_node;
    column_node.flex_direction = engine::ui::FlexDirection::Column;
    column_node.min_width = px(80.0f);
    column_node.padding = UiRect::new_(px(6.0f), px(6.0f), px(4.0f), px(4.0f));
    column_node.row_gap = px(3.0f);
    ChildSpawner inside(commands, *tooltip);
    // The column and the rows below are mere containers: they get the pass-through marker and no
    // opacity of their own, while the texts and the separator start at opacity 0.
    const Entity column = inside.spawn(std::move(column_node), OpacityPassThrough{}, Pickable::IGNORE).id();
    ChildSpawner lines(commands, column);

    // The title is styled as a whole; the description below is the part parsed as markup.
    rich_text::StyledText title = rich_text::text_style(content.title);
    title.font_size = 9.0f;
    title.bold = true;
    title.shadow_offset = {1.0f, 1.0f};
    fade_with_tooltip(commands, rich_text::styled_text(std::move(title), lines, *ui));

    if (!content.description.empty()) {
        rich_text::RichText description = rich_text::parse_rich_text(content.description);
        description.font_size = 6.0f;
        fade_with_tooltip(commands, rich_text::spawn_rich_text(std::move(description), lines, *ui));
    }

    // The line is drawn just when rows follow, so a tooltip with a title alone does not end in a
    // stray separator.
    if (!content.rows.empty()) {
        Node separator;
        separator.width = engine::ui::percent(100.0f);
        separator.height = px(1.0f);
        separator.margin = UiRect::vertical(px(2.0f));
        lines.spawn(std::move(separator),
                    engine::ui::BackgroundColor{engine::render::Color::srgba(1, 1, 1, 0.2f)},
                    TreeOpacity{0.0f}, OpacityPassThrough{}, Pickable::IGNORE);
    }
    for (const auto& [label, value] : content.rows) {
        Node row_node;
        row_node.width = engine::ui::percent(100.0f);
        // With the full width and the free space between the two cells, labels line up on the left
        // edge and values on the right.
        row_node.justify_content = engine::ui::JustifyContent::SpaceBetween;
        const Entity row = lines.spawn(std::move(row_node), OpacityPassThrough{}, Pickable::IGNORE).id();
        ChildSpawner cells(commands, row);
        small_text(cells, *ui, label);
        small_text(cells, *ui, value);
    }
}

void TooltipManager::hide_tooltip() {
    if (const auto tooltip = el_map->get(TOOLTIP_ID)) {
        fade(*tooltip, 0.0f);
        own(*tooltip, std::nullopt);
    }
}

// Compares each recorded owner with the living entities. Tooltips without an owner do not match
// the query and stay until they are hidden by a call.
void hide_orphaned_tooltip(TooltipManager tooltip, engine::ecs::Query<Entity, const TooltipOwner&> shown,
                           engine::ecs::Query<Entity> alive) {
    for (auto [node, owner] : shown)
        if (!alive.contains(owner.element)) {
            tooltip.hide_tooltip();
            // `hide_tooltip` finds its panel through the element map and does nothing when the map
            // has none. Removing the owner from the node found here ends the match in that case
            // too, so the same orphan is not handled again on the next run.
            tooltip.commands.entity(node).remove<TooltipOwner>();
        }
}

std::optional<engine::math::Vec2> window_cursor_position(const engine::window::Window& window) {
    const auto& physical = window.physical_cursor_position;
    if (!physical)
        return std::nullopt;
    const double width = window.resolution.physical_width();
    const double height = window.resolution.physical_height();
    // The far edges are excluded: in a window 1280 wide, x = 1279.5 is inside and x = 1280 is
    // outside.
    if (!(physical->x >= 0.0 && physical->x < width && physical->y >= 0.0 && physical->y < height))
        return std::nullopt;
    // The bounds are checked in physical pixels before this division; at a factor of 1.5, a
    // physical x of 960 becomes 640.
    const double factor = window.scale_factor();
    return engine::math::Vec2{static_cast<float>(physical->x / factor),
                              static_cast<float>(physical->y / factor)};
}

void adjust_tooltip_offset(
    engine::ecs::Query<const engine::window::Window&, engine::ecs::With<engine::window::PrimaryWindow>>
        windows,
    engine::ecs::Res<engine::ui::UiScale> scale,
    engine::ecs::Query<engine::ecs::Mut<engine::ui::Node>, const engine::ui::ComputedNode&,
                       const FollowMouse&>
        nodes) {
    // Until the camera's unprojection service exists, the cursor is read from the primary window.
    const engine::window::Window* window = nullptr;
    for (const auto& w : windows) {
        window = &w;
        break;
    }
    if (!window)
        return;
    // With the cursor outside the window the nodes keep their last place instead of jumping.
    const auto cursor = window_cursor_position(*window);
    if (!cursor)
        return;
    const float width = window->width();
    const float height = window->height();
    const float s = scale->value;
    // A window of no size, or no scale, gives no sensible place; the node stays where it was.
    if (!(width > 0.0f) || !(height > 0.0f) || !(s > 0.0f))
        return;
    // Places one axis. The far edge is clamped first and zero last, so a node larger than the
    // window keeps its left or top edge visible. With limit 640, cursor 600 and offset 12, a size
    // of 100 would end at 712 and is moved to 540; a size of 700 gives -60 and ends at 0.
    auto place = [](float cursor, float offset, float size, float limit) {
        float p = cursor + offset;
        if (limit < p + size)
            p = limit - size;
        if (p < 0.0f)
            p = 0.0f;
        return p;
    };
    for (auto [node, computed, follow] : nodes) {
        const float x = place(cursor->x, follow.offset.x, computed.size.x, width);
        const float y = place(cursor->y, follow.offset.y, computed.size.y, height);
        // The place is found in window pixels, but node offsets are multiplied by the UI scale, so
        // it is divided out first: 540 at scale 3 is stored as 180.
        node->left = px(x / s);
        node->top = px(y / s);
    }
}

void add_text_tooltip(EntityCommands& element, std::string text) {
    // The observer owns the text and hands over a copy on each hover, so the text is still there
    // for the next one.
    element.observe(
        [text = std::move(text)](engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> over,
                                 TooltipManager tooltip) { tooltip.show_tooltip(text, over.entity()); });
    element.observe([](engine::ecs::On<engine::picking::Pointer<engine::picking::Out>>,
                       TooltipManager tooltip) { tooltip.hide_tooltip(); });
}

} // namespace duskmere::interface::components::tools::tooltip_manager
