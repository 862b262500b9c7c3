// The inventory and transfer screen states: the toggle, the closing rules and the exit reset.
#include "../assets/support.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/inventory_screen/closing.hpp"
#include "src/system/state.hpp"

#include <gtest/gtest.h>

namespace {

using duskmere::actors::controls::AdventureAction;
using duskmere::gameplay::mode_manager::GameplayMode;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using Actions = engine::input::ActionState<AdventureAction>;
namespace items = duskmere::gameplay::items::interaction;
namespace inventory_screen = duskmere::interface::inventory_screen;

// Wraps the condition as a system so that the world supplies its arguments. The result leaves
// through the pointer: the first star unwraps the input, the second reaches the caller's bool.
void probe_condition(engine::ecs::In<bool*> out,
                     std::optional<engine::ecs::Res<items::InventoryScreenState>> inventory,
                     std::optional<engine::ecs::Res<items::TransferScreenState>> transfer) {
    **out = items::no_screen_open(inventory, transfer);
}

// Holds the screen states without the interaction module or a level. The inventory flag and the
// transfer container live in two separate resources, which tests may set directly; the rules act
// on them at the next update.
struct Screens {
    assets_test::TempDir dir;
    engine::app::App app;
    Entity player;

    Screens() : app(assets_test::make_app(dir.path(), false)) {
        app.add_plugins(duskmere::gameplay::mode_manager::plugin, items::ItemInteractionPlugin{});
        // Registered here as the inventory screen registers them.
        app.add_systems(engine::app::Update, engine::app::SystemConfigs(&inventory_screen::close_on_escape)
                                                 .run_if(engine::app::Condition(
                                                     &duskmere::gameplay::mode_manager::is_explore_mode)));
        // Unlike the Escape rule above, this one has no mode condition.
        app.add_systems(engine::app::Update, &inventory_screen::close_on_transfer_open);
        // Only an action state, without the Player tag; the case of the fallen hero adds that tag
        // itself.
        player = app.world().spawn(Actions{});
        app.update();
    }
    engine::ecs::World& world() { return app.world(); }
    bool inventory() { return world().resource<items::InventoryScreenState>().open; }
    // Returned by value; an empty optional means that no transfer is open.
    std::optional<Entity> container() { return world().resource<items::TransferScreenState>().container; }
    void set_mode(GameplayModeKind kind) { world().resource_mut<GameplayMode>().value = kind; }
    // One frame with the open-inventory action just pressed, then released for the next.
    void press_inventory() {
        world().get_mut<Actions>(player)->apply(AdventureAction::OpenInventory, true, {});
        app.update();
        world().get_mut<Actions>(player)->apply(AdventureAction::OpenInventory, false, {});
    }
    // One frame with the close action (Escape) just pressed.
    void press_escape() {
        world().get_mut<Actions>(player)->apply(AdventureAction::CloseScreen, true, {});
        app.update();
        world().get_mut<Actions>(player)->apply(AdventureAction::CloseScreen, false, {});
    }
    bool open_condition() {
        // The system runs to its end inside the call below, so a pointer to this local stays
        // valid. If the run fails, the expectation reports it and false is returned.
        bool result = false;
        EXPECT_TRUE(engine::ecs::run_system_cached_with(world(), &probe_condition, &result));
        return result;
    }
};

// Counts the runs in which each resource was found changed, not the number of separate writes: two
// writes between runs add one.
struct Writes {
    int inventory = 0;
    int transfer = 0;
};
void count_writes(engine::ecs::Res<items::InventoryScreenState> inventory,
                  engine::ecs::Res<items::TransferScreenState> transfer, engine::ecs::ResMut<Writes> writes) {
    // True when the resource was written since this system last ran, even if the value stayed the
    // same. That is how a write of "closed" over "closed" can be seen.
    if (inventory.is_changed())
        ++writes->inventory;
    if (transfer.is_changed())
        ++writes->transfer;
}

TEST(ScreenStates, InventoryTogglesOnEachPressInExploreOnly) {
    Screens s;
    EXPECT_FALSE(s.inventory());
    s.press_inventory();
    EXPECT_TRUE(s.inventory());
    s.press_inventory();
    EXPECT_FALSE(s.inventory());
    // Held, not pressed again: nothing changes.
    s.world().get_mut<Actions>(s.player)->apply(AdventureAction::OpenInventory, true, {});
    // This update sees a fresh press and opens the inventory. The next apply finds the action
    // already down, so the second update must not toggle; if holding counted, the inventory would
    // be closed again.
    s.app.update();
    s.world().get_mut<Actions>(s.player)->apply(AdventureAction::OpenInventory, true, {});
    s.app.update();
    EXPECT_TRUE(s.inventory());
    // Without this release the press that follows would be a continued hold and would not close
    // the inventory.
    s.world().get_mut<Actions>(s.player)->apply(AdventureAction::OpenInventory, false, {});
    s.press_inventory();
    EXPECT_FALSE(s.inventory());

    s.set_mode(GameplayModeKind::Combat);
    // Lets the mode change take effect on its own before the press is made.
    s.app.update();
    s.press_inventory();
    EXPECT_FALSE(s.inventory());
}

// In explore mode with one enabled action state the same press opens the inventory, as the test
// above shows, so each case changes one thing that must stop it.
TEST(ScreenStates, ToggleIsSkippedWhileTransferIsOpenOrWithoutOneActionState) {
    struct Case {
        const char* name;
        std::function<void(Screens&)> setup;
    };
    const Case cases[] = {
        {"transfer open",
         [](Screens& s) { s.world().resource_mut<items::TransferScreenState>().container = s.player; }},
        {"two action states", [](Screens& s) { s.world().spawn(Actions{}); }},
        {"no action state", [](Screens& s) { s.world().despawn(s.player); }},
        {"action disabled",
         [](Screens& s) {
             // Turns off this one action, while the next case turns off the whole action state.
             s.world().get_mut<Actions>(s.player)->disable_action(AdventureAction::OpenInventory);
         }},
        {"state disabled", [](Screens& s) { s.world().get_mut<Actions>(s.player)->disable(); }},
        // Over the death screen no game input acts.
        {"the hero has fallen",
         [](Screens& s) {
             s.world().insert(s.player, duskmere::actors::tags::Player{},
                              duskmere::gameplay::combat_mode::combat_resolution::Defeated{});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screens s;
        c.setup(s);
        // In the case without an action state the player is gone and has no component to press on,
        // so only a plain frame runs.
        if (s.world().contains(s.player))
            s.press_inventory();
        else
            s.app.update();
        EXPECT_FALSE(s.inventory());
    }
}

TEST(ScreenStates, EscapeClosesOnlyAShownInventory) {
    Screens s;
    s.press_inventory();
    ASSERT_TRUE(s.inventory());
    // Not built yet: Escape is not the inventory's.
    s.press_escape();
    EXPECT_TRUE(s.inventory());
    // The tag on an entity stands for a built screen; with it present, the same Escape that did
    // nothing above closes the inventory.
    s.world().spawn(inventory_screen::InventoryScreen{});
    s.press_escape();
    EXPECT_FALSE(s.inventory());
}

TEST(ScreenStates, TransferOpeningClosesTheInventoryButClosingItDoesNot) {
    Screens s;
    s.press_inventory();
    ASSERT_TRUE(s.inventory());
    s.world().resource_mut<items::TransferScreenState>().container = s.player;
    // One update is enough for the rule to notice the container and close the inventory.
    s.app.update();
    EXPECT_FALSE(s.inventory());

    // With the transfer screen closed again, the inventory opens and stays open.
    s.world().resource_mut<items::TransferScreenState>().container.reset();
    // Clearing the container also changes the resource. This frame lets the rule see that change
    // before the inventory is opened.
    s.app.update();
    s.press_inventory();
    // A further frame after opening shows that no late reaction to the cleared container closes it
    // again.
    s.app.update();
    EXPECT_TRUE(s.inventory());
}

TEST(ScreenStates, CombatClosesBothAndExploreOpensNothing) {
    Screens s;
    s.press_inventory();
    s.world().resource_mut<items::TransferScreenState>().container = s.player;
    s.set_mode(GameplayModeKind::Combat);
    s.app.update();
    EXPECT_FALSE(s.inventory());
    EXPECT_FALSE(s.container());
    // The condition asks only about the two screens, so it holds in combat as well.
    EXPECT_TRUE(s.open_condition());

    s.set_mode(GameplayModeKind::Explore);
    // Returning to explore must not bring back what was open before combat, at once or a frame
    // later.
    s.app.update();
    s.app.update();
    EXPECT_FALSE(s.inventory());
    EXPECT_FALSE(s.container());

    // Both states are written even when already closed.
    s.app.init_resource<Writes>();
    s.app.add_systems(engine::app::Update, &count_writes);
    // Two frames let the counter take in the changes already pending from its first run, so that
    // they fall into the baseline.
    s.app.update();
    s.app.update();
    // A copy, not a reference, since the resource goes on counting.
    const Writes before = s.world().resource<Writes>();
    s.set_mode(GameplayModeKind::Combat);
    s.app.update();
    // The counter has no fixed order against the closing systems and may see their write a frame
    // late, so two frames are run.
    s.app.update();
    // Exactly one more: the states are written once on entering combat, not in each combat frame.
    EXPECT_EQ(s.world().resource<Writes>().inventory, before.inventory + 1);
    EXPECT_EQ(s.world().resource<Writes>().transfer, before.transfer + 1);
}

TEST(ScreenStates, NoScreenOpenTruthTable) {
    struct Case {
        bool inventory;
        bool transfer;
        bool expected;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}}) {
        // Names the row by its two inputs, so a failure shows which combination broke.
        SCOPED_TRACE(testing::Message() << c.inventory << c.transfer);
        Screens s;
        // The states are set and read with no update between them. In the row with both open, a
        // frame would let the closing rule shut the inventory before the condition was read.
        s.world().resource_mut<items::InventoryScreenState>().open = c.inventory;
        if (c.transfer)
            s.world().resource_mut<items::TransferScreenState>().container = s.player;
        EXPECT_EQ(s.open_condition(), c.expected);
    }
}

TEST(ScreenStates, LeavingInGameClosesBoth) {
    Screens s;
    auto& next = s.world().resource_mut<engine::app::NextState<GameState>>();
    next.set(GameState::InGame);
    s.app.update();
    ASSERT_EQ(assets_test::state_of(s.app), GameState::InGame);
    // Set after the game has been entered, so both are open when the exit happens.
    s.world().resource_mut<items::InventoryScreenState>().open = true;
    s.world().resource_mut<items::TransferScreenState>().container = s.player;
    s.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    // The mode was never changed, so combat plays no part in this reset; the state change alone
    // must clear the transfer container.
    s.app.update();
    EXPECT_FALSE(s.inventory());
    EXPECT_FALSE(s.container());
}

} // namespace
