// Stores: adding, removing and moving stacks and coins, counts that stop at the u32 maximum, the
// category filter of item lists and the tooltip of one stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_list.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/stack_tooltip.hpp"
#include "src/interface/components/tools/item_tooltip.hpp"

namespace items_test {

using namespace duskmere::gameplay::items::item_store;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_list::ItemListRow;
using duskmere::gameplay::items::item_list::row_category;
using duskmere::gameplay::items::item_list::visible_rows;
using duskmere::interface::components::tools::tooltip_manager::build_item_tooltip_rows;
using duskmere::interface::components::tools::tooltip_manager::TooltipContent;

// The largest u32. Cases start at or just below it, so any unchecked addition would wrap round to
// a small number.
constexpr std::uint32_t MAX = 4294967295u;

// One row of the table test: two stores, an operation on them and the full expected contents of
// both afterwards. Both are compared even if the operation concerns only one, so a side effect on
// the other shows up.
struct StoreCase {
    const char* what;
    ItemStore source;
    ItemStore destination;
    std::function<std::uint32_t(ItemStore&, ItemStore&)> op; // answers the operation's result, 0 if none
    std::vector<ItemStack> source_after;
    std::uint32_t source_coins_after;
    std::vector<ItemStack> destination_after;
    std::uint32_t destination_coins_after;
    // Last and with a default, so rows whose operation answers 0 can leave it out.
    std::uint32_t result = 0;
};

TEST(ItemStores, Operations) {
    // Removing 5 of "a" from stacks of 2 and 4 takes 2, then 3: the first stack vanishes and the
    // second keeps 1. transfer_all answers the coins that left the source, not the new total: 12
    // where the destination ends at 17, and still 10 where only 3 fit below the maximum and the
    // rest is lost.
    const StoreCase cases[] = {
        {"adding merges into the first stack of the id",
         {},
         {},
         [](ItemStore& s, ItemStore&) {
             // Another id goes in between the two tooth calls, so the 3 must find the stack by id
             // and not simply join the last one: 2 + 3 = 5.
             add_item_to_store(s, "orc_tooth", 2);
             add_item_to_store(s, "bone_shard", 1);
             add_item_to_store(s, "orc_tooth", 3);
             return 0u;
         },
         {{"orc_tooth", 5}, {"bone_shard", 1}},
         0,
         {},
         0},
        {"adding 0 of a new id appends an empty stack that the next removal purges",
         {{{"a", 1}}, 0},
         {},
         [](ItemStore& s, ItemStore& d) {
             // An amount of 0 is not ignored for a new id: it leaves a stack {"x", 0} in the
             // store.
             add_item_to_store(s, "x", 0);
             d.stacks = s.stacks; // what the store held in between
             // No stack matches "nothing", so the answer is 0, yet the call still clears out every
             // stack with count 0.
             return remove_item_from_store(s.stacks, "nothing", 1);
         },
         {{"a", 1}},
         0,
         {{"a", 1}, {"x", 0}},
         0,
         0},
        {"removal walks the stacks in order",
         {{{"a", 2}, {"b", 1}, {"a", 4}}, 0},
         {},
         [](ItemStore& s, ItemStore&) { return remove_item_from_store(s.stacks, "a", 5); },
         {{"b", 1}, {"a", 1}},
         0,
         {},
         0,
         5},
        {"removing more than held answers what was there",
         {{{"a", 1}}, 0},
         {},
         [](ItemStore& s, ItemStore&) { return remove_item_from_store(s.stacks, "a", 3); },
         {},
         0,
         {},
         0,
         1},
        {"transfer_stack moves the stack and merges it",
         {{{"a", 2}, {"b", 3}, {"c", 1}}, 7},
         {{{"b", 1}}, 0},
         [](ItemStore& s, ItemStore& d) {
             // Index 1 is the stack of 3 "b", which joins the single "b" over there to make 4. The
             // source keeps its 7 coins, since only the stack moves.
             transfer_stack(s, 1, d);
             return 0u;
         },
         {{"a", 2}, {"c", 1}},
         7,
         {{"b", 4}},
         0},
        {"transfer_stack past the end does nothing",
         {{{"a", 2}}, 1},
         {{{"b", 1}}, 2},
         [](ItemStore& s, ItemStore& d) {
             // The source has one stack, so 1 is the first index out of range and 99 lies well
             // beyond; both must leave the two stores alone.
             transfer_stack(s, 1, d);
             transfer_stack(s, 99, d);
             return 0u;
         },
         {{"a", 2}},
         1,
         {{"b", 1}},
         2},
        {"transfer_all moves stacks and coins",
         {{{"a", 2}, {"b", 3}}, 12},
         {{{"b", 1}}, 5},
         [](ItemStore& s, ItemStore& d) { return transfer_all(s, d); },
         {},
         0,
         {{"b", 4}, {"a", 2}},
         17,
         12},
        {"counts stop at the maximum",
         {{{"a", MAX - 1}}, 0},
         {},
         [](ItemStore& s, ItemStore&) {
             // MAX - 1 + 5 would wrap to 3. The next call adds the largest amount possible to a
             // stack that is already full.
             add_item_to_store(s, "a", 5);
             add_item_to_store(s, "a", MAX);
             return count_in_store(s, "a");
         },
         {{"a", MAX}},
         0,
         {},
         0,
         MAX},
        {"transfer_all saturates the destination's coins and stacks",
         {{{"a", 10}}, 10},
         {{{"a", MAX - 3}}, MAX - 3},
         [](ItemStore& s, ItemStore& d) { return transfer_all(s, d); },
         {},
         0,
         {{"a", MAX}},
         MAX,
         10},
        {"a count over several stacks of one id stops at the maximum",
         {{{"a", MAX}, {"b", 1}, {"a", MAX}}, 0},
         {},
         [](ItemStore& s, ItemStore&) { return count_in_store(s, "a") + count_in_store(s, "b") - 1; },
         {{"a", MAX}, {"b", 1}, {"a", MAX}},
         0,
         {},
         0,
         MAX},
    };
    for (const StoreCase& c : cases) {
        // The operations change their arguments and the table is const, so each case works on
        // copies.
        ItemStore source = c.source;
        ItemStore destination = c.destination;
        // Runs the operation, so it has to come before the comparisons below. In the last case the
        // sum itself wraps: MAX + 1 gives 0, and taking 1 away gives MAX again, which holds only
        // if "a" stops at MAX and "b" counts 1.
        EXPECT_EQ(c.op(source, destination), c.result) << c.what;
        EXPECT_EQ(source.stacks, c.source_after) << c.what;
        EXPECT_EQ(source.coins, c.source_coins_after) << c.what;
        EXPECT_EQ(destination.stacks, c.destination_after) << c.what;
        EXPECT_EQ(destination.coins, c.destination_coins_after) << c.what;
    }
}

// The tooltip tests count on these defaults: 0.5 and 25 appear again in their expected rows. The
// markup in the description is there to show that the tooltip passes it on unchanged.
ItemDef make_def(ItemKind kind, float weight = 0.5f, std::uint32_t value = 25) {
    return ItemDef{"potion", "Potion", "Drink [b]it[/b]", {}, std::move(kind), weight, value};
}

TEST(ItemLists, CategoriesAndFilters) {
    const ItemDef usable = make_def(ItemKind{ItemKind::Usable{"heal"}});
    const ItemDef material = make_def(ItemKind{ItemKind::Material{}});
    const ItemDef trade = make_def(ItemKind{ItemKind::TradeGood{}});
    EXPECT_EQ(row_category(&usable), 1);
    EXPECT_EQ(row_category(&material), 2);
    EXPECT_EQ(row_category(&trade), 3);
    // A null definition, meaning an item that isn't known, gets 0, a category no real kind has.
    EXPECT_EQ(row_category(nullptr), 0);

    std::vector<ItemListRow> rows(5);
    const std::uint8_t categories[] = {1, 2, 0, 3, 2};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = "item" + std::to_string(i);
        rows[i].category = categories[i];
    }
    // This row has category 0 like an unknown item, but its id makes it the coin row, which shows
    // under every filter.
    rows[2].id = "__coins";
    using Rows = std::vector<std::size_t>;
    // The answers are indexes into `rows`, in row order. Filter 0 lets everything through; filter
    // 2, for example, gives rows 1 and 4 by category and row 2 as the coins.
    EXPECT_EQ(visible_rows(rows, 0), (Rows{0, 1, 2, 3, 4}));
    EXPECT_EQ(visible_rows(rows, 1), (Rows{0, 2}));
    EXPECT_EQ(visible_rows(rows, 2), (Rows{1, 2, 4}));
    EXPECT_EQ(visible_rows(rows, 3), (Rows{2, 3}));
    // Row 0 matched filter 1 until now. With category 0 and an ordinary id it drops out, and only
    // the coin row is left.
    rows[0].id = "unloaded";
    rows[0].category = 0;
    EXPECT_EQ(visible_rows(rows, 1), (Rows{2})) << "an unknown item shows only under All";
}

TEST(ItemTooltip, Rows) {
    const TooltipContent one = build_item_tooltip_rows(make_def(ItemKind{ItemKind::Material{}}), 1, 0.5f);
    EXPECT_EQ(one.title, "Potion");
    EXPECT_EQ(one.description, "Drink [b]it[/b]");
    // A single item gets no Count row.
    EXPECT_EQ(one.rows,
              (decltype(one.rows){{"Kind", "Materials"}, {"Weight", "0.5"}, {"Value", "25 coins"}}));

    const TooltipContent three =
        build_item_tooltip_rows(make_def(ItemKind{ItemKind::Usable{"heal"}}), 3, 3 * 0.5f);
    // Weight is that of the whole stack, 3 * 0.5 = 1.5, while Value stays the price of one unit.
    // The Count row comes last, written with a multiplication sign.
    EXPECT_EQ(three.rows,
              (decltype(three.rows){
                  {"Kind", "Usable"}, {"Weight", "1.5"}, {"Value", "25 coins"}, {"Count", "\u00d73"}}));
}

// Carries the arguments into probe_stack and its answer back out. It holds plain pointers, so the
// handles and definitions must outlive the run.
struct StackProbe {
    const duskmere::assets::setup::AssetHandles* handles;
    const engine::asset::Assets<ItemDef>* defs;
    std::size_t index;
    std::optional<TooltipContent> out;
};
// PlayerStores is a system parameter, so the tooltip function is called from within a system; this
// one does just that and stores the answer in the probe.
void probe_stack(engine::ecs::In<StackProbe*> probe,
                 duskmere::gameplay::items::stack_tooltip::PlayerStores players) {
    StackProbe& p = *probe.value;
    p.out =
        duskmere::gameplay::items::stack_tooltip::player_stack_tooltip(players, *p.handles, *p.defs, p.index);
}

// The player-stack rule over a small world: which stores and definitions give a tooltip.
struct StackWorld {
    engine::app::App app;
    duskmere::assets::setup::AssetHandles handles;
    engine::asset::Assets<ItemDef> defs;

    StackWorld() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        handles.items["potion"] = defs.add(make_def(ItemKind{ItemKind::TradeGood{}}));
        // Known id whose definition is gone: the handle no longer resolves.
        auto gone = defs.add(make_def(ItemKind{ItemKind::Material{}}));
        // The id stays in the item map while its definition is removed below. This differs from an
        // id that was never in the map, and the test checks both.
        handles.items["gone"] = gone;
        defs.remove(gone.id());
    }
    // Can be called again to put a second player into the world.
    engine::ecs::Entity player(ItemStore store) {
        return app.world().spawn(duskmere::actors::tags::Player{}, std::move(store));
    }
    // Runs the probe as a system and reports a failure to run it, so that an empty answer really
    // comes from the tooltip rule and not from a system that never ran.
    std::optional<TooltipContent> content(std::size_t index) {
        StackProbe probe{&handles, &defs, index, std::nullopt};
        EXPECT_TRUE(engine::ecs::run_system_cached_with(app.world(), &probe_stack, &probe).has_value());
        return probe.out;
    }
};

TEST(ItemTooltip, PlayerStackNeedsOnePlayerAStackAndALoadedDefinition) {
    StackWorld w;
    EXPECT_FALSE(w.content(0)) << "no player";
    // One stack for each outcome: index 0 has a loaded definition, 1 has no entry in the map, 2
    // has an entry without a definition, and 3 is past the end.
    w.player(ItemStore{{{"potion", 3}, {"unknown", 1}, {"gone", 1}}, 0});
    auto shown = w.content(0);
    ASSERT_TRUE(shown);
    // Rows come in the order Kind, Weight, Value, Count, so 1 is the weight, 3 * 0.5, and 3 is the
    // count.
    EXPECT_EQ(shown->rows.at(1).second, "1.5");
    EXPECT_EQ(shown->rows.at(3).second, "\u00d73");
    EXPECT_FALSE(w.content(1)) << "id not in the item map";
    EXPECT_FALSE(w.content(2)) << "definition not loaded";
    EXPECT_FALSE(w.content(3)) << "index past the end";
    // Index 0 would give a tooltip for either player alone; with two of them there is none.
    w.player(ItemStore{{{"potion", 1}}, 0});
    EXPECT_FALSE(w.content(0)) << "two players";
}

} // namespace items_test
