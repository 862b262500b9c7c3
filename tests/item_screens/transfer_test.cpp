// The transfer screen through the real plugins on the first level: lists, footer, keys, clicks,
// hover, takes from a chest and from loot bags, and everything that closes the screen.
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/z_index.hpp"
#include "game.hpp"
#include "libs/gridcore/components.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "tests/support/screen_point.hpp"

#include <limits>

namespace item_screens_test {
namespace {

using duskmere::actors::tags::Pickup;
using duskmere::gameplay::items::drops::LootBag;
using duskmere::gameplay::items::interaction::OpenTransferScreen;
using duskmere::interface::components::widgets::item_list::ListRow;
using duskmere::interface::components::widgets::item_list::ListScrollBody;
namespace tr = duskmere::interface::transfer_screen;
using Mode = duskmere::gameplay::mode_manager::GameplayModeKind;

// The tail of the footer when a row can be taken. With no row selected the footer starts at "[R]",
// without this leading separator.
const std::string KEYS = "  \u00b7  [R] Take All  \u00b7  [Esc] Close";

// Opens containers by message instead of walking to them, so each test can choose the exact
// contents and start from a known list.
struct TransferGame : Game {
    // The LootBag filter keeps hand-made bags from being mistaken for the chest. A missing chest
    // is recorded as a failure, but the test goes on with PLACEHOLDER.
    Entity chest() {
        for (Entity e :
             all<engine::ecs::With<Pickup>, engine::ecs::With<ItemStore>, engine::ecs::Without<LootBag>>())
            return e;
        ADD_FAILURE() << "no chest on the first level";
        return Entity::PLACEHOLDER;
    }
    // Builds a bag directly, without a drop, from the components that set it apart from a chest:
    // LootBag is what chest() filters out and what the emptied-bag cases depend on.
    Entity bag(std::vector<ItemStack> stacks, std::uint32_t coins = 0) {
        return world().spawn(Pickup{}, LootBag{}, ItemStore{std::move(stacks), coins},
                             norrick_gridcore::components::GridArea{1, 1, 1, 1});
    }
    // Replaces the whole store, so the shipped contents go and the coins become 0 unless given.
    // Call it before open, so that the lists are built from the new contents.
    void fill(Entity container, std::vector<ItemStack> stacks, std::uint32_t coins = 0) {
        store(container) = ItemStore{std::move(stacks), coins};
    }
    // One frame is enough for the screen to exist, so callers may look at its rows at once.
    void open(Entity container) {
        world().write_message(OpenTransferScreen{container});
        frame();
    }
    Entity screen() { return one<tr::TransferScreen>(); }
    // Walks the whole tree under a list root and keeps the rows, passing over tabs and other parts
    // without ListRow. A take rebuilds the rows, so fetch them again afterwards instead of keeping
    // these entities.
    std::vector<Entity> rows_under(Entity root) {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::descendants(world(), root))
            if (world().has<ListRow>(e))
                out.push_back(e);
        return out;
    }
    std::vector<Entity> loot_rows() { return rows_under(one<tr::TransferContainerListRoot>()); }
    std::vector<Entity> player_rows() { return rows_under(one<tr::TransferPlayerListRoot>()); }
    std::vector<std::string> names(const std::vector<Entity>& rows) {
        std::vector<std::string> out;
        for (Entity r : rows)
            out.push_back(texts(r).at(0));
        return out;
    }
    // A row counts as highlighted when it has a BackgroundColor at all; the colour itself is not
    // looked at.
    std::vector<bool> highlights(const std::vector<Entity>& rows) {
        std::vector<bool> out;
        for (Entity r : rows)
            out.push_back(world().has<engine::ui::BackgroundColor>(r));
        return out;
    }
    // Anything other than exactly one text gives "?", so a footer comparison fails with a readable
    // value instead of throwing.
    std::string footer() {
        const auto t = texts(one<tr::TransferFooter>());
        return t.size() == 1 ? t[0] : "?";
    }
    const tr::TransferListState& list() { return world().resource<tr::TransferListState>(); }
    // titled_panel needs Commands and the asset handles, so it runs inside a one-off system. The
    // entity comes back through the pointer passed as input, which may point at a local because
    // the system runs before the call returns. The frame afterwards lets the game process the new
    // panel.
    Entity spawn_tooltip() {
        Entity tooltip = Entity::PLACEHOLDER;
        EXPECT_TRUE(engine::ecs::run_system_cached_with(
                        world(),
                        +[](engine::ecs::In<Entity*> out, engine::ecs::Commands commands,
                            engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles) {
                            *out.value = duskmere::interface::components::widgets::tooltip::titled_panel(
                                commands, *handles, "tooltip", "", {8.0f, 8.0f});
                        },
                        &tooltip)
                        .has_value());
        frame();
        return tooltip;
    }
    // The entity must carry TreeOpacity, since the pointer is used without a check.
    float opacity(Entity e) { return world().get<duskmere::graphics::opacity::TreeOpacity>(e)->value; }
};

TEST(TransferScreen, LootListsStacksAndCoinsBesideTheInventoryWithTheKeyFooter) {
    TransferGame g;
    g.give({{"minor_healing_potion", 1}}, 99);
    const Entity chest = g.chest();
    // Two stacks and a purse make three rows: stacks in store order, then the coins.
    g.fill(chest, {{"orc_tooth", 3}, {"bone_shard", 2}}, 15);
    g.open(chest);
    ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
    EXPECT_EQ(g.world().get<tr::TransferScreen>(g.screen())->container, chest);
    EXPECT_EQ(g.world().get<engine::ui::GlobalZIndex>(g.screen())->value, 50);
    EXPECT_TRUE(g.text_node(g.screen(), "Loot") && g.text_node(g.screen(), "Inventory"));
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Orc Tooth", "Bone Shards", "15 Coins"}));
    EXPECT_EQ(g.highlights(g.loot_rows()), (std::vector<bool>{true, false, false}));
    // The player's coins are never listed; the inventory list has no selection.
    EXPECT_EQ(g.names(g.player_rows()), (std::vector<std::string>{"Minor Healing Potion"}));
    EXPECT_EQ(g.highlights(g.player_rows()), (std::vector<bool>{false}));
    EXPECT_EQ(g.footer(), "[E] Take Orc Tooth" + KEYS);
    // Maps each shown row to a place in the container. There are 2 stacks, at 0 and 1, so the
    // value 2, equal to the item count, stands for the coins.
    EXPECT_EQ(g.list().container_rows, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(g.list().container_item_count, 2u);

    g.tap(KeyCode::ArrowDown);
    g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.footer(), "[E] Take 15 Coins" + KEYS);
    // Already on the last row, so another Down stays there instead of wrapping to the top.
    g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.list().selected_row, 2u);
    g.tap(KeyCode::ArrowUp);
    // Up has just moved the selection to row 1. Pressed together, the keys would leave 0 if Up won
    // and 1 if they cancelled out; 2 shows that Down counts.
    g.tap_together({KeyCode::ArrowUp, KeyCode::ArrowDown});
    EXPECT_EQ(g.list().selected_row, 2u) << "Down wins";

    // Re-opening the same container builds nothing.
    const auto rows = g.loot_rows();
    g.open(chest);
    g.frame();
    // Compares entities, not names, so rows rebuilt with the same text would fail here.
    EXPECT_EQ(g.loot_rows(), rows);
}

TEST(TransferScreen, AnEmptyContainerListsNothing) {
    TransferGame g;
    const Entity chest = g.chest();
    g.fill(chest, {});
    g.open(chest);
    EXPECT_TRUE(g.loot_rows().empty());
    // With nothing to take, the "[E]" hint goes together with the separator that followed it.
    EXPECT_EQ(g.footer(), "[R] Take All  \u00b7  [Esc] Close");
    // Neither key has a row to act on: E takes nothing and the selection stays at 0 instead of
    // running past an empty list.
    g.tap(KeyCode::KeyE);
    g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.list().selected_row, 0u);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 1u);
}

TEST(TransferScreen, ECoinsRowTakesTheCoinsAndLeavesTheStacks) {
    TransferGame g;
    g.give({}, 5);
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 1}, {"minor_healing_potion", 1}}, 40);
    g.open(chest);
    // The coins come after the three stacks, so three steps lead from row 0 to row 3.
    for (int i = 0; i < 3; ++i)
        g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.footer(), "[E] Take 40 Coins" + KEYS);
    g.tap(KeyCode::KeyE);
    g.frame();
    // The coins are added to the purse: 5 + 40 = 45.
    EXPECT_EQ(g.player_store().coins, 45u);
    EXPECT_EQ(g.store(chest).coins, 0u);
    EXPECT_EQ(g.store(chest).stacks.size(), 3u);
    EXPECT_EQ(g.loot_rows().size(), 3u);
    // Row 3 was selected and three rows remain, so the selection is pulled back to index 2.
    EXPECT_EQ(g.list().selected_row, 2u) << "back on the last row";
}

TEST(TransferScreen, TakenCoinsStopAtTheLargestPurse) {
    TransferGame g;
    constexpr auto top = std::numeric_limits<std::uint32_t>::max();
    // Room for just 5 more coins, so a chest of 40 goes past the limit of the type. A plain 32-bit
    // addition would wrap round to 34.
    g.give({}, top - 5);
    const Entity chest = g.chest();
    // With no stacks the coins are row 0, so E takes them without any moving.
    g.fill(chest, {}, 40);
    g.open(chest);
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_EQ(g.player_store().coins, top);
    // The whole 40 leave the chest although 5 fit; the other 35 are lost, not left behind.
    EXPECT_EQ(g.store(chest).coins, 0u);
}

TEST(TransferScreen, TakingARowKeepsTheSelectionPositionInRange) {
    TransferGame g;
    g.give({});
    const Entity chest = g.chest();
    // The last id has no display name, so its row shows the id itself.
    g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 1}, {"minor_healing_potion", 1}, {"gem_x", 1}});
    g.open(chest);
    g.tap(KeyCode::ArrowDown);
    // Takes row 1. The rows below move up, so index 1 now points at the potion and stays selected.
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_EQ(g.names(g.loot_rows()),
              (std::vector<std::string>{"Orc Tooth", "Minor Healing Potion", "gem_x"}));
    EXPECT_EQ(g.highlights(g.loot_rows()), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(g.footer(), "[E] Take Minor Healing Potion" + KEYS);
    EXPECT_EQ(g.names(g.player_rows()), (std::vector<std::string>{"Bone Shards"}));

    g.tap(KeyCode::ArrowDown);
    // Row 2 is the last one now. After the take two rows are left, so the selection drops from 2
    // to 1.
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Orc Tooth", "Minor Healing Potion"}));
    EXPECT_EQ(g.list().selected_row, 1u);
}

TEST(TransferScreen, EmptiedBagsGoAndCloseTheScreenChestsStayOpen) {
    // One key press on one container. The selection starts at row 0, so E takes the first stack.
    struct Case {
        const char* what;
        bool is_bag;
        std::vector<ItemStack> stacks;
        std::uint32_t coins;
        KeyCode key;
        // Also decides whether the screen should close; it is false for chests, which outlast
        // their contents.
        bool bag_gone;
    };
    // A bag goes only once both its stacks and its coins are gone, so the bag with 3 coins left
    // remains after its sole stack is taken.
    const Case cases[] = {
        {"E on a bag's only stack", true, {{"orc_tooth", 2}}, 0, KeyCode::KeyE, true},
        {"R on a bag", true, {{"orc_tooth", 2}, {"bone_shard", 1}}, 7, KeyCode::KeyR, true},
        {"E on a bag's first of two stacks",
         true,
         {{"orc_tooth", 2}, {"bone_shard", 1}},
         0,
         KeyCode::KeyE,
         false},
        {"E on a bag's stack beside coins", true, {{"orc_tooth", 2}}, 3, KeyCode::KeyE, false},
        {"E on a chest's only stack", false, {{"orc_tooth", 2}}, 0, KeyCode::KeyE, false},
        {"R on a chest", false, {{"orc_tooth", 2}, {"bone_shard", 1}}, 7, KeyCode::KeyR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game for each case, so an earlier take cannot leave items or an open screen
        // behind.
        TransferGame g;
        g.give({});
        const Entity container = c.is_bag ? g.bag(c.stacks, c.coins) : g.chest();
        if (!c.is_bag)
            g.fill(container, c.stacks, c.coins);
        g.open(container);
        ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
        g.tap(c.key);
        g.frame();
        // Holds for both keys: E takes row 0 and R takes everything, beginning with the same
        // stack.
        EXPECT_EQ(g.player_store().stacks.front(), c.stacks.front());
        EXPECT_EQ(!g.world().contains(container), c.bag_gone);
        EXPECT_EQ(g.count<tr::TransferScreen>(), c.bag_gone ? 0u : 1u);
        // The stored container and the screen entity must agree; a leftover container would mean
        // that the state outlived its screen.
        EXPECT_EQ(g.transfer_state().container.has_value(), !c.bag_gone);
        // Only the chest can be looked into after R, since an emptied bag no longer exists.
        if (!c.is_bag && c.key == KeyCode::KeyR) {
            EXPECT_TRUE(g.store(container).stacks.empty());
            EXPECT_EQ(g.player_store().coins, 7u);
            EXPECT_TRUE(g.loot_rows().empty());
            EXPECT_EQ(g.footer(), "[R] Take All  \u00b7  [Esc] Close");
        }
    }
}

TEST(TransferScreen, ABagsCoinsTakenBesideAStackLeaveTheBag) {
    TransferGame g;
    g.give({});
    const Entity bag = g.bag({{"orc_tooth", 1}}, 9);
    g.open(bag);
    // Moves from the stack to the coins row, so the bag is left with a stack and no purse, the
    // reverse of the stack taken beside coins.
    g.tap(KeyCode::ArrowDown);
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_TRUE(g.world().contains(bag));
    EXPECT_EQ(g.player_store().coins, 9u);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 1u);
}

TEST(TransferScreen, TwoClicksOnOneRowWithinTheDoubleClickTimeTakeIt) {
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, int>> clicks; // row, frames of 50 ms before the click
        // Stacks the player should end up with; the four items differ, so each take adds one.
        std::size_t taken;
    } cases[] = {
        {"one click", {{0, 0}}, 0},
        {"0.3 s apart", {{0, 0}, {0, 6}}, 1},
        {"0.4 s apart", {{0, 0}, {0, 8}}, 0},
        {"different rows", {{0, 0}, {1, 1}}, 0},
        {"three quick clicks", {{0, 0}, {0, 1}, {0, 1}}, 1},
        {"four quick clicks", {{0, 0}, {0, 1}, {0, 1}, {0, 1}}, 2},
    };
    // At 50 ms a frame, 6 frames are 0.3 s and 8 are 0.4 s, so the time limit lies between the
    // two. A take uses up both of its clicks: a third quick click starts a new pair, and a fourth
    // completes it. By then the rows have moved up, so row 0 is a different stack.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferGame g;
        g.give({});
        const Entity chest = g.chest();
        g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 1}, {"minor_healing_potion", 1}, {"gem_x", 1}});
        g.open(chest);
        for (const auto& [row, wait] : c.clicks) {
            g.frame(wait);
            // Writes the row's click message directly, which leaves the pointer out and tests the
            // timing alone.
            g.world().write_message(tr::ContainerRowClicked{row});
        }
        g.frame(2);
        EXPECT_EQ(g.player_store().stacks.size(), c.taken);
    }
}

TEST(TransferScreen, PointerDoubleClickTakesHoverSelectsAndPlayerRowsOnlyShowTooltips) {
    TransferGame g;
    // The panel is spawned here so that its text and opacity can be watched while the pointer
    // moves between rows.
    const Entity tooltip = g.spawn_tooltip();
    g.give({{"minor_healing_potion", 2}});
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 3}, {"bone_shard", 1}}, 40);
    g.open(chest);

    // Hovering the coins row selects it and shows no tooltip.
    g.hover(g.loot_rows()[2]);
    // Six frames, 0.3 s, give the tooltip time to appear or fade, which is why the opacity is
    // compared with bounds near 0 and 1.
    g.frame(6);
    EXPECT_EQ(g.list().selected_row, 2u);
    EXPECT_EQ(g.footer(), "[E] Take 40 Coins" + KEYS);
    EXPECT_LT(g.opacity(tooltip), 0.1f);

    // A player row: its tooltip; a click does nothing.
    g.click(g.player_rows()[0]);
    // A second quick click would take a loot row; on a player row the chest still has to keep both
    // stacks.
    g.click(g.player_rows()[0]);
    g.frame(6);
    const auto shown = g.texts(tooltip);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Minor Healing Potion"), shown.end());
    EXPECT_GT(g.opacity(tooltip), 0.9f);
    EXPECT_EQ(g.store(chest).stacks.size(), 2u);

    // A loot row: hovered it selects and shows its tooltip; a single click takes nothing.
    g.hover(g.loot_rows()[1]);
    g.frame(6);
    EXPECT_EQ(g.list().selected_row, 1u);
    const auto bone = g.texts(tooltip);
    EXPECT_NE(std::find(bone.begin(), bone.end(), "Bone Shards"), bone.end());
    const Entity row = g.loot_rows()[1];
    g.click(row);
    // Ten frames are 0.5 s, longer than the double-click time, so this click cannot pair with the
    // next one.
    g.frame(10);
    EXPECT_EQ(g.store(chest).stacks.size(), 2u);
    // Two quick clicks take it.
    g.click(g.loot_rows()[1]);
    // The second click is a bare press and release: the pointer still rests on the row from the
    // click before.
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame(2);
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Orc Tooth", "40 Coins"}));
    // The potions given at the start and the bone shards just taken make two stacks.
    EXPECT_EQ(g.player_store().stacks.size(), 2u);
}

// Down then E takes the row below, even with the pointer resting on the first row as the rows are
// rebuilt under it.
TEST(TransferScreen, ArrowsAreNotUndoneByThePointerRestingOnARow) {
    TransferGame g;
    g.give({});
    const Entity chest = g.chest();
    g.fill(chest, {{"minor_healing_potion", 2}, {"orc_tooth", 3}});
    g.open(chest);
    g.hover(g.loot_rows()[0]);
    // Lets the hover settle on row 0 before the key moves the selection away from it.
    g.frame(2);
    g.tap(KeyCode::ArrowDown);
    // Leaves time for a resting pointer to pull the selection back to row 0, which is what must
    // not happen.
    g.frame(3);
    EXPECT_EQ(g.list().selected_row, 1u);
    g.tap(KeyCode::KeyE);
    g.frame();
    // The complete inventory is compared, so taking the potions under the pointer would fail.
    EXPECT_EQ(g.player_store().stacks, (std::vector<ItemStack>{{"orc_tooth", 3}}));
}

TEST(TransferScreen, APadBrowsesTakesAndLeaves) {
    using engine::input::GamepadButton;
    TransferGame g;
    g.give({});
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 2}, {"minor_healing_potion", 1}}, 5);
    g.open(chest);
    // Down selects the bone shards in row 1, which South then takes.
    g.pad_tap(GamepadButton::DPadDown);
    g.pad_tap(GamepadButton::South);
    g.frame();
    EXPECT_EQ(g.player_store().stacks, (std::vector<ItemStack>{{"bone_shard", 2}}));
    g.pad_tap(GamepadButton::DPadRight);
    EXPECT_EQ(g.list().filter, 1);
    // The filter now shows just the potion and the coins, yet Take All also empties the orc tooth
    // it hides, as the bare chest below shows.
    g.pad_tap(GamepadButton::West);
    g.frame();
    EXPECT_TRUE(g.store(chest).stacks.empty());
    EXPECT_EQ(g.player_store().coins, 5u);
    g.pad_tap(GamepadButton::East);
    g.frame();
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_FALSE(g.transfer_state().container.has_value());
}

// The tabs filter both lists, chosen by the arrows or a click on either list's tabs; the coins stay
// under every tab.
TEST(TransferScreen, TabsFilterBothListsByKeyOrClick) {
    TransferGame g;
    g.give({{"minor_healing_potion", 1}, {"bone_shard", 1}});
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 2}, {"minor_healing_potion", 3}}, 10);
    g.open(chest);
    // Moves off row 0 first, so the selection of 0 after the tab change shows a reset and not the
    // starting value.
    g.tap(KeyCode::ArrowDown);
    g.tap(KeyCode::ArrowRight);
    EXPECT_EQ(g.list().filter, 1);
    EXPECT_EQ(g.list().selected_row, 0u);
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Minor Healing Potion", "10 Coins"}));
    EXPECT_EQ(g.names(g.player_rows()), (std::vector<std::string>{"Minor Healing Potion"}));
    EXPECT_EQ(g.footer(), "[E] Take Minor Healing Potion" + KEYS);
    // Row 0 of the filtered list is the third stack in the chest, so the take has to go through
    // the row mapping. Its 3 potions join the player's 1 in the existing stack, making 4.
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_EQ(g.player_store().stacks.front(), (ItemStack{"minor_healing_potion", 4}));

    // The tabs are the first child of the list root. The player's tabs are used here to show that
    // they filter the loot as well.
    const Entity player_tabs = g.children(g.one<tr::TransferPlayerListRoot>()).at(0);
    g.click(*g.text_node(player_tabs, "Materials"));
    g.frame();
    EXPECT_EQ(g.list().filter, 2);
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Bone Shards", "10 Coins"}));
    EXPECT_EQ(g.names(g.player_rows()), (std::vector<std::string>{"Bone Shards"}));
    // One step left from filter 2 gives 1, so keys carry on from a tab chosen by a click.
    g.tap(KeyCode::ArrowLeft);
    EXPECT_EQ(g.list().filter, 1);
}

// Clicks made as a quick hand makes them, the pointer moved off the panel before the frame runs: a
// tab's click chooses it, and a double click on a loot row takes it, its two clicks in one frame or
// in two.
TEST(TransferScreen, QuickClicksOnATabAndARowCountWhereTheyWereMade) {
    // Both timings must give the same result, each in a game of its own.
    for (const bool one_frame : {true, false}) {
        SCOPED_TRACE(one_frame ? "both clicks in one frame" : "a frame apart");
        TransferGame g;
        g.give({});
        const Entity chest = g.chest();
        g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 2}}, 10);
        g.open(chest);
        const Vec2 away{40.0f, 40.0f};
        const Entity tabs = g.children(g.one<tr::TransferPlayerListRoot>()).at(0);
        test_support::quick_click(g.world(), g.centre(*g.text_node(tabs, "Materials")), away);
        g.frame();
        EXPECT_EQ(g.list().filter, 2);
        EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Bone Shards", "10 Coins"}));

        // Measured after the tab change, when the bone shards are row 0. The point is kept because
        // the next click moves the pointer away again.
        const Vec2 bone = g.centre(g.loot_rows()[0]);
        test_support::quick_click(g.world(), bone, away);
        if (!one_frame)
            g.frame();
        test_support::quick_click(g.world(), bone, away);
        g.frame(2);
        // In the chest the bone shards are the second stack, behind the hidden orc tooth, so the
        // exact match also shows that the click went through the filter.
        EXPECT_EQ(g.player_store().stacks, (std::vector<ItemStack>{{"bone_shard", 2}}));
    }
}

// The narrow panels: every shipped item's name on one line and whole; a name too long for any panel
// stays on one line too; the coins row has its own icon and says its count once.
TEST(TransferScreen, NamesReadWholeAndTheCoinsRowSaysItsCountOnce) {
    TransferGame g;
    g.give({});
    const Entity chest = g.chest();
    const std::string long_id = "an_item_whose_id_is_far_too_long_for_any_panel";
    g.fill(chest, {{"orc_tooth", 1}, {"bone_shard", 2}, {"minor_healing_potion", 3}, {long_id, 1}}, 15);
    g.open(chest);
    // Line counts and node sizes come from layout, so extra frames run before they are read.
    g.frame(2);
    const auto rows = g.loot_rows();
    ASSERT_EQ(rows.size(), 5u);
    for (Entity row : rows) {
        const std::string name = g.texts(row).at(0);
        SCOPED_TRACE(name);
        const Entity text = *g.text_node(row, name);
        // The parent is the cell that bounds the name; text wider than it would not be shown
        // whole.
        const Entity cell = g.world().get<engine::ecs::ChildOf>(text)->parent;
        EXPECT_EQ(g.world().get<engine::ui::TextLayoutInfo>(text)->lines.size(), 1u);
        // The overlong id is excused from fitting its cell, but the single-line check above still
        // covers it.
        if (name != long_id) {
            EXPECT_LE(g.world().get<engine::ui::ComputedNode>(text)->size.x,
                      g.world().get<engine::ui::ComputedNode>(cell)->size.x);
        }
    }
    EXPECT_EQ(g.texts(rows[4]), (std::vector<std::string>{"15 Coins", "", "0.0", "15"}));
    // The icon is the first child of the row.
    const auto* icon = g.world().get<engine::ui::ImageNode>(g.children(rows[4]).at(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image, g.world().resource<duskmere::assets::setup::AssetHandles>().get_image("coins"));
}

TEST(TransferScreen, WheelScrollsBothListsTogether) {
    TransferGame g;
    std::vector<ItemStack> many;
    // Enough rows to overflow both lists; a list that fits would have nothing to scroll.
    for (int i = 0; i < 40; ++i)
        many.push_back({fmt::format("item_{}", i), 1});
    g.give(many);
    const Entity chest = g.chest();
    g.fill(chest, many);
    g.open(chest);
    const auto bodies = g.all<engine::ecs::With<ListScrollBody>>();
    // One scroll body for each of the two lists.
    ASSERT_EQ(bodies.size(), 2u);
    const auto offsets = [&] {
        std::vector<float> out;
        for (Entity b : bodies)
            out.push_back(g.world().get<engine::ui::ScrollPosition>(b)->offset.y);
        return out;
    };
    // Scrolling up at the top must stop at 0 and not go negative.
    g.wheel(1.0f);
    EXPECT_EQ(offsets(), (std::vector<float>{0.0f, 0.0f}));
    // One notch down moves both lists by the same 20, wherever the pointer is in relation to them.
    g.wheel(-1.0f);
    EXPECT_EQ(offsets(), (std::vector<float>{20.0f, 20.0f}));
    // A take rebuilds both lists; they stay where they were scrolled.
    g.tap(KeyCode::KeyE);
    g.frame(2);
    ASSERT_EQ(g.store(chest).stacks.size(), 39u);
    std::vector<float> kept;
    // Looked up anew, because the entities in bodies may not survive the rebuild. The 39 stacks
    // checked above prove that the take happened before these offsets are read.
    for (Entity b : g.all<engine::ecs::With<ListScrollBody>>())
        kept.push_back(g.world().get<engine::ui::ScrollPosition>(b)->offset.y);
    EXPECT_EQ(kept, (std::vector<float>{20.0f, 20.0f}));
}

TEST(TransferScreen, ClosedByEscapeADeadContainerASelfTakeOrCombatAndReplacedByAnotherContainer) {
    TransferGame g;
    g.give({});
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 1}});
    const Entity other = g.bag({{"bone_shard", 1}});

    g.open(chest);
    // Opened while the chest's screen is still up: the bag has to take its place, leaving one
    // screen and not two.
    g.open(other);
    g.frame();
    ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
    EXPECT_EQ(g.world().get<tr::TransferScreen>(g.screen())->container, other);
    EXPECT_EQ(g.names(g.loot_rows()), (std::vector<std::string>{"Bone Shards"}));

    g.tap(KeyCode::Escape);
    g.frame();
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_FALSE(g.transfer_state().container.has_value());

    g.open(other);
    // The container vanishes without a take, so the screen has to notice it by itself and clear
    // the stored container too.
    g.world().despawn(other);
    g.frame(2);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_FALSE(g.transfer_state().container.has_value());

    g.open(chest);
    // Names the player as the container to take from. The screen closes, and the chest it was
    // showing keeps its stack.
    g.world().write_message(tr::TakeAllFromContainer{g.player()});
    g.frame(2);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_EQ(g.store(chest).stacks.size(), 1u);

    g.open(chest);
    // Makes sure that the screen is up again, so its absence below is due to the change of mode.
    ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
    g.set_mode(Mode::Combat);
    g.frame(2);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
}

// The screen closed by a key is gone when that key's frame ends, so a press on the map in the next
// frame walks instead of landing on a panel that is still there.
TEST(TransferScreen, AScreenClosedByAKeyIsGoneByTheNextFramesPress) {
    TransferGame g;
    const Entity chest = g.chest();
    g.fill(chest, {{"orc_tooth", 1}});
    g.open(chest);
    ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
    // Taken while the list still exists; once the screen is closed there is no node left to
    // measure.
    const Vec2 over_the_loot = g.centre(g.one<tr::TransferContainerListRoot>());

    g.tap(KeyCode::Escape);
    ASSERT_FALSE(g.transfer_state().container.has_value());
    // No extra frame runs after the tap, unlike in the tests above, so a screen removed one frame
    // late fails here.
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_TRUE(g.press_sends_walking(over_the_loot));
}

} // namespace
} // namespace item_screens_test
