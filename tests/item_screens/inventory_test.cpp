// The inventory screen through the real plugins on the first level: building, keys, hover,
// tooltip, wheel and closing.
#include "engine/ecs/messages.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/z_index.hpp"
#include "game.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/interface/inventory_screen/screen.hpp"

namespace item_screens_test {
namespace {

using duskmere::interface::components::widgets::item_list::ListRow;
using duskmere::interface::components::widgets::item_list::ListScrollBody;
namespace inv = duskmere::interface::inventory_screen;
using Mode = duskmere::gameplay::mode_manager::GameplayModeKind;

// Adds to the running game what the inventory tests share: opening the screen with given items,
// reading its rows and footer, and following the use messages it sends.
struct InventoryGame : Game {
    // Position in the message stream up to which uses() has read. It starts after whatever was
    // sent during startup, so only a test's own messages count.
    std::size_t use_cursor = 0;

    InventoryGame() {
        // The messages are read here: the use of items is not what these tests look at.
        use_cursor = world().resource<engine::ecs::Messages<inv::UseItemFromInventory>>().next_id();
    }
    // The items get a frame before the screen opens, so the screen is built from a store that has
    // settled. The second frame builds it.
    void open(std::vector<ItemStack> stacks, std::uint32_t coins = 0) {
        give(std::move(stacks), coins);
        frame();
        inventory_state().open = true;
        frame();
    }
    Entity screen() { return one<inv::InventoryScreen>(); }
    // Walks down from the screen, so the result is in child order, which is the order of the list.
    // A rebuild replaces the row entities: call this again after a change instead of keeping the
    // result.
    std::vector<Entity> rows() {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::descendants(world(), screen()))
            if (world().has<ListRow>(e))
                out.push_back(e);
        return out;
    }
    // The first text of a row is its name and the second its count, which is why index 0 is taken
    // here and index 1 in the tests.
    std::vector<std::string> row_names() {
        std::vector<std::string> out;
        for (Entity r : rows())
            out.push_back(texts(r).at(0));
        return out;
    }
    // A selected row is told by having a BackgroundColor at all, whatever the colour. One true
    // among the values means one selected row.
    std::vector<bool> highlights() {
        std::vector<bool> out;
        for (Entity r : rows())
            out.push_back(world().has<engine::ui::BackgroundColor>(r));
        return out;
    }
    std::vector<std::string> footer() { return texts(one<inv::InventoryFooter>()); }
    const inv::InventoryListState& list() { return world().resource<inv::InventoryListState>(); }
    // Returns the ids sent since the previous call, because reading moves the cursor on. A second
    // call with nothing sent in between is empty.
    std::vector<std::string> uses() {
        std::vector<std::string> out;
        world().resource<engine::ecs::Messages<inv::UseItemFromInventory>>().read_from(
            use_cursor, [&](const inv::UseItemFromInventory& m) { out.push_back(m.item_id); });
        return out;
    }
    // The panel is built from Commands and the asset handles, which a system receives as
    // parameters, so a one-shot system builds it. The entity comes back through the pointer passed
    // in, which stays valid because the system finishes before this method returns.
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
        // Lets the new panel go through one full update before a test uses it.
        frame();
        return tooltip;
    }
    // The entity must carry a TreeOpacity. The value fades over several frames, so tests wait and
    // then compare with 0.9 or 0.1 instead of exact ends.
    float opacity(Entity e) { return world().get<duskmere::graphics::opacity::TreeOpacity>(e)->value; }
};

TEST(InventoryScreen, AnEmptyStoreShowsTheTabsNoRowsAndTheBareFooter) {
    InventoryGame g;
    g.open({});
    ASSERT_EQ(g.count<inv::InventoryScreen>(), 1u);
    const Entity screen = g.screen();
    EXPECT_TRUE(g.rows().empty());
    EXPECT_TRUE(g.text_node(screen, "Inventory").has_value());
    // The tab that is chosen on opening is marked by the colour of its text.
    EXPECT_EQ(g.world().get<engine::ui::TextColor>(*g.text_node(screen, "All"))->color,
              engine::render::Color::srgb(0.976f, 0.761f, 0.169f));
    // The carried weight has one decimal, the capacity none when it is whole. With nothing
    // selected there is no [E] entry.
    EXPECT_EQ(g.footer(), (std::vector<std::string>{"Weight 0.0 / 250", "Coins 0", "[Esc] Close"}));
    EXPECT_EQ(g.world().get<engine::ui::GlobalZIndex>(screen)->value, 50);
    // The list's slot and root exist once even when there are no rows to hold.
    EXPECT_EQ(g.count<inv::InventoryListSlot>(), 1u);
    EXPECT_EQ(g.count<inv::InventoryListRoot>(), 1u);
}

TEST(InventoryScreen, RowsSelectionAndUseHintFollowTheArrows) {
    InventoryGame g;
    g.open({{"minor_healing_potion", 2}, {"orc_tooth", 1}}, 12);
    EXPECT_EQ(g.row_names(), (std::vector<std::string>{"Minor Healing Potion", "Orc Tooth"}));
    // A count is written from two up. For a single item the text node is still there but empty.
    EXPECT_EQ(g.texts(g.rows()[0]).at(1), "\u00d72");
    EXPECT_EQ(g.texts(g.rows()[1]).at(1), "");
    EXPECT_EQ(g.highlights(), (std::vector<bool>{true, false}));
    EXPECT_EQ(g.footer(), (std::vector<std::string>{"Weight 1.1 / 250", "Coins 12",
                                                    "[E] Use Minor Healing Potion", "[Esc] Close"}));
    // The use target goes with the [E] entry in the footer: present on the potion, gone on the
    // tooth.
    EXPECT_EQ(g.list().use_target, std::optional<std::string>("minor_healing_potion"));

    g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.highlights(), (std::vector<bool>{false, true}));
    EXPECT_EQ(g.footer(), (std::vector<std::string>{"Weight 1.1 / 250", "Coins 12", "[Esc] Close"}));
    EXPECT_FALSE(g.list().use_target.has_value());

    // At the end: nothing moves, nothing is rebuilt.
    const auto before = g.rows();
    g.tap(KeyCode::ArrowDown);
    g.frame();
    // A rebuild would have made new entities, so equal ids show that the rows were left alone and
    // not just that they look the same.
    EXPECT_EQ(g.rows(), before);

    // Up and Down together: Down wins (and stays on the last row).
    g.tap(KeyCode::ArrowUp);
    EXPECT_EQ(g.list().selected, 0u);
    // Starts on row 0, so the outcomes differ: Up winning, or the two cancelling out, would leave
    // 0, while Down gives 1.
    g.tap_together({KeyCode::ArrowUp, KeyCode::ArrowDown});
    EXPECT_EQ(g.list().selected, 1u);
    // Back onto the potion, so that a use by the E below would show up in uses().
    g.tap(KeyCode::ArrowUp);
    // An arrow with E moves and uses nothing.
    g.tap_together({KeyCode::ArrowDown, KeyCode::KeyE});
    g.tap(KeyCode::ArrowUp);
    EXPECT_TRUE(g.uses().empty());
    g.tap(KeyCode::KeyE);
    g.frame();
    // Exactly one entry, from the E pressed alone; the earlier E together with an arrow left
    // nothing behind.
    EXPECT_EQ(g.uses(), (std::vector<std::string>{"minor_healing_potion"}));
    // E on a trade good or material sends nothing.
    g.tap(KeyCode::ArrowDown);
    // The tooth is selected now. The potion's message was read above, so anything found here would
    // come from this press.
    g.tap(KeyCode::KeyE);
    g.frame();
    EXPECT_TRUE(g.uses().empty());
}

TEST(InventoryScreen, TabsWrapAndFilterRowsUnknownIdsOnlyUnderAll) {
    InventoryGame g;
    // The last id has no definition. It is listed under the id itself and belongs to no category,
    // so only the All tab shows it.
    g.open({{"minor_healing_potion", 1}, {"bone_shard", 2}, {"orc_tooth", 3}, {"no_such_item", 4}});
    EXPECT_EQ(g.row_names(),
              (std::vector<std::string>{"Minor Healing Potion", "Bone Shards", "Orc Tooth", "no_such_item"}));
    // Moves off row 0 first, so the 0 after the tab change shows that changing tabs resets the
    // selection.
    g.tap(KeyCode::ArrowDown);
    g.tap(KeyCode::ArrowLeft);
    // There are four filters, 0 to 3. Left from 0 wraps to 3, and the Right below wraps from 3
    // back to 0.
    EXPECT_EQ(g.list().filter, 3);
    EXPECT_EQ(g.list().selected, 0u);
    EXPECT_EQ(g.row_names(), (std::vector<std::string>{"Orc Tooth"}));
    g.tap(KeyCode::ArrowRight);
    EXPECT_EQ(g.list().filter, 0);
    // One full round to the right starting from filter 0, with the rows expected after each step.
    const struct {
        KeyCode key;
        std::uint8_t filter;
        std::vector<std::string> names;
    } steps[] = {
        {KeyCode::ArrowRight, 1, {"Minor Healing Potion"}},
        {KeyCode::ArrowRight, 2, {"Bone Shards"}},
        {KeyCode::ArrowRight, 3, {"Orc Tooth"}},
        {KeyCode::ArrowRight, 0, {"Minor Healing Potion", "Bone Shards", "Orc Tooth", "no_such_item"}},
    };
    for (const auto& s : steps) {
        g.tap(s.key);
        EXPECT_EQ(g.list().filter, s.filter);
        EXPECT_EQ(g.row_names(), s.names) << int(s.filter);
    }
    // Both arrows: Right wins.
    g.tap_together({KeyCode::ArrowLeft, KeyCode::ArrowRight});
    // From filter 0, Left would give 3 and a cancelled pair would stay at 0, so 1 can only come
    // from Right.
    EXPECT_EQ(g.list().filter, 1);
}

TEST(InventoryScreen, UsingTheLastUnitDropsTheRowAndKeepsTheSelectionInRange) {
    InventoryGame g;
    g.open({{"orc_tooth", 1}, {"minor_healing_potion", 1}});
    // Selects the second of two rows, the one about to vanish. When it goes, index 1 is past the
    // end and has to come back to 0.
    g.tap(KeyCode::ArrowDown);
    EXPECT_EQ(g.list().use_target, std::optional<std::string>("minor_healing_potion"));
    // The unit goes as explore use takes it: the store changes, the list follows.
    duskmere::gameplay::items::item_store::remove_item_from_store(g.player_store().stacks,
                                                                  "minor_healing_potion", 1);
    g.frame();
    EXPECT_EQ(g.row_names(), (std::vector<std::string>{"Orc Tooth"}));
    EXPECT_EQ(g.list().selected, 0u);
    EXPECT_EQ(g.highlights(), (std::vector<bool>{true}));
    // Row 0 is the tooth, which cannot be used, so the target must not keep naming the potion that
    // is gone.
    EXPECT_FALSE(g.list().use_target.has_value());
}

TEST(InventoryScreen, HoverSelectsAndShowsTheTooltipLeavingHidesItButKeepsTheSelection) {
    InventoryGame g;
    const Entity tooltip = g.spawn_tooltip();
    g.open({{"minor_healing_potion", 2}, {"orc_tooth", 3}});
    g.hover(g.rows()[1]);
    // hover() ran one frame with the pointer on the row; a second lets the list be rebuilt with
    // the new selection.
    g.frame();
    EXPECT_EQ(g.list().selected, 1u);
    EXPECT_EQ(g.highlights(), (std::vector<bool>{false, true}));
    // Six frames, 300 ms of game time, leave the tooltip time to fade in.
    g.frame(6);
    const auto shown = g.texts(tooltip);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Orc Tooth"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "\u00d73"), shown.end());
    EXPECT_GT(g.opacity(tooltip), 0.9f);

    // A point near the window's corner, away from the rows.
    g.move_to(Vec2{2.0f, 2.0f});
    g.frame(6);
    EXPECT_LT(g.opacity(tooltip), 0.1f);
    EXPECT_EQ(g.list().selected, 1u);
}

// Each selection rebuilds the rows; the new row under a pointer that has not moved must not take the
// selection back.
TEST(InventoryScreen, ArrowsAreNotUndoneByThePointerRestingOnARow) {
    InventoryGame g;
    g.open({{"minor_healing_potion", 2}, {"orc_tooth", 3}, {"bone_shard", 1}});
    g.hover(g.rows()[0]);
    g.frame(2);
    // The pointer stays on row 0 throughout. The three frames after each key give the rebuilt row
    // beneath it the chance to take the selection, which would show as 0.
    for (std::size_t expected : {1u, 2u}) {
        g.tap(KeyCode::ArrowDown);
        g.frame(3);
        EXPECT_EQ(g.list().selected, expected);
    }
    EXPECT_EQ(g.highlights(), (std::vector<bool>{false, false, true}));
    // A real move onto a row still selects it.
    g.hover(g.rows()[1]);
    g.frame();
    EXPECT_EQ(g.list().selected, 1u);
}

TEST(InventoryScreen, TheScrollOffsetOutlivesRebuildsWithinItsContent) {
    InventoryGame g;
    // Ids without a definition are enough here, as each still makes a row under the All tab. Forty
    // rows overflow the list, three do not.
    const auto items = [](int n) {
        std::vector<ItemStack> many;
        for (int i = 0; i < n; ++i)
            many.push_back({fmt::format("item_{}", i), 1});
        return many;
    };
    g.open(items(40));
    g.wheel(-3.0f);
    // Looks the scroll body up on each call, so the reading does not rely on an entity from before
    // a rebuild.
    const auto offset = [&] {
        return g.world().get<engine::ui::ScrollPosition>(g.one<ListScrollBody>())->offset.y;
    };
    // Each wheel step moves the list by 20, and a negative step moves it down: three steps give
    // 60. The checks below would mean nothing if this failed, hence the ASSERT.
    ASSERT_EQ(offset(), 60.0f);
    g.tap(KeyCode::ArrowDown);
    g.frame(2);
    EXPECT_EQ(g.list().selected, 1u);
    EXPECT_EQ(offset(), 60.0f) << "a new selection";
    g.give(items(41));
    g.frame(2);
    EXPECT_EQ(offset(), 60.0f) << "a store change";
    // Three rows fit, so the largest possible offset is 0 and the old 60 has to be cut to it.
    g.give(items(3));
    g.frame(2);
    EXPECT_EQ(offset(), 0.0f) << "content that fits";
}

TEST(InventoryScreen, AClickOnATabChoosesIt) {
    InventoryGame g;
    g.open({{"minor_healing_potion", 1}, {"bone_shard", 2}, {"orc_tooth", 1}});
    // Starts the selection on row 1, so the 0 after the click is a change and not what it was
    // anyway.
    g.tap(KeyCode::ArrowDown);
    g.click(*g.text_node(g.screen(), "Materials"));
    g.frame();
    EXPECT_EQ(g.list().filter, 2);
    EXPECT_EQ(g.list().selected, 0u);
    EXPECT_EQ(g.row_names(), (std::vector<std::string>{"Bone Shards"}));
    // The label is looked up again after the first click, as its entity may have been replaced
    // with the new tab.
    g.click(*g.text_node(g.screen(), "All"));
    g.frame();
    EXPECT_EQ(g.list().filter, 0);
    EXPECT_EQ(g.row_names().size(), 3u);
}

TEST(InventoryScreen, APadOpensBrowsesUsesAndCloses) {
    using engine::input::GamepadButton;
    InventoryGame g;
    // The tooth comes first, so the pad has to move down once to reach something it can use.
    g.give({{"orc_tooth", 1}, {"minor_healing_potion", 2}});
    g.frame();
    // The screen is opened by the button here, not by setting the flag as open() does, and gets
    // one more frame to be built.
    g.pad_tap(GamepadButton::North);
    g.frame();
    ASSERT_EQ(g.count<inv::InventoryScreen>(), 1u);
    g.pad_tap(GamepadButton::DPadDown);
    EXPECT_EQ(g.list().selected, 1u);
    g.pad_tap(GamepadButton::South);
    EXPECT_EQ(g.uses(), (std::vector<std::string>{"minor_healing_potion"}));
    g.pad_tap(GamepadButton::DPadRight);
    EXPECT_EQ(g.list().filter, 1);
    g.pad_tap(GamepadButton::DPadLeft);
    EXPECT_EQ(g.list().filter, 0);
    g.pad_tap(GamepadButton::East);
    g.frame();
    EXPECT_EQ(g.count<inv::InventoryScreen>(), 0u);
}

TEST(InventoryScreen, WheelScrollsTheListButNotAboveTheTop) {
    InventoryGame g;
    std::vector<ItemStack> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({fmt::format("item_{}", i), 1});
    g.open(std::move(many));
    // Looked up once on purpose: scrolling has to move the offset of this same entity.
    const Entity body = g.one<ListScrollBody>();
    // At the top already, so a step up must leave 0 and not give -20. The steps below then go 0 to
    // 40 to 20.
    g.wheel(1.0f);
    EXPECT_EQ(g.world().get<engine::ui::ScrollPosition>(body)->offset.y, 0.0f);
    g.wheel(-2.0f);
    EXPECT_EQ(g.world().get<engine::ui::ScrollPosition>(body)->offset.y, 40.0f);
    g.wheel(1.0f);
    EXPECT_EQ(g.world().get<engine::ui::ScrollPosition>(body)->offset.y, 20.0f);
}

TEST(InventoryScreen, IdleFramesChangeNothingAndCombatRemovesTheScreenAndFadesTheTooltip) {
    InventoryGame g;
    const Entity tooltip = g.spawn_tooltip();
    g.open({{"minor_healing_potion", 2}, {"orc_tooth", 1}});
    // Leaves the pointer resting on a row, so the idle frames below also cover the hover and the
    // tooltip.
    g.hover(g.rows()[0]);
    g.frame(6);
    ASSERT_GT(g.opacity(tooltip), 0.9f);

    // The ids catch anything on the screen being replaced, and the world's entity count catches
    // things being added or lost elsewhere.
    const auto before = engine::ecs::descendants(g.world(), g.screen());
    const auto entities = g.world().entity_count();
    g.frame(10);
    EXPECT_EQ(engine::ecs::descendants(g.world(), g.screen()), before);
    EXPECT_EQ(g.world().entity_count(), entities);

    g.set_mode(Mode::Combat);
    g.frame(6);
    // The test changed only the mode; the game itself has to clear the flag and remove the screen.
    EXPECT_FALSE(g.inventory_state().open);
    EXPECT_EQ(g.count<inv::InventoryScreen>(), 0u);
    EXPECT_LT(g.opacity(tooltip), 0.1f);
}

TEST(InventoryScreen, EscapeClosesAndTheNextOpeningStartsFresh) {
    InventoryGame g;
    g.open({{"minor_healing_potion", 1}, {"orc_tooth", 1}});
    // Leaves the All tab, so a filter kept over the closing would show as 1 and as a single row.
    g.tap(KeyCode::ArrowRight);
    g.tap(KeyCode::Escape);
    g.frame();
    EXPECT_EQ(g.count<inv::InventoryScreen>(), 0u);
    g.inventory_state().open = true;
    g.frame();
    EXPECT_EQ(g.list().filter, 0);
    EXPECT_EQ(g.row_names().size(), 2u);
}

// Closed by Escape or by I, the screen is gone when that key's frame ends: a press on the map in
// the next frame walks.
TEST(InventoryScreen, AScreenClosedByAKeyIsGoneByTheNextFramesPress) {
    for (const KeyCode key : {KeyCode::Escape, KeyCode::KeyI}) {
        SCOPED_TRACE(static_cast<int>(key));
        // A fresh game for each key, so the second key does not start from what the first one
        // left.
        InventoryGame g;
        g.open({{"orc_tooth", 1}});
        ASSERT_EQ(g.count<inv::InventoryScreen>(), 1u);
        // Measured while the list is up, because its nodes are gone afterwards. A press at this
        // point would land on the list if it were still there.
        const Vec2 over_the_list = g.centre(g.rows().at(0));

        // The tap runs a single frame and no other is added before the checks, as a spare one
        // would hide a screen that goes a frame late.
        g.tap(key);
        ASSERT_FALSE(g.inventory_state().open);
        EXPECT_EQ(g.count<inv::InventoryScreen>(), 0u);
        EXPECT_TRUE(g.press_sends_walking(over_the_list));
    }
}

} // namespace
} // namespace item_screens_test
