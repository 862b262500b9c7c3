/*
 * Resolves a binding by the type its variant holds, then reads the matching device through the
 * snapshot's pointers. update_action_state calls these readers for each binding of an action, ORs
 * the button results and sums the axes. Nothing is kept between calls.
 */
#include "engine/input/actions/bindings.hpp"

#include <algorithm>
#include <cmath>

namespace engine::input {

namespace {
// Infinities become zero too, and each component is filtered alone: (NaN, 0.5) reads as (0, 0.5).
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
} // namespace

bool InputSnapshot::pressed(const ButtonBinding& b) const {
    if (const auto* k = std::get_if<KeyCode>(&b.input)) return keys && keys->pressed(*k);
    if (const auto* m = std::get_if<MouseButton>(&b.input)) return mouse && mouse->pressed(*m);
    // Only the gamepad alternative remains; a fourth variant type would make this std::get throw.
    const auto g = std::get<GamepadButton>(b.input);
    if (!gamepads) return false;
    if (gamepad) {
        const GamepadState* pad = gamepads->find(*gamepad);
        // A chosen pad that is not found reads as released, without falling back to other pads.
        return pad && pad->buttons.pressed(g);
    }
    return gamepads->pressed(g);
}

bool InputSnapshot::tapped(const ButtonBinding& b) const {
    auto both = [](const auto& input, const auto& button) {
        return input.just_pressed(button) && input.just_released(button);
    };
    if (const auto* k = std::get_if<KeyCode>(&b.input)) return keys && both(*keys, *k);
    if (const auto* m = std::get_if<MouseButton>(&b.input)) return mouse && both(*mouse, *m);
    const auto g = std::get<GamepadButton>(b.input);
    if (!gamepads) return false;
    if (gamepad) {
        const GamepadState* pad = gamepads->find(*gamepad);
        return pad && both(pad->buttons, g);
    }
    // Both edges must come from the same pad.
    return std::any_of(gamepads->pads.begin(), gamepads->pads.end(),
                       [&](const GamepadState& pad) { return both(pad.buttons, g); });
}

Vec2 InputSnapshot::axis_pair(const DualAxisBinding& b) const {
    if (const auto* stick = std::get_if<GamepadStick>(&b.input)) {
        if (!gamepads) return {};
        const GamepadState* pad = gamepad ? gamepads->find(*gamepad) : gamepads->first();
        if (!pad) return {};
        // A broken driver value must not poison the action with NaN.
        return {finite_or_zero(pad->axis(stick->x)), finite_or_zero(pad->axis(stick->y))};
    }
    const auto& d = std::get<VirtualDPad>(b.input);
    Vec2 v{};
    // Opposite directions cancel to zero, and diagonals keep full length: up plus right gives (1,
    // 1).
    if (pressed(d.right)) v.x += 1.0f;
    if (pressed(d.left)) v.x -= 1.0f;
    if (pressed(d.up)) v.y += 1.0f;
    if (pressed(d.down)) v.y -= 1.0f;
    return v;
}

} // namespace engine::input
