#include "src/interface/components/widgets/item_list.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "src/assets/renderable_image.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace duskmere::interface::components::widgets::item_list {

using engine::ecs::ChildSpawner;
using engine::ecs::Entity;
using engine::picking::Pickable;
using engine::render::Color;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;

namespace {

constexpr Color GOLD = Color::srgb(0.976f, 0.761f, 0.169f);
constexpr Color HEADER_GREY = Color::srgb(0.7f, 0.7f, 0.7f);
constexpr Color COLUMN_GREY = Color::srgb(0.75f, 0.75f, 0.75f);
constexpr Color HIGHLIGHT = Color::srgba(1.0f, 1.0f, 0.85f, 0.18f);
constexpr float COUNT_WIDTH = 40.0f;
constexpr float NUMBER_WIDTH = 52.0f;
constexpr std::array<std::string_view, 4> TABS{"All", "Usable", "Materials", "Trade Goods"};

void text(ChildSpawner& parent, std::string value, std::string font, float size, Color color,
          const AssetHandles& handles) {
    rich_text::StyledText style = rich_text::text_style(value);
    style.font = std::move(font);
    style.font_size = size;
    style.color = color;
    rich_text::styled_text(std::move(style), parent, handles);
}

// A cell of fixed width (or the free width when `width` is none) holding one text.
void cell(ChildSpawner& parent, std::optional<float> width, std::string value, std::string font, float size,
          Color color, const AssetHandles& handles) {
    Node node;
    node.align_items = AlignItems::Center;
    if (width) {
        node.width = px(*width);
        node.flex_shrink = 0.0f;
    } else {
        // The name takes what the fixed columns leave, wrapping and clipped there rather than
        // running under the count.
        node.flex_grow = 1.0f;
        node.min_width = px(0.0f);
        node.overflow = engine::ui::Overflow::clip();
    }
    ChildSpawner inside(parent.commands(), parent.spawn(std::move(node), Pickable::IGNORE).id());
    text(inside, std::move(value), std::move(font), size, color, handles);
}

Node line(float gap) {
    Node node;
    node.flex_direction = FlexDirection::Row;
    node.align_items = AlignItems::Center;
    node.column_gap = px(gap);
    node.flex_shrink = 0.0f;
    return node;
}

} // namespace

void spawn_item_list(ChildSpawner& parent, const std::vector<ItemListRow>& rows,
                     const std::vector<std::size_t>& visible, std::size_t selected, std::uint8_t filter,
                     const AssetHandles& handles) {
    // Looked up first so that a missing font stops the program before anything is spawned.
    (void)handles.get_font("default");
    (void)handles.get_font("light");
    engine::ecs::Commands commands = parent.commands();

    ChildSpawner tabs(commands, parent.spawn(line(8.0f), Pickable::IGNORE).id());
    for (std::size_t i = 0; i < TABS.size(); ++i)
        text(tabs, std::string(TABS[i]), "default", 6.0f, i == filter ? GOLD : rich_text::DEFAULT_TEXT_COLOR,
             handles);

    Node header_node = line(2.0f);
    header_node.padding = engine::ui::UiRect::horizontal(px(1.0f));
    ChildSpawner header(commands, parent.spawn(std::move(header_node), Pickable::IGNORE).id());
    cell(header, std::nullopt, "Name", "default", 6.0f, HEADER_GREY, handles);
    cell(header, COUNT_WIDTH, "", "default", 6.0f, HEADER_GREY, handles);
    cell(header, NUMBER_WIDTH, "Wt.", "default", 6.0f, HEADER_GREY, handles);
    cell(header, NUMBER_WIDTH, "Val", "default", 6.0f, HEADER_GREY, handles);

    Node body_node;
    body_node.flex_direction = FlexDirection::Column;
    body_node.flex_grow = 1.0f;
    body_node.min_height = px(0.0f);
    body_node.overflow = engine::ui::Overflow::scroll_y();
    body_node.row_gap = px(1.0f);
    ChildSpawner body(
        commands, parent.spawn(std::move(body_node), engine::ui::ScrollPosition{}, ListScrollBody{}).id());

    for (std::size_t k = 0; k < visible.size(); ++k) {
        const std::size_t index = visible[k];
        if (index >= rows.size())
            continue;
        const ItemListRow& row = rows[index];
        Node row_node = line(2.0f);
        row_node.padding = engine::ui::UiRect::horizontal(px(1.0f));
        engine::ecs::EntityCommands spawned = body.spawn(std::move(row_node), ListRow{index});
        if (k == selected)
            spawned.insert(engine::ui::BackgroundColor{HIGHLIGHT});
        ChildSpawner cells(commands, spawned.id());

        Node icon_node;
        icon_node.width = px(16.0f);
        icon_node.height = px(16.0f);
        icon_node.flex_shrink = 0.0f;
        cells.spawn(std::move(icon_node), assets::setup::renderable_image_node(row.icon, handles),
                    Pickable::IGNORE);
        cell(cells, std::nullopt, row.name, "default", 7.0f, rich_text::DEFAULT_TEXT_COLOR, handles);
        cell(cells, COUNT_WIDTH, row.count > 1 ? fmt::format("\u00d7{}", row.count) : std::string(), "light",
             7.0f, COLUMN_GREY, handles);
        cell(cells, NUMBER_WIDTH, fmt::format("{:.1f}", row.total_weight), "light", 7.0f, COLUMN_GREY,
             handles);
        cell(cells, NUMBER_WIDTH, fmt::format("{}", row.value), "light", 7.0f, COLUMN_GREY, handles);
    }
}

void scroll_list_bodies(float notches, ScrollBodies& bodies, engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                        const std::function<bool(engine::ecs::Entity)>& is_root) {
    if (notches == 0.0f)
        return;
    for (auto [body, position] : bodies) {
        bool inside = false;
        for (std::optional<engine::ecs::Entity> at = body; at && !inside;) {
            inside = is_root(*at);
            const auto up = parents.get(*at);
            at = up ? std::optional<engine::ecs::Entity>((*up).parent) : std::nullopt;
        }
        if (inside)
            position->offset.y = std::max(0.0f, position.get().offset.y - notches * 20.0f);
    }
}

} // namespace duskmere::interface::components::widgets::item_list
