// The list model of the item screens over hand-made definitions: rows, weight, selection clamp,
// the use target, the footer's number text and the transfer-store lookup.
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_rows.hpp"
#include "src/interface/components/widgets/inventory_footer.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "src/interface/transfer_screen/stores.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace item_screens_test {
namespace {

using duskmere::assets::setup::AssetHandles;
using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::targeting::RangeDef;
using duskmere::gameplay::items::Renderable;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_store::ItemStack;
using duskmere::gameplay::items::item_store::ItemStore;
using engine::ecs::Entity;
namespace item_list = duskmere::gameplay::items::item_list;

// Item and ability definitions held in plain asset stores, so the list functions can be called
// directly without an app. Each entry stands for one way an item can be usable or fail to be.
struct Defs {
    AssetHandles handles;
    engine::asset::Assets<ItemDef> items;
    engine::asset::Assets<AbilityDef> abilities;

    Defs() {
        item("potion", "Minor Healing Potion", ItemKind{ItemKind::Usable{"drink"}}, 0.5f, 10);
        item("zap_scroll", "Scroll of Zap", ItemKind{ItemKind::Usable{"zap"}}, 0.1f, 30);
        // Names an ability that is not registered under any handle, so the item is loaded but its
        // ability cannot be found.
        item("ghost_flask", "Ghost Flask", ItemKind{ItemKind::Usable{"unknown_ability"}}, 0.2f, 5);
        item("tooth", "Orc Tooth", ItemKind{ItemKind::Material{}}, 0.25f, 3);
        item("gem", "Gem", ItemKind{ItemKind::TradeGood{}}, 1.0f, 100);
        // The two ranges separate the usable cases: the potion's ability targets its user, while
        // the scroll's has a fixed range and so gives no use target.
        ability("drink", RangeDef{RangeDef::SelfOnly{}});
        ability("zap", RangeDef{RangeDef::Fixed{3}});
        // Registered but never loaded.
        handles.items["unloaded"] = items.reserve_handle();
        // A reserved handle can be found by name but has no asset behind it. The late potion below
        // is loaded itself and fails only at this ability.
        handles.abilities["drink_later"] = abilities.reserve_handle();
        item("late_potion", "Late Potion", ItemKind{ItemKind::Usable{"drink_later"}}, 0.5f, 10);
    }
    // The id is copied into the definition, not moved, because the icon's name and the map key
    // still need it: "potion" gets the icon "icon_potion".
    void item(std::string id, std::string name, ItemKind kind, float weight, std::uint32_t value) {
        ItemDef def;
        def.id = id;
        def.name = std::move(name);
        def.kind = std::move(kind);
        def.weight = weight;
        def.value = value;
        def.icon = Renderable{Renderable::Image{"icon_" + id}};
        handles.items[id] = items.add(std::move(def));
    }
    void ability(std::string id, RangeDef range) {
        AbilityDef def;
        def.id = id;
        def.targeting.range = range;
        handles.abilities[id] = abilities.add(std::move(def));
    }
    std::vector<item_list::ItemListRow> rows(const ItemStore& store, bool coins) const {
        return item_list::build_item_rows(store, coins, handles, items);
    }
    // Builds the rows with coins and shows them under filter 0, which hides none, so `index` is
    // also the position in the full row list.
    std::optional<item_list::UseTarget> use(const ItemStore& store, std::size_t index) const {
        const auto r = rows(store, true);
        return item_list::resolve_use_target(r, item_list::visible_rows(r, 0), index, handles, items,
                                             abilities);
    }
};

TEST(ItemRows, OneRowPerStackAndTheCoinsRowOnlyWhenAskedAndPresent) {
    Defs d;
    // Three kinds of stack: one with a definition, one whose id has no handle, and one whose
    // handle has no asset yet.
    const ItemStore store{{{"potion", 3}, {"mystery", 2}, {"unloaded", 1}}, 15};
    const auto rows = d.rows(store, true);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "potion");
    EXPECT_EQ(rows[0].name, "Minor Healing Potion");
    EXPECT_EQ(rows[0].icon, (Renderable{Renderable::Image{"icon_potion"}}));
    EXPECT_EQ(rows[0].count, 3u);
    // The weight is for the whole stack, 3 x 0.5 = 1.5, while the value below is that of a single
    // unit and stays at 10.
    EXPECT_FLOAT_EQ(rows[0].total_weight, 1.5f);
    EXPECT_EQ(rows[0].value, 10u);
    EXPECT_TRUE(rows[0].usable_flag);
    EXPECT_EQ(rows[0].category, 1);
    // No definition, or one that is not loaded: listed under the id, weightless, worthless.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(rows[i].name, rows[i].id);
        EXPECT_FALSE(rows[i].icon.has_value());
        EXPECT_EQ(rows[i].total_weight, 0.0f);
        EXPECT_EQ(rows[i].value, 0u);
        EXPECT_EQ(rows[i].category, 0);
        EXPECT_FALSE(rows[i].usable_flag);
    }
    // Coins come after all the stacks. The amount appears in the name, the count and the value,
    // but adds no weight.
    const auto& coins = rows[3];
    EXPECT_EQ(coins.id, "__coins");
    EXPECT_EQ(coins.name, "15 Coins");
    EXPECT_EQ(coins.count, 15u);
    EXPECT_EQ(coins.value, 15u);
    EXPECT_EQ(coins.total_weight, 0.0f);
    EXPECT_EQ(coins.category, 0);
    EXPECT_EQ(coins.icon, Renderable{Renderable::Image{"coins"}}) << "an icon of its own";
    EXPECT_FALSE(coins.usable_flag);

    // Leaving the coins out removes just that row; the three stacks stay, including the two
    // without a loaded definition.
    EXPECT_EQ(d.rows(store, false).size(), 3u);
    EXPECT_EQ(d.rows(ItemStore{{{"potion", 1}}, 0}, true).size(), 1u) << "no coins row for 0 coins";
    EXPECT_TRUE(d.rows(ItemStore{}, true).empty());
}

TEST(ItemRows, CarriedWeightCountsLoadedDefinitionsOnly) {
    Defs d;
    // 2 x 0.5 + 4 x 0.25 = 2.0. The nine unknown items and the 50 coins add nothing.
    EXPECT_FLOAT_EQ(item_list::carried_weight(ItemStore{{{"potion", 2}, {"tooth", 4}, {"mystery", 9}}, 50},
                                              d.handles, d.items),
                    2.0f);
    EXPECT_EQ(item_list::carried_weight(ItemStore{}, d.handles, d.items), 0.0f);
    // Definitions are reached through the handles: with none of those, even a loaded potion weighs
    // nothing.
    EXPECT_EQ(item_list::carried_weight(ItemStore{{{"potion", 2}}, 0}, AssetHandles{}, d.items), 0.0f);
}

TEST(ItemRows, SelectionIsClampedIntoTheList) {
    constexpr auto top = std::numeric_limits<std::size_t>::max();
    // The result is current plus delta, held between 0 and length - 1, or 0 for an empty list.
    // With length 3, a stale index of 7 and no movement gives 2, and index 1 moved by -100 gives
    // 0.
    const struct {
        std::size_t length, current;
        std::int32_t delta;
        std::size_t expected;
    } cases[] = {
        {0, 5, 1, 0},    {0, 0, -1, 0},        {3, 0, -1, 0},   {3, 0, 1, 1},
        {3, 2, 1, 2},    {3, 7, 0, 2},         {3, 1, -100, 0}, {top, top - 1, 1, top - 1},
        {5, top, -1, 4}, {5, 2, INT32_MIN, 0},
    };
    // The extreme cases guard the arithmetic. Index `top` moved by -1 in a list of 5 must give 4,
    // where reading it as a signed number would give 0. INT32_MIN has no positive counterpart in
    // 32 bits, so it cannot simply be negated there.
    for (const auto& c : cases)
        EXPECT_EQ(item_list::clamp_list_selection(c.length, c.current, c.delta), c.expected)
            << c.length << " " << c.current << " " << c.delta;
}

TEST(ItemRows, OnlyLoadedUsableItemsOfSelfTargetingLoadedAbilitiesAreUseTargets) {
    Defs d;
    // The order matters, since the checks below go by index: rows 0 to 6 are these stacks and row
    // 7 is the coins.
    const ItemStore store{{{"potion", 2},
                           {"tooth", 1},
                           {"zap_scroll", 1},
                           {"ghost_flask", 1},
                           {"late_potion", 1},
                           {"mystery", 1},
                           {"gem", 1}},
                          40};
    EXPECT_EQ(d.use(store, 0), (item_list::UseTarget{"Minor Healing Potion", "potion"}));
    // Rows 1 to 7 each fail for a reason of their own: a material, a fixed range, an unregistered
    // ability, an unloaded ability, no definition, a trade good, and the coins. Index 8 is past
    // the end.
    for (std::size_t i = 1; i < 9; ++i)
        EXPECT_FALSE(d.use(store, i).has_value()) << "row " << i;

    // An index into `visible` that names a row past the end.
    const auto rows = d.rows(store, false);
    // Index 0 is valid within the visible list, but the row it names, 99, is not among the seven,
    // so both steps have to be checked.
    EXPECT_FALSE(item_list::resolve_use_target(rows, {99}, 0, d.handles, d.items, d.abilities).has_value());
    // Without ability map no item can be used.
    AssetHandles no_abilities = d.handles;
    // Row 0 is the potion that was usable above, so the missing abilities are the only difference.
    no_abilities.abilities.clear();
    EXPECT_FALSE(item_list::resolve_use_target(rows, {0}, 0, no_abilities, d.items, d.abilities).has_value());
}

TEST(InventoryFooter, CapacityReadsInItsShortestPlainForm) {
    namespace footer = duskmere::interface::components::widgets::inventory_footer;
    // No exponent appears at either end of the range, and the digits are the fewest that identify
    // the float: 0.1f reads 0.1, not 0.100000001. Large values are filled up with zeros, so
    // -3.5e20 is 35 followed by 19 zeros.
    const struct {
        float value;
        const char* text;
    } cases[] = {{250.0f, "250"},
                 {12.5f, "12.5"},
                 {50.0f, "50"},
                 {0.0f, "0"},
                 {1e10f, "10000000000"},
                 {1e-5f, "0.00001"},
                 {1.25e-7f, "0.000000125"},
                 {-3.5e20f, "-350000000000000000000"},
                 {0.1f, "0.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(footer::plain_float(c.value), c.text) << c.value;
}

TEST(TransferFooter, KeyLineWithAndWithoutSelection) {
    namespace transfer = duskmere::interface::transfer_screen;
    EXPECT_EQ(transfer::transfer_footer_text("Orc Tooth"),
              "[E] Take Orc Tooth  \u00b7  [R] Take All  \u00b7  [Esc] Close");
    EXPECT_EQ(transfer::transfer_footer_text("40 Coins"),
              "[E] Take 40 Coins  \u00b7  [R] Take All  \u00b7  [Esc] Close");
    // An empty name drops the whole [E] entry together with its separator, so the line does not
    // begin with a dot.
    EXPECT_EQ(transfer::transfer_footer_text(""), "[R] Take All  \u00b7  [Esc] Close");
}

// The lookup answers through a one-shot system over a bare world.
using duskmere::interface::transfer_screen::TransferLookupError;
using duskmere::interface::transfer_screen::TransferStoreQueries;
using Lookup = std::expected<bool, TransferLookupError>; // whether the container is a loot bag

// Wraps the lookup in a one-shot system, because its queries are a system parameter and cannot be
// made by hand here. The request and its answer share one struct, passed in by pointer, and only
// the loot bag flag or the error is carried out.
Lookup look(engine::ecs::World& world, Entity container) {
    struct Ask {
        Entity container;
        // Lookup needs some starting value, and this one equals a real answer. The EXPECT_TRUE
        // below is what shows that the system ran and replaced it.
        Lookup answer = std::unexpected(TransferLookupError::NoPlayer);
    } ask{container};
    EXPECT_TRUE(engine::ecs::run_system_cached_with(
                    world,
                    +[](engine::ecs::In<Ask*> in, TransferStoreQueries queries) {
                        auto found = duskmere::interface::transfer_screen::lookup_transfer_stores(
                            queries, in.value->container);
                        if (found)
                            in.value->answer = found->loot_bag;
                        else
                            in.value->answer = std::unexpected(found.error());
                    },
                    &ask)
                    .has_value());
    return ask.answer;
}

TEST(TransferStores, FoundOnlyForOnePlayerBesideAPickupWithAStore) {
    using duskmere::actors::tags::Pickup;
    using duskmere::actors::tags::Player;
    using duskmere::gameplay::items::drops::LootBag;
    engine::ecs::World w;
    // Two valid containers and two that each lack one half: a pickup without a store, and a store
    // that is not a pickup.
    const Entity chest = w.spawn(Pickup{}, ItemStore{});
    const Entity bag = w.spawn(Pickup{}, LootBag{}, ItemStore{});
    const Entity bare_pickup = w.spawn(Pickup{});
    const Entity not_pickup = w.spawn(ItemStore{});
    // The chest is in order here, so the error comes from the missing player alone.
    EXPECT_EQ(look(w, chest), Lookup(std::unexpected(TransferLookupError::NoPlayer)));

    const Entity player = w.spawn(Player{});
    // A player without a store has an error of its own, distinct from there being no player.
    EXPECT_EQ(look(w, chest), Lookup(std::unexpected(TransferLookupError::PlayerStoreMissing)));
    w.insert(player, ItemStore{});
    EXPECT_EQ(look(w, chest), Lookup(false));
    EXPECT_EQ(look(w, bag), Lookup(true));
    EXPECT_EQ(look(w, bare_pickup), Lookup(std::unexpected(TransferLookupError::ContainerStoreMissing)));
    // Not being a pickup is reported the same way as having no store, so callers cannot tell the
    // two apart by the error.
    EXPECT_EQ(look(w, not_pickup), Lookup(std::unexpected(TransferLookupError::ContainerStoreMissing)));
    // The player has a store by now but is no pickup; naming it as the container still gets its
    // own error, not the general one.
    EXPECT_EQ(look(w, player), Lookup(std::unexpected(TransferLookupError::ContainerIsPlayer)));
    w.despawn(chest);
    // The id of an entity that is gone is answered with an error like any other unfit container.
    EXPECT_EQ(look(w, chest), Lookup(std::unexpected(TransferLookupError::ContainerStoreMissing)));

    // The bag was accepted above, so the second player alone turns the answer into an error: the
    // lookup does not pick one of them.
    w.spawn(Player{}, ItemStore{});
    EXPECT_EQ(look(w, bag), Lookup(std::unexpected(TransferLookupError::SeveralPlayers)));
}

} // namespace
} // namespace item_screens_test
