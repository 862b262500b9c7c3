/*
 * Spawns the item list as three stacked parts, tabs, header and scrolling body, and answers the
 * questions a screen asks about a list it has spawned. A click on a tab becomes a `ListTabClicked`
 * message; `clicked_tab` picks out those of one list, and `chosen_tab` combines the result with
 * the next and previous keys into a filter for the next `spawn_item_list`. Since several lists can
 * be open together, `clicked_tab`, `scroll_list_bodies` and `list_scroll` find the list they mean
 * by climbing the hierarchy with `lies_under`. `list_scroll` reads an offset that can be passed on
 * in `ListLayout`, so a rebuilt list starts where the old one stood.
 */
#include "src/interface/components/widgets/item_list.hpp"

#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/text.hpp"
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
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;

namespace {

constexpr Color GOLD = Color::srgb(0.976f, 0.761f, 0.169f);
constexpr Color HEADER_GREY = Color::srgb(0.7f, 0.7f, 0.7f);
constexpr Color COLUMN_GREY = Color::srgb(0.75f, 0.75f, 0.75f);
constexpr Color HIGHLIGHT = Color::srgba(1.0f, 1.0f, 0.85f, 0.18f);
// The position in this array is the filter value a tab reports, so reordering the names changes
// what each filter number is called. The wrap-around in `chosen_tab` takes its count from here
// too.
constexpr std::array<std::string_view, 4> TABS{"All", "Usable", "Materials", "Trade Goods"};

// One line of text: a cell is one line high whatever its width.
Entity text(ChildSpawner& parent, std::string value, std::string font, float size, Color color,
            const AssetHandles& handles) {
    rich_text::StyledText style = rich_text::text_style(value);
    style.font = std::move(font);
    style.font_size = size;
    style.color = color;
    const Entity line = rich_text::styled_text(std::move(style), parent, handles);
    // The layout is added afterwards because `styled_text` sets none. Without it a long name would
    // wrap and make its row taller instead of being cut.
    parent.commands().entity(line).insert(
        engine::ui::TextLayout{engine::ui::Justify::Left, engine::ui::LineBreak::NoWrap});
    return line;
}

// The name takes what the number columns leave; a name too long for it is cut at the cell's edge.
void name_cell(ChildSpawner& parent, std::string value, float size, Color color,
               const AssetHandles& handles) {
    Node node;
    node.align_items = AlignItems::Center;
    node.flex_grow = 1.0f;
    // A flex item does not normally shrink below its content; a zero minimum lets a long name give
    // way to the number columns, and the clipping below hides the rest.
    node.min_width = px(0.0f);
    node.overflow = engine::ui::Overflow::clip();
    ChildSpawner inside(parent.commands(), parent.spawn(std::move(node), Pickable::IGNORE).id());
    text(inside, std::move(value), "default", size, color, handles);
}

// A number column: at least `width` wide, wider when its number needs it, the number flush right.
void number_cell(ChildSpawner& parent, float width, std::string value, std::string font, float size,
                 Color color, const AssetHandles& handles) {
    Node node;
    node.align_items = AlignItems::Center;
    node.justify_content = JustifyContent::FlexEnd;
    node.min_width = px(width);
    // Shrinking is refused here so that a lack of room is taken from the name cell alone.
    node.flex_shrink = 0.0f;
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

// `filter` indexes `TABS` unchecked, so it must be below 4; the loop in `spawn_item_list` keeps to
// that.
void spawn_tab(ChildSpawner& tabs, std::uint8_t filter, bool chosen, const AssetHandles& handles) {
    engine::ecs::EntityCommands tab = tabs.spawn(Node{}, ListTab{filter});
    // The observer runs long after this call has returned, so it holds its own copy of `filter`.
    // The label inside ignores the pointer, which leaves the tab node itself as the click's
    // target, the entity that `clicked_tab` starts climbing from.
    tab.observe([filter](engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> click,
                         engine::ecs::MessageWriter<ListTabClicked> clicked) {
        clicked.write(ListTabClicked{click.target(), filter});
    });
    ChildSpawner inside(tabs.commands(), tab.id());
    text(inside, std::string(TABS[filter]), "default", 6.0f, chosen ? GOLD : rich_text::DEFAULT_TEXT_COLOR,
         handles);
}

} // namespace

void spawn_item_list(ChildSpawner& parent, const std::vector<ItemListRow>& rows,
                     const std::vector<std::size_t>& visible, std::size_t selected, std::uint8_t filter,
                     const AssetHandles& handles, const ListLayout& layout) {
    // Looked up first so that a missing font stops the program before anything is spawned.
    (void)handles.get_font("default");
    (void)handles.get_font("light");
    engine::ecs::Commands commands = parent.commands();
    const ListColumns& columns = layout.columns;

    ChildSpawner tabs(commands, parent.spawn(line(8.0f), Pickable::IGNORE).id());
    // A `filter` of 4 or more matches no tab, so none is drawn gold.
    for (std::size_t i = 0; i < TABS.size(); ++i)
        spawn_tab(tabs, static_cast<std::uint8_t>(i), i == filter, handles);

    Node header_node = line(2.0f);
    header_node.padding = engine::ui::UiRect::horizontal(px(1.0f));
    ChildSpawner header(commands, parent.spawn(std::move(header_node), Pickable::IGNORE).id());
    // An empty box as wide as the row icons, so that "Name" starts above the names. The gap and
    // the side padding of the header match those of the rows for the same reason.
    Node icon_gap;
    icon_gap.width = px(16.0f);
    icon_gap.flex_shrink = 0.0f;
    header.spawn(std::move(icon_gap), Pickable::IGNORE);
    name_cell(header, "Name", 6.0f, HEADER_GREY, handles);
    // The count column has no title but still needs its cell: it holds the width that keeps "Wt."
    // and "Val" above their numbers.
    number_cell(header, columns.count, "", "default", 6.0f, HEADER_GREY, handles);
    number_cell(header, columns.weight, "Wt.", "default", 6.0f, HEADER_GREY, handles);
    number_cell(header, columns.value, "Val", "default", 6.0f, HEADER_GREY, handles);

    Node body_node;
    body_node.flex_direction = FlexDirection::Column;
    body_node.flex_grow = 1.0f;
    // A zero minimum height lets the body become shorter than its rows. Otherwise it would grow
    // with them and leave nothing to scroll.
    body_node.min_height = px(0.0f);
    body_node.overflow = engine::ui::Overflow::scroll_y();
    body_node.row_gap = px(1.0f);
    ChildSpawner body(
        commands,
        parent.spawn(std::move(body_node), engine::ui::ScrollPosition{layout.scroll}, ListScrollBody{}).id());

    // `k` is a position in `visible` and `index` a position in `rows`. With `visible` {4, 7} and
    // `selected` 1, the highlighted row shows `rows[7]` and carries `ListRow{7}`. Skipped entries
    // still use up their `k`, and a `selected` past the end highlights nothing.
    for (std::size_t k = 0; k < visible.size(); ++k) {
        const std::size_t index = visible[k];
        if (index >= rows.size())
            continue;
        const ItemListRow& row = rows[index];
        Node row_node = line(2.0f);
        row_node.padding = engine::ui::UiRect::horizontal(px(1.0f));
        // Unlike the cells inside it, the row is spawned without `Pickable::IGNORE`, so the
        // pointer meets the row and its `ListRow` tells which item it is over.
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
        name_cell(cells, row.name, 7.0f, rich_text::DEFAULT_TEXT_COLOR, handles);
        // The coins row names its count already ("15 Coins").
        const bool counted = row.count > 1 && row.id != gameplay::items::item_list::COINS_ROW_ID;
        // A single item gets an empty text, but its cell is spawned all the same to hold the
        // column: a count of 3 reads "×3", a count of 1 stays blank.
        number_cell(cells, columns.count, counted ? fmt::format("\u00d7{}", row.count) : std::string(),
                    "light", 7.0f, COLUMN_GREY, handles);
        number_cell(cells, columns.weight, fmt::format("{:.1f}", row.total_weight), "light", 7.0f,
                    COLUMN_GREY, handles);
        number_cell(cells, columns.value, fmt::format("{}", row.value), "light", 7.0f, COLUMN_GREY, handles);
    }
}

std::optional<std::uint8_t> chosen_tab(std::uint8_t current, std::optional<std::uint8_t> clicked, bool next,
                                       bool previous) {
    constexpr auto count = static_cast<std::uint8_t>(TABS.size());
    // A click comes before the keys and is reported even if it names the current tab. The
    // remainder keeps the result a valid index into `TABS`.
    if (clicked)
        return static_cast<std::uint8_t>(*clicked % count);
    // Reduced first so that the steps below start inside the range. From 3, next gives 4 % 4 = 0;
    // from 0, previous gives (0 + 4 - 1) % 4 = 3, the added count keeping the sum from going
    // negative.
    current %= count;
    if (next)
        return static_cast<std::uint8_t>((current + 1) % count);
    if (previous)
        return static_cast<std::uint8_t>((current + count - 1) % count);
    return std::nullopt;
}

std::optional<std::uint8_t> clicked_tab(engine::ecs::MessageReader<ListTabClicked>& clicks,
                                        const engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                                        const std::function<bool(Entity)>& is_root) {
    std::optional<std::uint8_t> clicked;
    // Reads on after a match, so a later click replaces an earlier one; clicks on tabs of other
    // lists are passed over.
    for (const ListTabClicked* click : clicks.read())
        if (lies_under(click->tab, parents, is_root))
            clicked = click->filter;
    return clicked;
}

bool lies_under(Entity entity, const engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                const std::function<bool(Entity)>& is_root) {
    // Bounded: a broken hierarchy must not hang the screen.
    std::optional<Entity> at = entity;
    // `entity` itself is tested first, then up to 1023 ancestors. A node without a parent empties
    // `at` and ends the climb.
    for (int depth = 0; at && depth < 1024; ++depth) {
        if (is_root(*at))
            return true;
        const auto up = parents.get(*at);
        at = up ? std::optional<Entity>((*up).parent) : std::nullopt;
    }
    return false;
}

void scroll_list_bodies(float notches, ScrollBodies& bodies,
                        engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                        const std::function<bool(Entity)>& is_root) {
    if (notches == 0.0f)
        return;
    // Positive notches move towards the top: from 30 px, two notches give 30 - 40 = -10, held at
    // 0. No lower end is applied here, as the content height is not known.
    for (auto [body, position] : bodies)
        if (lies_under(body, parents, is_root))
            position->offset.y = std::max(0.0f, position.get().offset.y - notches * 20.0f);
}

engine::math::Vec2 list_scroll(Entity slot, const ScrollOffsets& bodies,
                               const engine::ecs::Query<const engine::ecs::ChildOf&>& parents) {
    // The first body found under `slot` decides. It has to be read while the old list still
    // exists, because afterwards the search finds nothing and the offset falls back to zero.
    for (auto [body, position] : bodies)
        if (lies_under(body, parents, [slot](Entity at) { return at == slot; }))
            return position.offset;
    return {};
}

void track_pointer_motion(std::optional<engine::ecs::Res<engine::picking::PointerLocations>> locations,
                          engine::ecs::ResMut<PointerMotion> motion) {
    std::optional<engine::math::Vec2> now;
    if (locations)
        if (const auto* mouse = (*locations)->find(engine::picking::PointerId::MOUSE))
            now = mouse->position;
    // A pointer that appears or vanishes counts as moved too, since an empty position differs from
    // a known one.
    const bool moved = now != motion.get().last;
    // The second test clears the flag on the first still frame after a move. On later still frames
    // neither test holds and the resource is left untouched.
    if (moved || motion.get().moved != moved) {
        motion->last = now;
        motion->moved = moved;
    }
}

} // namespace duskmere::interface::components::widgets::item_list
