#pragma once
// Raw input messages, written by the window backend (or by tests) and applied to the button
// states in PreUpdate.

#include <optional>
#include <string>

#include "engine/ecs/core.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/mouse.hpp"

namespace engine::input {

struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    ButtonState state = ButtonState::Pressed;
    bool repeat = false; // auto-repeat of a held key
    engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER;
};

// Text typed (after the keyboard layout and input method), for text fields.
struct TextInput {
    std::string text;
    engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER;
};

struct MouseButtonInput {
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Pressed;
    engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER;
};

struct MouseWheel {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    float x = 0.0f;
    float y = 0.0f; // positive away from the user
    engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER;
};

struct MouseMotion {
    float dx = 0.0f;
    float dy = 0.0f;
};

// Sum of this frame's wheel movement (lines), for systems that only want the total.
struct AccumulatedMouseScroll {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const AccumulatedMouseScroll&) const = default;
};

} // namespace engine::input
