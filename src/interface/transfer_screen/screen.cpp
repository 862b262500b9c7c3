/*
 * Builds the two-panel transfer screen, keeps its lists in step with the item stores and tears it
 * down. The container named in TransferScreenState drives it all: show_transfer_screen builds a
 * tree for that container, rebuild_transfer_lists refills its slots and footer after a change, and
 * close_transfer_screen removes the tree once no container is named. TransferListState carries the
 * filter, the selection and the footer label between these steps. The building steps write it past
 * change detection, so that a change seen there comes from input or another system and not from
 * the drawing itself.
 */
#include "src/interface/transfer_screen/screen.hpp"

#include "engine/app/state.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/z_index.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/gameplay/items/item_rows.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/system/state.hpp"
#include "src/utils/ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace duskmere::interface::transfer_screen {

using engine::ecs::ChildSpawner;
using engine::ui::AlignItems;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::UiRect;
namespace item_list = gameplay::items::item_list;
namespace rich_text = components::widgets::rich_text;
namespace ui = utils::ui;

namespace {

// Rows of both stores before filtering. The row numbers in container_rows index the container
// vector here, so both have to come from the same build of the lists.
struct Lists {
    std::vector<item_list::ItemListRow> container;
    std::vector<item_list::ItemListRow> player;
};

// The container's rows the tab shows, the selection kept in range and its label.
void fill_list_state(TransferListState& list, const Lists& lists, const ItemStore& container,
                     std::size_t selected) {
    // These are row numbers and not copies. The selected name is therefore looked up in two steps:
    // with container_rows holding 2, 5 and selected_row 1, the label is the name of row 5.
    list.container_rows = item_list::visible_rows(lists.container, list.filter);
    list.selected_row = item_list::clamp_list_selection(list.container_rows.size(), selected, 0);
    // Cleared first so that an empty tab leaves no label from the previous selection, and the
    // footer then drops its take hint.
    list.selected_label.clear();
    if (list.selected_row < list.container_rows.size())
        list.selected_label = lists.container[list.container_rows[list.selected_row]].name;
    // Counts stacks and not rows, since this is the border between items and coins: with 3 stacks,
    // row number 3 is the coins row, whatever the filter shows.
    list.container_item_count = container.stacks.size();
}

// Root is an empty tag type placed on the list's outer node. The hover observers and the wheel
// scrolling walk up from a row or a scroll body to find it, so the list must be spawned inside the
// tagged node.
template <class Root>
void spawn_list(ChildSpawner& slot, const std::vector<item_list::ItemListRow>& rows,
                const std::vector<std::size_t>& visible, std::size_t selected, std::uint8_t filter,
                engine::math::Vec2 scroll, const assets::setup::AssetHandles& handles) {
    Node node;
    node.width = percent(100.0f);
    node.height = percent(100.0f);
    node.min_height = px(0.0f);
    node.flex_direction = FlexDirection::Column;
    node.row_gap = px(3.0f);
    ChildSpawner inside(slot.commands(), slot.spawn(std::move(node), Root{}).id());
    components::widgets::item_list::spawn_item_list(
        inside, rows, visible, selected, filter, handles,
        {.columns = components::widgets::item_list::NARROW_COLUMNS, .scroll = scroll});
}

void spawn_loot_list(ChildSpawner& slot, const Lists& lists, const TransferListState& list,
                     const assets::setup::AssetHandles& handles, engine::math::Vec2 scroll = {}) {
    spawn_list<TransferContainerListRoot>(slot, lists.container, list.container_rows, list.selected_row,
                                          list.filter, scroll, handles);
}

// The player's visible rows are worked out for this call and not stored, because the list state
// tracks a selection in the loot list only. The filter is the shared one, so a tab change affects
// both sides.
void spawn_player_list(ChildSpawner& slot, const Lists& lists, const TransferListState& list,
                       const assets::setup::AssetHandles& handles, engine::math::Vec2 scroll = {}) {
    const std::vector<std::size_t> shown = item_list::visible_rows(lists.player, list.filter);
    // Past every position: nothing is highlighted.
    spawn_list<TransferPlayerListRoot>(slot, lists.player, shown, shown.size(), list.filter, scroll, handles);
}

void spawn_footer_text(ChildSpawner& footer, std::string_view label,
                       const assets::setup::AssetHandles& handles) {
    rich_text::UiTextStyle style = rich_text::text_style(transfer_footer_text(label));
    style.font_size = 6.0f;
    rich_text::styled_text(std::move(style), footer, handles);
}

// One of the two panels; answers the content column.
ChildSpawner spawn_side(ChildSpawner& root, std::string_view title,
                        const assets::setup::AssetHandles& handles) {
    // Percentages size the panel on small screens and the pixel caps take over on large ones. On a
    // root 480 px wide, 46% gives about 221 px; at 640 px it would be 294, so the width stops at
    // 248.
    const engine::ecs::Entity panel = ui::spawn_panel(ui::panel_node().filling()
                                                          .with_outer_overrides({
                                                              ui::set_field("width", percent(46.0f)),
                                                              ui::set_field("height", percent(80.0f)),
                                                              ui::set_field("max_width", px(248.0f)),
                                                              ui::set_field("max_height", px(310.0f)),
                                                          }),
                                                      root, handles)
                                          .id();
    ChildSpawner in_panel(root.commands(), panel);
    Node column;
    column.width = percent(100.0f);
    column.height = percent(100.0f);
    column.flex_direction = FlexDirection::Column;
    column.padding = UiRect::all(px(12.0f));
    column.row_gap = px(8.0f);
    column.align_items = AlignItems::Stretch;
    ChildSpawner content(root.commands(), in_panel.spawn(std::move(column)).id());
    Node header;
    header.margin.bottom = px(4.0f);
    ChildSpawner in_header(root.commands(), content.spawn(std::move(header)).id());
    rich_text::UiTextStyle style = rich_text::text_style(title);
    style.font_size = 10.0f;
    rich_text::styled_text(std::move(style), in_header, handles);
    // The title is already the first child, so whatever the caller spawns into this column lands
    // below it, in spawn order.
    return content;
}

// The slot that takes the height left over by the title and footer. The zero minimum height lets
// it shrink below its content, so a long list stays inside the panel and scrolls instead of
// pushing the panel's other children out.
Node list_area() {
    Node node;
    node.flex_direction = FlexDirection::Column;
    node.flex_grow = 1.0f;
    node.min_height = px(0.0f);
    node.align_items = AlignItems::Stretch;
    return node;
}

} // namespace

// The take hint needs a name, so an empty label gives the short line. A label of Rope gives a line
// that starts with [E] Take Rope, followed by the same two hints.
std::string transfer_footer_text(std::string_view selected_label) {
    if (selected_label.empty())
        return "[R] Take All  \u00b7  [Esc] Close";
    return fmt::format("[E] Take {}  \u00b7  [R] Take All  \u00b7  [Esc] Close", selected_label);
}

// Runs again and again while a container is named, and builds only when no existing screen carries
// that container in its marker. Once built, later changes are left to rebuild_transfer_lists.
void show_transfer_screen(ComponentSpawner spawner, engine::ecs::Res<TransferScreenState> state,
                          engine::ecs::Query<Entity, const TransferScreen&> screens, Stores stores,
                          PlayerStores players, engine::ecs::ResMut<TransferListState> list,
                          engine::ecs::Res<ItemDefs> items) {
    if (!state->container)
        return;
    const Entity container = *state->container;
    bool up = false;
    for (const auto& [screen, marker] : screens) {
        if (marker.container == container)
            up = true;
    }
    if (up)
        return;
    // Whatever is still up belongs to another container, so switching straight from one container
    // to the next replaces the screen without a close in between.
    for (const auto& [screen, marker] : screens)
        spawner.commands.entity(screen).despawn();

    const auto container_store = stores.get(container);
    const auto player_store = players.single();
    // Nothing is built without both stores. The state still names the container, so the next run
    // tries again.
    if (!container_store || !player_store)
        return;
    const ItemStore& loot = *container_store;
    const ItemStore& carried = *player_store;
    const assets::setup::AssetHandles& handles = *spawner.assets;

    Lists lists{item_list::build_item_rows(loot, true, handles, *items),
                item_list::build_item_rows(carried, false, handles, *items)};
    // A new container starts from the first row and the default tab. Change detection is bypassed
    // because rebuild_transfer_lists runs later in the same chain and would otherwise take this
    // reset as a reason to rebuild lists that were just made.
    TransferListState& fresh = list.bypass_change_detection();
    fresh = TransferListState{};
    fill_list_state(fresh, lists, loot, 0);

    Node root_node = ui::full_screen();
    root_node.flex_direction = FlexDirection::Row;
    root_node.align_items = AlignItems::Center;
    root_node.justify_content = JustifyContent::Center;
    root_node.column_gap = px(12.0f);
    // The marker stores the container so that the check at the top of this function can recognise
    // the screen. Leaving the InGame state also despawns the tree, without any call from here.
    const Entity root =
        ui::spawn_root_node(ui::NodeTemplate{std::move(root_node)}, spawner.commands)
            .insert(TransferScreen{container}, engine::ui::GlobalZIndex{50},
                    engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame},
                    engine::picking::Pickable{})
            .id();

    ChildSpawner under_root(spawner.commands, root);
    ChildSpawner loot_side = spawn_side(under_root, "Loot", handles);
    // The slot is a lasting parent and the list inside it is disposable: a rebuild despawns the
    // slot's children and spawns a new list, while the panel around it stays. The player slot and
    // the footer work the same way.
    ChildSpawner loot_slot(spawner.commands, loot_side.spawn(list_area(), TransferContainerListSlot{}).id());
    spawn_loot_list(loot_slot, lists, fresh, handles);
    Node footer_node;
    footer_node.margin.top = px(4.0f);
    footer_node.justify_content = JustifyContent::Center;
    footer_node.align_items = AlignItems::Center;
    ChildSpawner footer(spawner.commands, loot_side.spawn(std::move(footer_node), TransferFooter{}).id());
    spawn_footer_text(footer, fresh.selected_label, handles);

    ChildSpawner player_side = spawn_side(under_root, "Inventory", handles);
    ChildSpawner player_slot(spawner.commands, player_side.spawn(list_area(), TransferPlayerListSlot{}).id());
    spawn_player_list(player_slot, lists, fresh, handles);
}

void rebuild_transfer_lists(
    ComponentSpawner spawner, TooltipManager tooltip, Screens screens,
    engine::ecs::Res<TransferScreenState> state,
    engine::ecs::Query<Entity, engine::ecs::Changed<ItemStore>> changed_stores,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>, engine::ecs::Changed<ItemStore>>
        changed_players,
    Stores stores, PlayerStores players,
    engine::ecs::Query<Entity, engine::ecs::With<TransferContainerListSlot>> container_slots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferPlayerListSlot>> player_slots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferFooter>> footers,
    engine::ecs::ResMut<TransferListState> list, engine::ecs::Res<ItemDefs> items,
    components::widgets::item_list::ScrollOffsets bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents) {
    if (screens.is_empty() || !state->container)
        return;
    const Entity container = *state->container;
    // Any one of three causes is enough: the open container's store, the player's store, or the
    // list state, which covers selection and tab changes. A change in some other container's store
    // is ignored.
    if (!changed_stores.contains(container) && changed_players.is_empty() && !list.is_changed())
        return;
    const auto container_store = stores.get(container);
    const auto player_store = players.single();
    const auto container_slot = container_slots.single();
    const auto player_slot = player_slots.single();
    const auto footer = footers.single();
    // Everything is looked up before anything is despawned, so a missing piece leaves the old
    // lists standing instead of half a screen.
    if (!container_store || !player_store || !container_slot || !player_slot || !footer)
        return;
    const ItemStore& loot = *container_store;
    const ItemStore& carried = *player_store;
    const assets::setup::AssetHandles& handles = *spawner.assets;
    // The old rows carry the observers that hide the tooltip when the pointer leaves. They are
    // about to be despawned, so the tooltip is hidden here instead of being left to them.
    tooltip.hide_tooltip();

    Lists lists{item_list::build_item_rows(loot, true, handles, *items),
                item_list::build_item_rows(carried, false, handles, *items)};
    // Refilling the state through the normal path would mark it as changed and bring on another
    // rebuild at the next run, without end.
    TransferListState& current = list.bypass_change_detection();
    // The old selection is passed in and clamped, so taking an item keeps the cursor near its
    // place. If position 4 was selected and only 3 rows remain, it is brought back into range.
    fill_list_state(current, lists, loot, current.selected_row);

    using components::widgets::item_list::list_scroll;
    // Both offsets are read before the slots are emptied, because they live on the scroll bodies
    // that go with the old lists. Without them each selection change would throw the lists back to
    // the top.
    const engine::math::Vec2 loot_scroll = list_scroll(*container_slot, bodies, parents);
    const engine::math::Vec2 carried_scroll = list_scroll(*player_slot, bodies, parents);
    spawner.commands.entity(*container_slot).despawn_children();
    ChildSpawner loot_slot(spawner.commands, *container_slot);
    spawn_loot_list(loot_slot, lists, current, handles, loot_scroll);
    spawner.commands.entity(*player_slot).despawn_children();
    ChildSpawner carried_slot(spawner.commands, *player_slot);
    spawn_player_list(carried_slot, lists, current, handles, carried_scroll);
    spawner.commands.entity(*footer).despawn_children();
    ChildSpawner footer_children(spawner.commands, *footer);
    spawn_footer_text(footer_children, current.selected_label, handles);
}

void scroll_transfer_lists(
    engine::ecs::MessageReader<engine::input::MouseWheel> wheel, Screens screens,
    engine::ecs::Query<Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                       engine::ecs::With<ListScrollBody>>
        bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<Entity, engine::ecs::Or<engine::ecs::With<TransferContainerListRoot>,
                                               engine::ecs::With<TransferPlayerListRoot>>>
        roots) {
    // The wheel is read before the check for an open screen, so turns made while it is closed are
    // used up and do not move a list opened later. Turns within one run add up: 1 and -1 cancel
    // out and nothing scrolls.
    float sum = 0.0f;
    for (const engine::input::MouseWheel* message : wheel.read())
        sum += message->y;
    if (screens.is_empty() || sum == 0.0f)
        return;
    // Only scroll bodies under one of this screen's two list roots are moved, which leaves lists
    // built elsewhere with the same widget alone.
    components::widgets::item_list::scroll_list_bodies(sum, bodies, parents,
                                                       [&](Entity at) { return roots.contains(at); });
}

void close_transfer_screen(engine::ecs::Commands commands, TooltipManager tooltip,
                           engine::ecs::Res<TransferScreenState> state, Screens screens) {
    // Clearing the container in the state is the whole request to close; the systems that do so
    // need not touch the tree. While a container is named the screen is left alone, even if it is
    // a different one, since show_transfer_screen handles that swap.
    if (state->container || screens.is_empty())
        return;
    tooltip.hide_tooltip();
    for (Entity screen : screens)
        commands.entity(screen).despawn();
}

} // namespace duskmere::interface::transfer_screen
