#pragma once
// Input state: ButtonInput<KeyCode>, ButtonInput<MouseButton>, Gamepads and AccumulatedMouseScroll,
// refreshed in PreUpdate (set InputSystems) from the raw messages of the frame.

#include "engine/app/app.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/events.hpp"
#include "engine/input/gamepad.hpp"

namespace engine::input {

enum class InputSystems { Devices };

struct InputPlugin {
    void build(engine::app::App& app);
};

// Systems (exposed for tests and custom schedules).
void keyboard_input_system(engine::ecs::ResMut<ButtonInput<KeyCode>> keys,
                           engine::ecs::MessageReader<KeyboardInput> events);
void mouse_button_input_system(engine::ecs::ResMut<ButtonInput<MouseButton>> buttons,
                               engine::ecs::MessageReader<MouseButtonInput> events);
void mouse_scroll_system(engine::ecs::ResMut<AccumulatedMouseScroll> scroll, engine::ecs::MessageReader<MouseWheel> events);
void gamepad_event_system(engine::ecs::ResMut<Gamepads> pads, engine::ecs::MessageReader<GamepadConnectionEvent> connections,
                          engine::ecs::MessageReader<GamepadButtonChangedEvent> buttons,
                          engine::ecs::MessageReader<GamepadAxisChangedEvent> axes);

} // namespace engine::input
