/*
 * Turns each frame's raw input messages into state that other systems can query.
 * InputPlugin::build registers the resources and message types, then schedules four systems in
 * PreUpdate, each owning one resource. The button and gamepad systems first drop the previous
 * frame's just-pressed and just-released marks, then replay the new messages in order. The
 * synthetic functions at the end write the same messages, so they take the same path.
 */
#include "engine/input/plugin.hpp"

#include "engine/input/synthetic.hpp"

namespace engine::input {

using namespace engine::ecs;
using engine::app::App;

void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys, MessageReader<KeyboardInput> events) {
    // Needed even in a frame without events, or the last frame's just-pressed keys would be
    // reported again.
    keys->clear();
    events.for_each([&](const KeyboardInput& e) {
        // Auto-repeat needs no check here: press() ignores a key that is already held. A press and
        // release in the same frame leave the key up but both just-pressed and just-released.
        if (e.state == ButtonState::Pressed)
            keys->press(e.key_code);
        else
            keys->release(e.key_code);
    });
}

void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons, MessageReader<MouseButtonInput> events) {
    buttons->clear();
    events.for_each([&](const MouseButtonInput& e) {
        if (e.state == ButtonState::Pressed)
            buttons->press(e.button);
        else
            buttons->release(e.button);
    });
}

void mouse_scroll_system(ResMut<AccumulatedMouseScroll> scroll, MessageReader<MouseWheel> events) {
    // Starts from zero, so a frame without wheel messages brings the stored total back to zero.
    AccumulatedMouseScroll total;
    events.for_each([&](const MouseWheel& e) {
        total.x += e.x;
        total.y += e.y;
    });
    scroll.set_if_neq(total);
}

void gamepad_event_system(ResMut<Gamepads> pads, MessageReader<GamepadConnectionEvent> connections,
                          MessageReader<GamepadButtonChangedEvent> buttons, MessageReader<GamepadAxisChangedEvent> axes) {
    Gamepads& p = *pads;
    // Only the button marks are per frame; held buttons and axis values stay until a message
    // changes them.
    for (auto& pad : p.pads) pad.buttons.clear();
    // Connections go first, so a pad that connects in this frame already receives its button and
    // axis messages below.
    connections.for_each([&](const GamepadConnectionEvent& e) {
        if (e.connected) {
            // A repeated connect for a known id keeps the existing pad with its name and state.
            if (!p.find(e.id)) p.pads.push_back(GamepadState{e.id, e.name, {}, {}});
        } else {
            // The pad goes with its state, so its held buttons never show up as just released.
            std::erase_if(p.pads, [&](const GamepadState& s) { return s.id == e.id; });
        }
    });
    buttons.for_each([&](const GamepadButtonChangedEvent& e) {
        // Messages for an id that is not connected are dropped.
        if (GamepadState* s = p.find(e.id)) {
            if (e.pressed)
                s->buttons.press(e.button);
            else
                s->buttons.release(e.button);
        }
    });
    axes.for_each([&](const GamepadAxisChangedEvent& e) {
        GamepadState* s = p.find(e.id);
        const auto i = static_cast<std::size_t>(e.axis);
        // The bound check keeps Count_ or a stray value from writing past the array.
        if (s && i < GAMEPAD_AXIS_COUNT) s->axes[i] = e.value;
    });
}

void InputPlugin::build(App& app) {
    app.init_resource<ButtonInput<KeyCode>>()
        .init_resource<ButtonInput<MouseButton>>()
        .init_resource<AccumulatedMouseScroll>()
        .init_resource<Gamepads>()
        .add_message<KeyboardInput>()
        .add_message<TextInput>()
        .add_message<MouseButtonInput>()
        .add_message<MouseWheel>()
        .add_message<MouseMotion>()
        .add_message<GamepadConnectionEvent>()
        .add_message<GamepadButtonChangedEvent>()
        .add_message<GamepadAxisChangedEvent>();
    // The shared set lets later systems, such as the action mapper, order themselves after all
    // four.
    app.add_systems(engine::app::PreUpdate,
                    engine::app::systems(&keyboard_input_system, &mouse_button_input_system, &mouse_scroll_system,
                                         &gamepad_event_system)
                        .in_set(InputSystems::Devices));
}

namespace synthetic {

// These functions only queue messages; the state changes when the PreUpdate systems next read
// them.
void press_key(World& w, KeyCode k) { w.write_message(KeyboardInput{k, ButtonState::Pressed, false, Entity::PLACEHOLDER}); }
void release_key(World& w, KeyCode k) { w.write_message(KeyboardInput{k, ButtonState::Released, false, Entity::PLACEHOLDER}); }
void press_mouse(World& w, MouseButton b) { w.write_message(MouseButtonInput{b, ButtonState::Pressed, Entity::PLACEHOLDER, std::nullopt}); }
void release_mouse(World& w, MouseButton b) { w.write_message(MouseButtonInput{b, ButtonState::Released, Entity::PLACEHOLDER, std::nullopt}); }
void press_mouse_at(World& w, MouseButton b, math::Vec2 at, Entity window) {
    w.write_message(MouseButtonInput{b, ButtonState::Pressed, window, at});
}
void release_mouse_at(World& w, MouseButton b, math::Vec2 at, Entity window) {
    w.write_message(MouseButtonInput{b, ButtonState::Released, window, at});
}
void scroll(World& w, float x, float y) { w.write_message(MouseWheel{MouseScrollUnit::Line, x, y, Entity::PLACEHOLDER}); }
// A pad must be connected before, or in the same frame as, its button and axis messages, or
// gamepad_event_system ignores them.
void connect_gamepad(World& w, GamepadId id, std::string name) { w.write_message(GamepadConnectionEvent{id, true, std::move(name)}); }
void press_gamepad(World& w, GamepadId id, GamepadButton b) { w.write_message(GamepadButtonChangedEvent{id, b, true}); }
void release_gamepad(World& w, GamepadId id, GamepadButton b) { w.write_message(GamepadButtonChangedEvent{id, b, false}); }
void move_axis(World& w, GamepadId id, GamepadAxis a, float v) { w.write_message(GamepadAxisChangedEvent{id, a, v}); }

} // namespace synthetic

} // namespace engine::input
