#pragma once
// Raw input messages, written by the window backend (or by tests) and applied to the button
// states in PreUpdate.

#include <optional>
#include <string>

#include "engine/ecs/core.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/mouse.hpp"
#include "engine/math/vec.hpp"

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
    // Where the pointer was when the button changed, in the window's logical pixels from its
    // top-left. A hand moves the mouse on at once after a click, often before the frame that reads
    // the click runs, so picking tests this place rather than where the pointer ends up. None when
    // the source does not know it: the pointer's place at the frame's end stands in.
    std::optional<engine::math::Vec2> position;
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
