// Devices and the action mapper driven through a headless app with synthetic input.
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/input/actions/plugin.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"

using namespace engine;
using namespace engine::input;

namespace {
enum class Fight : std::uint8_t { Move, Select, Cancel };
enum class Explore : std::uint8_t { Move, Interact };

InputMap<Fight> fight_map() {
    return InputMap<Fight>{}
        .with_dual_axis(Fight::Move, GamepadStick::LEFT)
        .with_dual_axis(Fight::Move, VirtualDPad::wasd())
        .with(Fight::Select, KeyCode::Space)
        .with(Fight::Select, GamepadButton::South)
        .with(Fight::Cancel, KeyCode::Escape);
}

// Each test gets its own app with a single player entity that carries both maps. Synthetic input
// is sent to the world first, and one app.update() then carries it through the devices into the
// action states.
struct InputApp : ::testing::Test {
    app::App app;
    ecs::Entity player;
    void SetUp() override {
        app.add_plugins(app::HeadlessPlugins{}, InputPlugin{}, InputManagerPlugin<Fight>{}, InputManagerPlugin<Explore>{});
        // Only the maps are spawned. The matching ActionState components are added by the input
        // manager plugins, one of which is registered for each action type.
        player = app.world().spawn(fight_map(), InputMap<Explore>{}.with(Explore::Interact, KeyCode::Space));
    }
    // Dereferences without a check, so the player must already have the state component.
    const ActionState<Fight>& fight() { return *app.world().get<ActionState<Fight>>(player); }
    const ActionState<Explore>& explore() { return *app.world().get<ActionState<Explore>>(player); }
};
} // namespace

TEST_F(InputApp, MapBringsStateAndKeysDriveItFrameByFrame) {
    // Checked before the first update, so the state has to arrive with the spawn itself.
    ASSERT_TRUE(app.world().has<ActionState<Fight>>(player));
    synthetic::press_key(app.world(), KeyCode::Space);
    app.update();
    EXPECT_TRUE(app.world().resource<ButtonInput<KeyCode>>().just_pressed(KeyCode::Space));
    EXPECT_TRUE(fight().just_pressed(Fight::Select));
    EXPECT_TRUE(explore().just_pressed(Explore::Interact)); // both sets see the same key
    // No new input is sent, so this frame only ages the press: Space stays held and its edge
    // disappears.
    app.update();
    EXPECT_TRUE(fight().pressed(Fight::Select));
    EXPECT_FALSE(fight().just_pressed(Fight::Select));
    synthetic::release_key(app.world(), KeyCode::Space);
    app.update();
    EXPECT_TRUE(fight().just_released(Fight::Select));
    EXPECT_FALSE(app.world().resource<ButtonInput<KeyCode>>().pressed(KeyCode::Space));
}

TEST_F(InputApp, GamepadStickAndButtonsThroughMessages) {
    synthetic::connect_gamepad(app.world(), 3);
    // The connection gets a frame of its own, so pad 3 is known before its axis and button input
    // is sent.
    app.update();
    synthetic::move_axis(app.world(), 3, GamepadAxis::LeftStickX, 0.25f);
    synthetic::press_gamepad(app.world(), 3, GamepadButton::South);
    app.update();
    // The deflection of 0.25 arrives unscaled, and the untouched y axis stays at zero.
    EXPECT_EQ(fight().axis_pair(Fight::Move), (Vec2{0.25f, 0.0f}));
    EXPECT_TRUE(fight().just_pressed(Fight::Select));
    // Unplugging the pad releases what it held.
    app.world().write_message(GamepadConnectionEvent{3, false, ""});
    // No button or axis message is sent. The disconnection alone ends Select and takes the stick
    // from 0.25 back to zero.
    app.update();
    EXPECT_FALSE(fight().pressed(Fight::Select));
    EXPECT_EQ(fight().axis_pair(Fight::Move), (Vec2{}));
}

TEST_F(InputApp, WheelAccumulatesPerFrame) {
    synthetic::scroll(app.world(), 0, 1);
    // Both scrolls fall in the same frame and are added: 1 + 2 = 3.
    synthetic::scroll(app.world(), 0, 2);
    app.update();
    EXPECT_EQ(app.world().resource<AccumulatedMouseScroll>().y, 3.0f);
    // The sum covers one frame only, so a reader that skips a frame loses that frame's scrolling.
    app.update();
    EXPECT_EQ(app.world().resource<AccumulatedMouseScroll>().y, 0.0f);
}
