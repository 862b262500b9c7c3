/*
 * Feeds hand-filled keyboards and gamepads through input maps and checks the action states that
 * come out, with no app running. A test changes the devices, takes a snapshot and passes it with a
 * map to update_action_state, then reads the ActionState. That state remembers the previous
 * update, so its press and release edges depend on the order of calls. Device edges last until
 * next_frame clears them, which is why it comes before the changes that belong to a new frame.
 */
#include <gtest/gtest.h>

#include "engine/input/actions/input_map.hpp"

using namespace engine::input;

namespace {
enum class Explore : std::uint8_t { Move, Interact, CycleTarget, OpenInventory };
enum class Fight : std::uint8_t { Move, Select, Cancel };

// Interact gets its four buttons in a fixed order, and the first test relies on South being at
// index 0.
InputMap<Explore> explore_map() {
    InputMap<Explore> m;
    m.insert_dual_axis(Explore::Move, GamepadStick::LEFT);
    m.insert_dual_axis(Explore::Move, VirtualDPad::wasd());
    for (ButtonBinding b : {ButtonBinding(GamepadButton::South), ButtonBinding(KeyCode::Enter),
                            ButtonBinding(KeyCode::KeyE), ButtonBinding(KeyCode::Space)})
        m.insert(Explore::Interact, b);
    m.insert(Explore::CycleTarget, KeyCode::Tab).insert(Explore::CycleTarget, GamepadButton::RightTrigger);
    m.insert(Explore::OpenInventory, GamepadButton::North).insert(Explore::OpenInventory, KeyCode::KeyI);
    return m;
}

// Space, Enter, KeyE and South also drive Interact in the explore map, so one press can reach both
// sets. Escape and East are bound only here.
InputMap<Fight> fight_map() {
    return InputMap<Fight>{}
        .with_dual_axis(Fight::Move, GamepadStick::LEFT)
        .with_dual_axis(Fight::Move, VirtualDPad::wasd())
        .with(Fight::Select, KeyCode::Space)
        .with(Fight::Select, KeyCode::Enter)
        .with(Fight::Select, KeyCode::KeyE)
        .with(Fight::Select, GamepadButton::South)
        .with(Fight::Cancel, KeyCode::Escape)
        .with(Fight::Cancel, GamepadButton::East);
}

// Owns the devices that a snapshot points into, so it must outlive any snapshot taken from it.
struct Devices {
    ButtonInput<KeyCode> keys;
    Gamepads pads;
    InputSnapshot snapshot() { return {&keys, nullptr, &pads, std::nullopt}; }
    // Drops the press and release edges but leaves held buttons held. Axis values are not touched,
    // so a deflected stick stays deflected into the next frame.
    void next_frame() {
        keys.clear();
        for (auto& p : pads.pads) p.buttons.clear();
    }
    // Adds a pad with id 7 on first use; later calls return whichever pad is first in the list.
    GamepadState& pad() {
        if (pads.pads.empty()) pads.pads.push_back(GamepadState{7, "pad", {}, {}});
        return pads.pads.front();
    }
};
} // namespace

TEST(InputMapTest, DuplicateBindingsAreIgnoredAndMapsCompareByValue) {
    InputMap<Explore> m = explore_map();
    // Space is already the fourth binding, so the count stays at four.
    m.insert(Explore::Interact, KeyCode::Space);
    ASSERT_EQ(m.buttons(Explore::Interact).size(), 4u);
    EXPECT_EQ(m.buttons(Explore::Interact)[0], ButtonBinding(GamepadButton::South)); // order of adding
    // wasd() builds a new object, yet it counts as a duplicate because bindings are compared by
    // value. The stick and the one d-pad remain.
    m.insert_dual_axis(Explore::Move, VirtualDPad::wasd());
    EXPECT_EQ(m.dual_axes(Explore::Move).size(), 2u);
    EXPECT_EQ(explore_map(), explore_map());
    EXPECT_NE(m, InputMap<Explore>{});
    // An action with no bindings yields an empty list, not an error.
    EXPECT_TRUE(InputMap<Fight>{}.buttons(Fight::Cancel).empty());
}

TEST(ActionStateTest, ButtonsPressHoldAndReleaseAcrossFrames) {
    Devices d;
    const auto em = explore_map();
    const auto fm = fight_map();
    ActionState<Explore> es;
    ActionState<Fight> fs;

    // Space presses both the explore and the combat action on the same frame.
    d.keys.press(KeyCode::Space);
    update_action_state(es, em, d.snapshot());
    update_action_state(fs, fm, d.snapshot());
    EXPECT_TRUE(es.just_pressed(Explore::Interact));
    EXPECT_TRUE(fs.just_pressed(Fight::Select));
    EXPECT_FALSE(fs.pressed(Fight::Cancel));

    // Space stays down and only its edge is cleared, so the action is held without being pressed
    // anew.
    d.next_frame();
    update_action_state(es, em, d.snapshot());
    EXPECT_TRUE(es.pressed(Explore::Interact));
    EXPECT_FALSE(es.just_pressed(Explore::Interact));

    // A second key bound to the same action does not re-trigger it while the first is held.
    d.next_frame();
    d.keys.press(KeyCode::Enter);
    update_action_state(es, em, d.snapshot());
    EXPECT_FALSE(es.just_pressed(Explore::Interact));

    d.next_frame();
    // Both keys go up in one frame, which leaves nothing bound to Interact down and gives the
    // action its release edge.
    d.keys.release(KeyCode::Space);
    d.keys.release(KeyCode::Enter);
    update_action_state(es, em, d.snapshot());
    EXPECT_TRUE(es.just_released(Explore::Interact));
    EXPECT_FALSE(es.pressed(Explore::Interact));

    // Gamepad East cancels only in the combat set.
    d.next_frame();
    d.pad().buttons.press(GamepadButton::East);
    update_action_state(fs, fm, d.snapshot());
    EXPECT_TRUE(fs.just_pressed(Fight::Cancel));
}

// Between two frames a key may go up and down again, or down and up: either is a press, which a
// sample of the held state alone would miss.
TEST(ActionStateTest, ATapBetweenTwoFramesIsAFreshPress) {
    Devices d;
    const auto em = explore_map();
    ActionState<Explore> es;
    d.keys.press(KeyCode::KeyE);
    update_action_state(es, em, d.snapshot());
    ASSERT_TRUE(es.just_pressed(Explore::Interact));

    d.next_frame();
    // The key is down at both updates, so only the device's edges show that it went up in between.
    d.keys.release(KeyCode::KeyE);
    d.keys.press(KeyCode::KeyE);
    update_action_state(es, em, d.snapshot());
    EXPECT_TRUE(es.just_pressed(Explore::Interact)) << "released and pressed again";

    d.next_frame();
    d.keys.release(KeyCode::KeyE);
    update_action_state(es, em, d.snapshot());
    ASSERT_FALSE(es.pressed(Explore::Interact));

    d.next_frame();
    // The reverse case: South is up at both updates, and the tap still has to count as a press.
    d.pad().buttons.press(GamepadButton::South);
    d.pad().buttons.release(GamepadButton::South);
    update_action_state(es, em, d.snapshot());
    EXPECT_TRUE(es.just_pressed(Explore::Interact)) << "pressed and released within the frame";
    // No device changes in this frame. The tap's release is reported one update after its press,
    // so code that waits for just_released still gets it.
    d.next_frame();
    update_action_state(es, em, d.snapshot());
    EXPECT_TRUE(es.just_released(Explore::Interact));
    EXPECT_FALSE(es.pressed(Explore::Interact));
}

TEST(ActionStateTest, DualAxisFromDPadAndStickWithoutProcessing) {
    Devices d;
    const auto fm = fight_map();
    ActionState<Fight> fs;
    d.keys.press(KeyCode::KeyW);
    d.keys.press(KeyCode::KeyD);
    update_action_state(fs, fm, d.snapshot());
    // W gives y = 1 and D gives x = 1. The pair is not scaled to unit length, so a diagonal is
    // about 1.41 long.
    EXPECT_EQ(fs.axis_pair(Fight::Move), (Vec2{1, 1}));
    EXPECT_TRUE(fs.just_pressed(Fight::Move));

    // Opposite keys cancel out; a tiny stick deflection reaches the action unchanged.
    d.keys.press(KeyCode::KeyS);
    // W, S and A are now down: y is 1 - 1 = 0 and x is -1. The stick is added to that, giving
    // (-0.9979, -0.001), with no dead zone applied.
    d.keys.press(KeyCode::KeyA);
    d.keys.release(KeyCode::KeyD);
    auto& pad = d.pad();
    pad.axes[size_t(GamepadAxis::LeftStickX)] = 0.0021f;
    pad.axes[size_t(GamepadAxis::LeftStickY)] = -0.001f;
    update_action_state(fs, fm, d.snapshot());
    EXPECT_EQ(fs.axis_pair(Fight::Move), (Vec2{0.0021f - 1.0f, -0.001f}));

    // A broken axis value does not poison the action.
    pad.axes[size_t(GamepadAxis::LeftStickX)] = std::numeric_limits<float>::quiet_NaN();
    // With the keys gone only the stick is left. Its NaN x reads as 0 while the valid y still gets
    // through, so one bad axis does not cost the other.
    d.keys.reset_all();
    update_action_state(fs, fm, d.snapshot());
    EXPECT_EQ(fs.axis_pair(Fight::Move), (Vec2{0.0f, -0.001f}));
}

TEST(ActionStateTest, MapTiedToOneGamepadIgnoresOthers) {
    Devices d;
    // Puts an idle pad first, so that the pad with the input is second and the two rules for
    // choosing a pad give different results.
    d.pad();
    d.pads.pads.push_back(GamepadState{9, "other", {}, {}});
    d.pads.pads[1].buttons.press(GamepadButton::South);
    d.pads.pads[1].axes[size_t(GamepadAxis::LeftStickX)] = 0.5f;
    auto fm = fight_map();
    // Separate states keep the result of one map setting from carrying over into the next check.
    ActionState<Fight> any, tied;
    update_action_state(any, fm, d.snapshot());
    EXPECT_TRUE(any.pressed(Fight::Select)); // buttons count on any pad
    EXPECT_EQ(any.axis_pair(Fight::Move).x, 0.0f); // sticks come from the first pad
    // The argument is the pad's id, 9, and not its index in the list, 1.
    fm.set_gamepad(9);
    update_action_state(tied, fm, d.snapshot());
    EXPECT_TRUE(tied.pressed(Fight::Select));
    EXPECT_EQ(tied.axis_pair(Fight::Move).x, 0.5f);
    fm.set_gamepad(42); // a pad that is not connected reads as idle
    // South is still down on pad 9, but a map tied to a missing pad does not fall back to another
    // one.
    ActionState<Fight> gone;
    update_action_state(gone, fm, d.snapshot());
    EXPECT_FALSE(gone.pressed(Fight::Select));
}

TEST(ActionStateTest, DisablingWholeStateAndSingleActions) {
    Devices d;
    const auto fm = fight_map();
    ActionState<Fight> fs;
    d.keys.press(KeyCode::Escape);
    d.keys.press(KeyCode::Space);
    update_action_state(fs, fm, d.snapshot());
    ASSERT_TRUE(fs.pressed(Fight::Cancel));

    // Escape is still down. Disabling ends the action without a release edge, so nothing that
    // reacts to just_released is triggered.
    fs.disable_action(Fight::Cancel);
    d.next_frame();
    update_action_state(fs, fm, d.snapshot());
    EXPECT_FALSE(fs.pressed(Fight::Cancel));
    EXPECT_FALSE(fs.just_released(Fight::Cancel));
    EXPECT_TRUE(fs.pressed(Fight::Select));

    fs.disable();
    // Space is still held, but an update does not bring back an action while the whole state is
    // disabled.
    update_action_state(fs, fm, d.snapshot());
    EXPECT_FALSE(fs.pressed(Fight::Select));
    EXPECT_EQ(fs.axis_pair(Fight::Move), (Vec2{}));

    // Re-enabled while still held: the action starts again as a fresh press.
    fs.enable();
    fs.enable_action(Fight::Cancel);
    d.next_frame();
    // Neither key has a device edge in this frame. The fresh press comes from the actions having
    // been up while disabled.
    update_action_state(fs, fm, d.snapshot());
    EXPECT_TRUE(fs.just_pressed(Fight::Select));
    EXPECT_TRUE(fs.just_pressed(Fight::Cancel));
}
