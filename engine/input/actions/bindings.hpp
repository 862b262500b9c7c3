#pragma once
// What an action can be bound to, and how a binding reads the devices. No processing of any kind
// (dead zone, sensitivity, inversion, clamping): readers that want a threshold apply their own.

#include <optional>
#include <variant>

#include "engine/input/button_input.hpp"
#include "engine/input/gamepad.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/mouse.hpp"
#include "engine/render/math.hpp"

namespace engine::input {

using Vec2 = engine::render::Vec2;

// A key, a gamepad button or a mouse button.
struct ButtonBinding {
    std::variant<KeyCode, GamepadButton, MouseButton> input;

    ButtonBinding(KeyCode k) : input(k) {}
    ButtonBinding(GamepadButton b) : input(b) {}
    ButtonBinding(MouseButton b) : input(b) {}
    bool operator==(const ButtonBinding&) const = default;
};

// A gamepad stick read as one two-component input.
struct GamepadStick {
    GamepadAxis x = GamepadAxis::LeftStickX;
    GamepadAxis y = GamepadAxis::LeftStickY;
    static const GamepadStick LEFT, RIGHT;
    constexpr bool operator==(const GamepadStick&) const = default;
};
inline constexpr GamepadStick GamepadStick::LEFT{GamepadAxis::LeftStickX, GamepadAxis::LeftStickY};
inline constexpr GamepadStick GamepadStick::RIGHT{GamepadAxis::RightStickX, GamepadAxis::RightStickY};

// Four buttons read together as a direction: each held button adds one unit on its axis.
struct VirtualDPad {
    ButtonBinding up;
    ButtonBinding down;
    ButtonBinding left;
    ButtonBinding right;
    static VirtualDPad wasd() { return {KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyA, KeyCode::KeyD}; }
    static VirtualDPad arrow_keys() {
        return {KeyCode::ArrowUp, KeyCode::ArrowDown, KeyCode::ArrowLeft, KeyCode::ArrowRight};
    }
    bool operator==(const VirtualDPad&) const = default;
};

struct DualAxisBinding {
    std::variant<GamepadStick, VirtualDPad> input;
    DualAxisBinding(GamepadStick s) : input(s) {}
    DualAxisBinding(VirtualDPad d) : input(std::move(d)) {}
    bool operator==(const DualAxisBinding&) const = default;
};

// The devices as seen in one frame. Absent devices read as idle.
struct InputSnapshot {
    const ButtonInput<KeyCode>* keys = nullptr;
    const ButtonInput<MouseButton>* mouse = nullptr;
    const Gamepads* gamepads = nullptr;
    // The pad a map reads; without one, buttons count on any pad and sticks come from the first pad.
    std::optional<GamepadId> gamepad;

    bool pressed(const ButtonBinding& b) const;
    // The button went both down and up since the last frame (a tap, or a release and a new press
    // between two frames): a press a per-frame sample of `pressed` alone would miss.
    bool tapped(const ButtonBinding& b) const;
    Vec2 axis_pair(const DualAxisBinding& b) const;
};

} // namespace engine::input
