#pragma once
// Gamepads through the standard controller layout: face buttons named by position, two shoulder
// inputs a side (`RightTrigger` the bumper, `RightTrigger2` the analog trigger), sticks with y up.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/button_input.hpp"

namespace engine::input {

enum class GamepadButton : std::uint8_t {
    South, East, North, West,
    C, Z,
    LeftTrigger, LeftTrigger2, RightTrigger, RightTrigger2,
    Select, Start, Mode,
    LeftThumb, RightThumb,
    DPadUp, DPadDown, DPadLeft, DPadRight,
    Other,
};

enum class GamepadAxis : std::uint8_t { LeftStickX, LeftStickY, LeftZ, RightStickX, RightStickY, RightZ, Count_ };
inline constexpr std::size_t GAMEPAD_AXIS_COUNT = static_cast<std::size_t>(GamepadAxis::Count_);

using GamepadId = std::uint32_t;

struct GamepadState {
    GamepadId id = 0;
    std::string name;
    ButtonInput<GamepadButton> buttons;
    // In [-1, 1], y up; triggers in [0, 1]. Exactly what the device reports: no dead zone.
    std::array<float, GAMEPAD_AXIS_COUNT> axes{};

    float axis(GamepadAxis a) const { return axes[static_cast<std::size_t>(a)]; }
};

// Connected gamepads in connection order.
struct Gamepads {
    std::vector<GamepadState> pads;

    GamepadState* find(GamepadId id);
    const GamepadState* find(GamepadId id) const;
    const GamepadState* first() const { return pads.empty() ? nullptr : &pads.front(); }
    // Pressed on any connected pad.
    bool pressed(GamepadButton b) const;
    bool just_pressed(GamepadButton b) const;
};

// Messages from the window backend (or from tests).
struct GamepadConnectionEvent {
    GamepadId id = 0;
    bool connected = true;
    std::string name;
};
struct GamepadButtonChangedEvent {
    GamepadId id = 0;
    GamepadButton button = GamepadButton::South;
    bool pressed = false;
};
struct GamepadAxisChangedEvent {
    GamepadId id = 0;
    GamepadAxis axis = GamepadAxis::LeftStickX;
    float value = 0.0f;
};

} // namespace engine::input
