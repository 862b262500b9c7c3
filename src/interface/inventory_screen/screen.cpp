/*
 * Builds the inventory panel when the shared state says open, then keeps it current by replacing
 * only what hangs under two lasting nodes, the list slot and the footer. InventoryListState joins
 * the systems: keys, tab clicks and row hover write the filter or the selection into it, and that
 * change, or a change of the player's store, makes rebuild_list derive rows, use target and totals
 * again. Derived values are written past change detection, so a result does not count as a new
 * reason to rebuild. Closing works through the `open` flag alone: whoever clears it,
 * close_inventory_screen removes the tree.
 */
#include "src/interface/inventory_screen/screen.hpp"

#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/z_index.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/gameplay/items/item_rows.hpp"
#include "src/gameplay/items/stack_tooltip.hpp"
#include "src/interface/components/widgets/inventory_footer.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/system/state.hpp"
#include "src/utils/ui.hpp"

#include <algorithm>

namespace duskmere::interface::inventory_screen {

using components::widgets::item_list::ListRow;
using components::widgets::item_list::ListScrollBody;
using engine::ecs::ChildSpawner;
using engine::ecs::Entity;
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

// What one build of list and footer needs, derived from the store and dropped afterwards. Only the
// visible indices, the selection and the id of the use target outlive it, in InventoryListState.
struct View {
    std::vector<item_list::ItemListRow> rows;
    std::optional<item_list::UseTarget> use;
    float weight = 0.0f;
    float capacity = 0.0f;
    std::uint32_t coins = 0;
};

// Shared by the first build and every rebuild. The default scroll starts a new screen at the top;
// rebuild_list passes the old offset instead. The InventoryListRoot marker is what the tab, wheel
// and hover code look for among a node's ancestors to tell this list from others.
void spawn_list_content(ChildSpawner& slot, const View& view, const InventoryListState& list,
                        const assets::setup::AssetHandles& handles, engine::math::Vec2 scroll = {}) {
    Node node;
    node.width = percent(100.0f);
    node.height = percent(100.0f);
    node.flex_direction = FlexDirection::Column;
    node.row_gap = px(3.0f);
    node.min_height = px(0.0f);
    ChildSpawner inside(slot.commands(), slot.spawn(std::move(node), InventoryListRoot{}).id());
    components::widgets::item_list::spawn_item_list(inside, view.rows, list.visible, list.selected,
                                                    list.filter, handles, {.scroll = scroll});
}

void spawn_footer_content(ChildSpawner& footer, const View& view,
                          const assets::setup::AssetHandles& handles) {
    // Stays empty when the selection has no use target, so the footer gets no item name.
    std::optional<std::string> use_name;
    if (view.use)
        use_name = view.use->name;
    components::widgets::inventory_footer::spawn_inventory_footer(footer, handles, view.weight, view.capacity,
                                                                  view.coins, use_name);
}

} // namespace

void show_inventory_screen(ComponentSpawner spawner, engine::ecs::Res<InventoryScreenState> state,
                           engine::ecs::Query<Entity, engine::ecs::With<InventoryScreen>> screens,
                           PlayerStores players, engine::ecs::ResMut<InventoryListState> list,
                           engine::ecs::Res<ItemDefs> items, engine::ecs::Res<AbilityDefs> abilities) {
    // This runs each frame in explore mode, so the second test is what keeps an open inventory
    // from gaining another panel per frame. If the player is missing below, `open` stays set and
    // the build is tried again in the next frame.
    if (!state->open || !screens.is_empty())
        return;
    const auto player = players.single();
    if (!player)
        return;
    const auto& [store, capacity] = *player;
    const assets::setup::AssetHandles& handles = *spawner.assets;

    // A marked change would make rebuild_list replace the list that is about to be built here. The
    // reset puts each opening on filter 0 with position 0 selected, whatever was chosen the last
    // time.
    InventoryListState& fresh = list.bypass_change_detection();
    fresh = InventoryListState{};
    View view;
    view.rows = item_list::build_item_rows(store, false, handles, *items);
    // The literal zeros here and in the next call are the filter and the selection as just reset;
    // they have to change together with the defaults of InventoryListState.
    fresh.visible = item_list::visible_rows(view.rows, 0);
    view.use = item_list::resolve_use_target(view.rows, fresh.visible, 0, handles, *items, *abilities);
    view.weight = item_list::carried_weight(store, handles, *items);
    view.coins = store.coins;
    view.capacity = capacity.value;
    // Needs no else branch, since the reset already left the target empty.
    if (view.use)
        fresh.use_target = view.use->id;

    Node root_node = ui::full_screen();
    root_node.flex_direction = FlexDirection::Column;
    root_node.align_items = AlignItems::Center;
    root_node.justify_content = JustifyContent::Center;
    // The exit tag removes the tree when `InGame` is left, even with `open` still set; during the
    // game close_inventory_screen does it.
    const Entity root =
        spawner.commands
            .spawn(std::move(root_node), InventoryScreen{}, engine::ui::GlobalZIndex{50},
                   engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame})
            .id();

    ChildSpawner under_root(spawner.commands, root);
    // The panel takes 72% by 80% of the root until the pixel caps hold it. A root 600 px wide
    // gives 432 px, while one 1000 px wide would give 720 px and is held at 520; the caps take
    // over above about 722 px of width and 387 px of height.
    const Entity panel = ui::spawn_panel(ui::panel_node().filling()
                                             .with_outer_overrides({
                                                 ui::set_field("width", percent(72.0f)),
                                                 ui::set_field("height", percent(80.0f)),
                                                 ui::set_field("max_width", px(520.0f)),
                                                 ui::set_field("max_height", px(310.0f)),
                                             }),
                                         under_root, handles)
                             .id();
    ChildSpawner in_panel(spawner.commands, panel);
    Node column;
    column.width = percent(100.0f);
    column.height = percent(100.0f);
    column.flex_direction = FlexDirection::Column;
    column.padding = UiRect::all(px(12.0f));
    column.row_gap = px(8.0f);
    column.align_items = AlignItems::Stretch;
    ChildSpawner content(spawner.commands, in_panel.spawn(std::move(column)).id());

    Node title_row;
    title_row.flex_direction = FlexDirection::Row;
    title_row.align_items = AlignItems::Center;
    title_row.justify_content = JustifyContent::SpaceBetween;
    title_row.margin.bottom = px(4.0f);
    ChildSpawner title(spawner.commands, content.spawn(std::move(title_row)).id());
    rich_text::UiTextStyle title_text = rich_text::text_style("Inventory");
    title_text.font_size = 10.0f;
    rich_text::styled_text(std::move(title_text), title, handles);

    Node slot_node;
    slot_node.flex_direction = FlexDirection::Column;
    slot_node.flex_grow = 1.0f;
    // A flex item does not normally shrink below its content. A minimum of zero lets the slot take
    // just the space between title and footer, so a long list scrolls inside it instead of pushing
    // the footer out.
    slot_node.min_height = px(0.0f);
    slot_node.align_items = AlignItems::Stretch;
    // Slot and footer live as long as the screen, and rebuild_list finds them by their markers. It
    // needs exactly one of each.
    ChildSpawner slot(spawner.commands, content.spawn(std::move(slot_node), InventoryListSlot{}).id());
    spawn_list_content(slot, view, fresh, handles);

    Node footer_node;
    footer_node.flex_direction = FlexDirection::Row;
    footer_node.margin.top = px(4.0f);
    footer_node.align_items = AlignItems::Center;
    footer_node.justify_content = JustifyContent::SpaceBetween;
    ChildSpawner footer(spawner.commands, content.spawn(std::move(footer_node), InventoryFooter{}).id());
    spawn_footer_content(footer, view, handles);
}

// Handles at most one kind of input per frame: tab, then selection, then use. The early returns
// matter for the use, because `use_target` still belongs to the old selection until rebuild_list,
// next in the chain, has run. Without them, Down and Interact in one frame would use the item just
// left.
void navigate_inventory(actors::controls::AdventureActions actions,
                        engine::ecs::MessageReader<components::widgets::item_list::ListTabClicked> tabs,
                        engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                        engine::ecs::Query<Entity, engine::ecs::With<InventoryListRoot>> roots,
                        engine::ecs::Query<Entity, engine::ecs::With<InventoryScreen>> screens,
                        engine::ecs::ResMut<InventoryListState> list,
                        engine::ecs::MessageWriter<UseItemFromInventory> use) {
    namespace widget = components::widgets::item_list;
    // Read before the screen test so that clicks do not wait in the reader for a later opening.
    // The predicate accepts only tabs that lie under the inventory's own list.
    const auto clicked = widget::clicked_tab(tabs, parents, [&](Entity at) { return roots.contains(at); });
    if (screens.is_empty())
        return;
    using actors::controls::AdventureAction;
    const auto pressed = [&](AdventureAction a) {
        return actors::controls::adventure_just_pressed(actions, a);
    };
    if (const auto tab = widget::chosen_tab(list.get().filter, clicked, pressed(AdventureAction::NextTab),
                                            pressed(AdventureAction::PreviousTab))) {
        // Reads go through get(), while a write through the arrow counts as a change and sets off
        // rebuild_list.
        list->filter = *tab;
        // A selection is a position among the filtered rows, so the old number would mean another
        // item under the new filter.
        list->selected = 0;
        return;
    }
    const bool up = pressed(AdventureAction::ListUp);
    const bool down = pressed(AdventureAction::ListDown);
    if (up || down) {
        const std::size_t moved =
            item_list::clamp_list_selection(list.get().visible.size(), list.get().selected, down ? 1 : -1);
        // If the clamp gives back the old position, nothing is written and no rebuild follows.
        if (moved != list.get().selected)
            list->selected = moved;
        return;
    }
    // Sends only the id and leaves the store alone. Once the use alters the store, the
    // changed-store query in rebuild_list brings the list up to date.
    if (pressed(AdventureAction::Interact) && list.get().use_target)
        use.write(UseItemFromInventory{*list.get().use_target});
}

void rebuild_list(
    ComponentSpawner spawner, TooltipManager tooltip,
    engine::ecs::Query<Entity, engine::ecs::With<InventoryScreen>> screens,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>, engine::ecs::Changed<ItemStore>>
        changed_stores,
    PlayerStores players, engine::ecs::Query<Entity, engine::ecs::With<InventoryListSlot>> slots,
    engine::ecs::Query<Entity, engine::ecs::With<InventoryFooter>> footers,
    engine::ecs::ResMut<InventoryListState> list, engine::ecs::Res<ItemDefs> items,
    engine::ecs::Res<AbilityDefs> abilities, components::widgets::item_list::ScrollOffsets bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents) {
    if (screens.is_empty())
        return;
    // Two separate triggers: the list state changes through input, the store through anything that
    // adds or takes items.
    if (!list.is_changed() && changed_stores.is_empty())
        return;
    const auto player = players.single();
    const auto slot = slots.single();
    const auto footer = footers.single();
    if (!player || !slot || !footer)
        return;
    const auto& [store, capacity] = *player;
    const assets::setup::AssetHandles& handles = *spawner.assets;
    // The hovered row is despawned below together with its own Out observer, so the tooltip has to
    // be taken down here.
    tooltip.hide_tooltip();

    InventoryListState& state = list.bypass_change_detection();
    View view;
    view.rows = item_list::build_item_rows(store, false, handles, *items);
    // The order is fixed: the visible rows depend on the filter, the selection on the number of
    // visible rows, and the use target on the selection.
    state.visible = item_list::visible_rows(view.rows, state.filter);
    // A step of 0 only brings the position back into range: with position 2 selected, a list that
    // shrinks to two rows has 1 as its highest position.
    state.selected = item_list::clamp_list_selection(state.visible.size(), state.selected, 0);
    view.use =
        item_list::resolve_use_target(view.rows, state.visible, state.selected, handles, *items, *abilities);
    // Written in both cases, because the state still holds the former target; left in place,
    // Interact would send the id of an item no longer selected.
    state.use_target = view.use ? std::optional<std::string>(view.use->id) : std::nullopt;
    view.weight = item_list::carried_weight(store, handles, *items);
    view.coins = store.coins;
    view.capacity = capacity.value;

    // Has to come before the despawn, since the offset is kept on the scroll body below the slot.
    // Without it each selection step would throw the list back to the top.
    const engine::math::Vec2 scroll = components::widgets::item_list::list_scroll(*slot, bodies, parents);
    spawner.commands.entity(*slot).despawn_children();
    ChildSpawner slot_children(spawner.commands, *slot);
    spawn_list_content(slot_children, view, state, handles, scroll);
    spawner.commands.entity(*footer).despawn_children();
    ChildSpawner footer_children(spawner.commands, *footer);
    spawn_footer_content(footer_children, view, handles);
}

void scroll_inventory_list(engine::ecs::MessageReader<engine::input::MouseWheel> wheel,
                           engine::ecs::Query<Entity, engine::ecs::With<InventoryScreen>> screens,
                           engine::ecs::Query<Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                                              engine::ecs::With<ListScrollBody>>
                               bodies,
                           engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                           engine::ecs::Query<Entity, engine::ecs::With<InventoryListRoot>> roots) {
    // Summed before the screen test, so wheel movement made while no screen is up is consumed and
    // not applied at the next opening. Messages of 1, 1 and -1 add up to 1, one 20 px step.
    float sum = 0.0f;
    for (const engine::input::MouseWheel* message : wheel.read())
        sum += message->y;
    if (screens.is_empty() || sum == 0.0f)
        return;
    // Moves the scroll position directly without touching InventoryListState, so scrolling causes
    // no rebuild.
    components::widgets::item_list::scroll_list_bodies(sum, bodies, parents,
                                                       [&](Entity at) { return roots.contains(at); });
}

void close_inventory_screen(engine::ecs::Commands commands, TooltipManager tooltip,
                            engine::ecs::Res<InventoryScreenState> state,
                            engine::ecs::Query<Entity, engine::ecs::With<InventoryScreen>> screens) {
    // Tests the flag's present value rather than its change, so it does not matter which system
    // cleared it or when. The list state is left as it is, because the next opening resets it.
    if (state->open || screens.is_empty())
        return;
    tooltip.hide_tooltip();
    for (Entity screen : screens)
        commands.entity(screen).despawn();
}

void show_item_tooltip(
    TooltipManager& tooltip,
    const engine::ecs::Query<const ItemStore&, engine::ecs::With<actors::tags::Player>>& players,
    const ItemDefs& items, std::size_t index) {
    // Without content the tooltip is left as it was, not hidden.
    if (auto content =
            gameplay::items::stack_tooltip::player_stack_tooltip(players, *tooltip.ui, items, index))
        tooltip.show_tooltip_content(*content);
}

// Fires for each ListRow added anywhere, hence the ancestor test. The observers sit on the row
// itself, so they go with it at a rebuild and the replacement rows get their own.
void attach_inventory_hover_observers(
    engine::ecs::On<engine::ecs::OnAdd<ListRow>> added, engine::ecs::Commands commands,
    engine::ecs::Query<const ListRow&> rows, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<Entity, engine::ecs::With<InventoryListRoot>> roots) {
    const Entity row = added.target();
    const auto found = rows.get(row);
    if (!found)
        return;
    // This is the row's index in the unfiltered list, copied into the observers below.
    const std::size_t index = (*found).index;
    if (!components::widgets::item_list::lies_under(row, parents,
                                                    [&](Entity at) { return roots.contains(at); }))
        return;
    auto entity = commands.entity(row);
    entity.observe([index](engine::ecs::On<engine::picking::Pointer<engine::picking::Over>>,
                           engine::ecs::Res<components::widgets::item_list::PointerMotion> motion,
                           engine::ecs::ResMut<InventoryListState> list) {
        // A rebuild can put a new row under a resting pointer, which also counts as Over. Without
        // this test, moving the selection by key would let the pointer's row take it straight
        // back.
        if (!motion->moved)
            return;
        const auto& visible = list.get().visible;
        // Turns the row index into a position: with visible rows 0, 3 and 4, row 3 is position 1.
        // A row the filter no longer keeps selects nothing.
        const auto at = std::find(visible.begin(), visible.end(), index);
        if (at == visible.end())
            return;
        const auto position = static_cast<std::size_t>(at - visible.begin());
        if (position != list.get().selected)
            list->selected = position;
    });
    // Has no motion test, unlike the selection, so a row rebuilt under a resting pointer can bring
    // back the tooltip that rebuild_list hid.
    entity.observe(
        [index](engine::ecs::On<engine::picking::Pointer<engine::picking::Over>>, TooltipManager tooltip,
                engine::ecs::Query<const ItemStore&, engine::ecs::With<actors::tags::Player>> players,
                engine::ecs::Res<ItemDefs> items) { show_item_tooltip(tooltip, players, *items, index); });
    entity.observe([](engine::ecs::On<engine::picking::Pointer<engine::picking::Out>>,
                      TooltipManager tooltip) { tooltip.hide_tooltip(); });
}

} // namespace duskmere::interface::inventory_screen
