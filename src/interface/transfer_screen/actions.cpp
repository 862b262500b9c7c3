/*
 * Turns input on the transfer screen into messages and carries those messages out on the item
 * stores. Keys and double clicks only write take messages; the handle_take functions read them,
 * move stacks or coins from the container to the player, and remove a loot bag that has become
 * empty. TransferScreenState holds the open container, and clearing it is how each path here
 * closes the screen. TransferListState holds the filter, the visible rows and the selection, and
 * is changed here only by navigation.
 */
#include "src/interface/transfer_screen/screen.hpp"

namespace duskmere::interface::transfer_screen {

using actors::controls::adventure_just_pressed;
using actors::controls::AdventureAction;
using gameplay::items::item_store::saturating_add;

namespace {

// Clears the state when a loot bag was emptied by the take and despawns it.
void despawn_if_emptied_bag(engine::ecs::Commands& commands, Entity container, const TransferStores& stores,
                            engine::ecs::ResMut<TransferScreenState>& state) {
    const auto& store = stores.container.get();
    // A bag must have neither stacks nor coins left. Containers that are not loot bags stay in the
    // world, and on the screen, even when empty.
    if (!stores.loot_bag || !store.stacks.empty() || store.coins != 0)
        return;
    commands.entity(container).despawn();
    state->container.reset();
}

// The shared path of the three take handlers; `move` supplies only the change to the two stores. A
// container whose stores can no longer be found closes the screen, and the remaining messages are
// still handled.
template <class Message, class Move>
void take(engine::ecs::Commands& commands, engine::ecs::MessageReader<Message>& takes,
          const TransferStoreQueries& queries, engine::ecs::ResMut<TransferScreenState>& state, Move move) {
    for (const Message* message : takes.read()) {
        auto found = lookup_transfer_stores(queries, message->container);
        if (!found) {
            state->container.reset();
            continue;
        }
        // Both stores are marked as changed by hand because the move works on references that
        // bypass change detection. Without these calls, systems waiting for a change would miss
        // the transfer.
        found->container.set_changed();
        found->player.set_changed();
        move(*message, found->container.bypass_change_detection(), found->player.bypass_change_detection());
        // Has to follow the move, since it judges the bag by what is left in it.
        despawn_if_emptied_bag(commands, message->container, *found, state);
    }
}

// Entries below the item count are stacks and the one after them is the coins row. With 3 items,
// entries 0 to 2 take a stack and entry 3 takes the coins.
void write_take(std::size_t entry, Entity container, const TransferListState& list,
                engine::ecs::MessageWriter<TakeFromContainer>& take_one,
                engine::ecs::MessageWriter<TakeCoinsFromContainer>& take_coins) {
    if (entry < list.container_item_count)
        take_one.write(TakeFromContainer{container, entry});
    else
        take_coins.write(TakeCoinsFromContainer{container});
}

} // namespace

void handle_open_messages(engine::ecs::MessageReader<OpenTransferScreen> opens,
                          engine::ecs::ResMut<TransferScreenState> state) {
    for (const OpenTransferScreen* open : opens.read())
        if (state.get().container != open->container)
            state->container = open->container;
}

// Closes the screen when the open container is gone or has lost its Pickup tag or its ItemStore.
void check_container_alive(engine::ecs::ResMut<TransferScreenState> state,
                           engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Pickup>,
                                              engine::ecs::With<gameplay::items::item_store::ItemStore>>
                               containers) {
    const auto container = state.get().container;
    if (container && !containers.contains(*container))
        state->container.reset();
}

// Only the state is cleared here; the container itself is untouched.
void close_on_escape(actors::controls::AdventureActions actions, Screens screens,
                     engine::ecs::ResMut<TransferScreenState> state) {
    if (!screens.is_empty() && adventure_just_pressed(actions, AdventureAction::CloseScreen))
        state->container.reset();
}

void navigate_transfer(actors::controls::AdventureActions actions,
                       engine::ecs::MessageReader<components::widgets::item_list::ListTabClicked> tabs,
                       engine::ecs::Query<const engine::ecs::ChildOf&> parents, Screens screens,
                       engine::ecs::ResMut<TransferListState> list) {
    namespace widget = components::widgets::item_list;
    // Read before the check for an open screen, so that clicks are used up even when there is none
    // and cannot pick a tab later.
    const auto clicked = widget::clicked_tab(tabs, parents, [&](Entity at) { return screens.contains(at); });
    if (screens.is_empty())
        return;
    if (const auto tab = widget::chosen_tab(list.get().filter, clicked,
                                            adventure_just_pressed(actions, AdventureAction::NextTab),
                                            adventure_just_pressed(actions, AdventureAction::PreviousTab))) {
        list->filter = *tab;
        // The old row belongs to the previous filter's list, so the selection starts from the top.
        // Returning here also keeps a list key pressed in the same frame from stepping through
        // rows that are about to change.
        list->selected_row = 0;
        return;
    }
    int step = 0;
    // Down wins when both keys are pressed in one frame.
    if (adventure_just_pressed(actions, AdventureAction::ListDown))
        step = 1;
    else if (adventure_just_pressed(actions, AdventureAction::ListUp))
        step = -1;
    else
        return;
    const std::size_t n = list.get().container_rows.size();
    std::size_t position = 0;
    // The selection stops at the ends and does not wrap. The guard also keeps n - 1 from
    // underflowing. If the list shrank to 5 rows while row 7 was selected, up gives min(6, 4) = 4
    // and down gives 4 as well; an empty list gives 0.
    if (n > 0) {
        const std::size_t current = list.get().selected_row;
        if (step < 0)
            position = current == 0 ? 0 : std::min(current - 1, n - 1);
        else
            position = current >= n - 1 ? n - 1 : current + 1;
    }
    // Writes only on a real move, so a key held against the end of the list does not mark it as
    // changed.
    if (position != list.get().selected_row)
        list->selected_row = position;
}

void handle_key_e(actors::controls::AdventureActions actions, Screens screens,
                  engine::ecs::Res<TransferScreenState> state, engine::ecs::Res<TransferListState> list,
                  engine::ecs::MessageWriter<TakeFromContainer> take_one,
                  engine::ecs::MessageWriter<TakeCoinsFromContainer> take_coins) {
    if (screens.is_empty() || !adventure_just_pressed(actions, AdventureAction::Interact) ||
        !state->container)
        return;
    // Covers an empty list as well as a selection left beyond the end.
    if (list->selected_row >= list->container_rows.size())
        return;
    // The selected row is a position among the visible rows, and container_rows translates it to
    // an entry. With rows {2, 5}, row 1 means entry 5.
    write_take(list->container_rows[list->selected_row], *state->container, *list, take_one, take_coins);
}

// The message names only the container, so the filter and the selected row have no say in what is
// taken.
void handle_key_r(actors::controls::AdventureActions actions, Screens screens,
                  engine::ecs::Res<TransferScreenState> state,
                  engine::ecs::MessageWriter<TakeAllFromContainer> take_all) {
    if (!screens.is_empty() && adventure_just_pressed(actions, AdventureAction::TakeAll) && state->container)
        take_all.write(TakeAllFromContainer{*state->container});
}

// Takes an entry on a double click, meaning two clicks on the same entry less than 400 ms apart. A
// click on another entry starts over with that one.
void handle_container_row_clicks(engine::ecs::Res<engine::app::Time> time,
                                 engine::ecs::MessageReader<ContainerRowClicked> clicks,
                                 engine::ecs::Local<RowClickMemory> memory,
                                 engine::ecs::Res<TransferScreenState> state,
                                 engine::ecs::Res<TransferListState> list,
                                 engine::ecs::MessageWriter<TakeFromContainer> take_one,
                                 engine::ecs::MessageWriter<TakeCoinsFromContainer> take_coins) {
    const engine::app::Duration now = time->elapsed;
    for (const ContainerRowClicked* click : clicks.read()) {
        const std::size_t entry = click->entry_index;
        // After a hit the memory is switched off, so a third quick click counts as a first one.
        // Clicks at 0, 300 and 500 ms take once, at 300; another at 600 would take again. Clicks
        // read in the same frame share one time and count as 0 ms apart.
        if (memory->remembered && memory->entry_index == entry &&
            now - memory->at < engine::app::Duration::from_millis(400)) {
            *memory = RowClickMemory{false, entry, now};
            if (state->container)
                write_take(entry, *state->container, *list, take_one, take_coins);
            continue;
        }
        *memory = RowClickMemory{true, entry, now};
    }
}

void handle_take_one(engine::ecs::Commands commands, engine::ecs::MessageReader<TakeFromContainer> takes,
                     TransferStoreQueries stores, engine::ecs::ResMut<TransferScreenState> state) {
    take(commands, takes, stores, state,
         [](const TakeFromContainer& message, ItemStore& from, ItemStore& to) {
             // The index counts entries in the container's store, not rows on the screen, so it
             // must already have been translated when the message was written.
             gameplay::items::item_store::transfer_stack(from, message.entry_index, to);
         });
}

void handle_take_coins(engine::ecs::Commands commands,
                       engine::ecs::MessageReader<TakeCoinsFromContainer> takes, TransferStoreQueries stores,
                       engine::ecs::ResMut<TransferScreenState> state) {
    take(commands, takes, stores, state, [](const TakeCoinsFromContainer&, ItemStore& from, ItemStore& to) {
        // Saturates: a purse at the top must not wrap round to a handful.
        to.coins = saturating_add(to.coins, from.coins);
        // Cleared only after the sum is made, and cleared in full even when the sum was capped, so
        // the same coins cannot be taken twice.
        from.coins = 0;
    });
}

void handle_take_all(engine::ecs::Commands commands, engine::ecs::MessageReader<TakeAllFromContainer> takes,
                     TransferStoreQueries stores, engine::ecs::ResMut<TransferScreenState> state) {
    take(commands, takes, stores, state, [](const TakeAllFromContainer&, ItemStore& from, ItemStore& to) {
        // A loot bag is removed afterwards only if this leaves it with no stacks and no coins.
        gameplay::items::item_store::transfer_all(from, to);
    });
}

} // namespace duskmere::interface::transfer_screen
