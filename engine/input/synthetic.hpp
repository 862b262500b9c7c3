#pragma once
// Synthetic input for tests and tools: writes the same messages the window backend writes, so the
// frame's input systems see them exactly like real devices. Call between app updates.

#include "engine/ecs/world.hpp"
#include "engine/input/events.hpp"
#include "engine/input/gamepad.hpp"

namespace engine::input::synthetic {

void press_key(engine::ecs::World& world, KeyCode key);
void release_key(engine::ecs::World& world, KeyCode key);
void press_mouse(engine::ecs::World& world, MouseButton button);
void release_mouse(engine::ecs::World& world, MouseButton button);
// The same with the place the button changed at (logical pixels of `window`; the primary window
// when none is named), as the window backend reports a real button.
void press_mouse_at(engine::ecs::World& world, MouseButton button, engine::math::Vec2 position,
                    engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER);
void release_mouse_at(engine::ecs::World& world, MouseButton button, engine::math::Vec2 position,
                      engine::ecs::Entity window = engine::ecs::Entity::PLACEHOLDER);
void scroll(engine::ecs::World& world, float x, float y);
void connect_gamepad(engine::ecs::World& world, GamepadId id, std::string name = "synthetic pad");
void press_gamepad(engine::ecs::World& world, GamepadId id, GamepadButton button);
void release_gamepad(engine::ecs::World& world, GamepadId id, GamepadButton button);
void move_axis(engine::ecs::World& world, GamepadId id, GamepadAxis axis, float value);

} // namespace engine::input::synthetic
