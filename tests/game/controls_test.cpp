// The two action sets and their default bindings, driven by synthetic input.
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "src/actors/controls.hpp"

#include <gtest/gtest.h>

using namespace duskmere::actors::controls;
using namespace engine::app;
using namespace engine::ecs;
namespace input = engine::input;

namespace controls_test {

// Feeds synthetic key and gamepad events through a headless app and checks which explore and
// combat actions the default bindings raise. Rig builds that app, gives one player both sets of
// bindings and runs a first update, so its tests start from a settled frame. Those tests then
// follow one order: inject the event, call app.update(), read the action state. A state read
// before the update would still describe the previous frame.
struct Rig {
    App app;
    Entity player;
    Rig() {
        app.add_plugins(HeadlessPlugins{}, input::InputPlugin{}, ActorsPluginGroup{});
        auto [explore, combat] = default_input_bindings();
        player = app.world().spawn(std::move(explore), std::move(combat));
        app.update();
    }
    const input::ActionState<AdventureAction>& explore() { return *app.world().get<input::ActionState<AdventureAction>>(player); }
    const input::ActionState<CombatAction>& combat() { return *app.world().get<input::ActionState<CombatAction>>(player); }
};

TEST(Controls, SharedKeysPressBothSetsAndCancelIsCombatOnly) {
    for (auto key : {input::KeyCode::Space, input::KeyCode::Enter, input::KeyCode::KeyE}) {
        // All three keys drive the same actions, so each gets a fresh rig; in a shared one the key
        // still held from the last pass would hide the next just_pressed edge.
        Rig rig;
        input::synthetic::press_key(rig.app.world(), key);
        rig.app.update();
        EXPECT_TRUE(rig.explore().just_pressed(AdventureAction::Interact));
        EXPECT_TRUE(rig.combat().just_pressed(CombatAction::Select));
        // No release is injected, so the key counts as held on this second frame: pressed stays
        // true while just_pressed lasts for one frame.
        rig.app.update();
        EXPECT_TRUE(rig.explore().pressed(AdventureAction::Interact));
        EXPECT_FALSE(rig.explore().just_pressed(AdventureAction::Interact));
    }
    Rig rig;
    input::synthetic::press_key(rig.app.world(), input::KeyCode::Escape);
    rig.app.update();
    EXPECT_TRUE(rig.combat().just_pressed(CombatAction::Cancel));
    EXPECT_FALSE(rig.explore().pressed(AdventureAction::Interact));
}

TEST(Controls, DirectionPadAndStickReachMoveUnfiltered) {
    Rig rig;
    input::synthetic::press_key(rig.app.world(), input::KeyCode::KeyW);
    input::synthetic::press_key(rig.app.world(), input::KeyCode::KeyD);
    rig.app.update();
    auto m = rig.explore().axis_pair(AdventureAction::Move);
    // W supplies the positive y and D the positive x. Only the signs are checked, so the test does
    // not depend on how a diagonal is scaled.
    EXPECT_GT(m.x, 0.f);
    EXPECT_GT(m.y, 0.f);
    EXPECT_EQ(rig.combat().axis_pair(CombatAction::Move).x, m.x);

    Rig pad;
    input::synthetic::connect_gamepad(pad.app.world(), input::GamepadId{0});
    input::synthetic::move_axis(pad.app.world(), input::GamepadId{0}, input::GamepadAxis::LeftStickX, 0.05f);
    pad.app.update();
    EXPECT_FLOAT_EQ(pad.explore().axis_pair(AdventureAction::Move).x, 0.05f); // no dead zone
}

TEST(Controls, DefaultMapsAreFreshEqualAndDeduplicated) {
    auto [e1, c1] = default_input_bindings();
    auto [e2, c2] = default_input_bindings();
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(e1.actions().size(), 10u);
    EXPECT_EQ(c1.actions().size(), 3u);
    // The four are Space, Enter and E, as the first test shows, plus the pad's South button from
    // the table further down.
    EXPECT_EQ(e1.buttons(AdventureAction::Interact).size(), 4u);
    e1.insert(AdventureAction::Interact, input::KeyCode::Space); // already there: unchanged
    EXPECT_EQ(e1, e2);
    EXPECT_TRUE(c1.buttons(CombatAction::Cancel).size() == 2u);
}

// Whatever a key does on an item screen, a pad button does too.
TEST(Controls, EveryScreenKeyHasItsPadButton) {
    const struct {
        AdventureAction action;
        input::KeyCode key;
        input::GamepadButton button;
    } cases[] = {
        {AdventureAction::Interact, input::KeyCode::KeyE, input::GamepadButton::South},
        {AdventureAction::OpenInventory, input::KeyCode::KeyI, input::GamepadButton::North},
        {AdventureAction::ListUp, input::KeyCode::ArrowUp, input::GamepadButton::DPadUp},
        {AdventureAction::ListDown, input::KeyCode::ArrowDown, input::GamepadButton::DPadDown},
        {AdventureAction::PreviousTab, input::KeyCode::ArrowLeft, input::GamepadButton::DPadLeft},
        {AdventureAction::NextTab, input::KeyCode::ArrowRight, input::GamepadButton::DPadRight},
        {AdventureAction::TakeAll, input::KeyCode::KeyR, input::GamepadButton::West},
        {AdventureAction::CloseScreen, input::KeyCode::Escape, input::GamepadButton::East},
    };
    for (const auto& c : cases) {
        // Prints the action's numeric value with a failure, which tells the rows of the table
        // apart.
        SCOPED_TRACE(static_cast<int>(c.action));
        // Keyboard and pad get separate rigs, so a press from one device cannot satisfy the check
        // meant for the other.
        Rig keys;
        input::synthetic::press_key(keys.app.world(), c.key);
        keys.app.update();
        EXPECT_TRUE(keys.explore().just_pressed(c.action));

        Rig pad;
        input::synthetic::connect_gamepad(pad.app.world(), input::GamepadId{0});
        input::synthetic::press_gamepad(pad.app.world(), input::GamepadId{0}, c.button);
        pad.app.update();
        EXPECT_TRUE(pad.explore().just_pressed(c.action));
    }
}

TEST(Controls, CombatMapperIsAddedBeforeExplore) {
    App app;
    app.add_plugins(HeadlessPlugins{}, input::InputPlugin{}, ActorsPluginGroup{});
    auto names = app.plugin_names();
    auto combat = std::find_if(names.begin(), names.end(), [](auto& n) { return n.find("CombatAction") != std::string::npos; });
    auto explore = std::find_if(names.begin(), names.end(), [](auto& n) { return n.find("AdventureAction") != std::string::npos; });
    ASSERT_NE(combat, names.end());
    // Needed before the comparison: an absent explore mapper would leave its iterator at end(),
    // and any combat position found would then compare as smaller and pass.
    ASSERT_NE(explore, names.end());
    EXPECT_LT(combat, explore);
}

} // namespace controls_test
