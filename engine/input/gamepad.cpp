/*
 * Looks pads up by id with a linear scan and answers button queries over the whole pad list,
 * giving false when it is empty.
 */
#include "engine/input/gamepad.hpp"

#include <algorithm>

namespace engine::input {

// The result points into `pads`, so adding or erasing a pad can leave it dangling.
GamepadState* Gamepads::find(GamepadId id) {
    for (auto& p : pads)
        if (p.id == id) return &p;
    return nullptr;
}

const GamepadState* Gamepads::find(GamepadId id) const {
    for (const auto& p : pads)
        if (p.id == id) return &p;
    return nullptr;
}

bool Gamepads::pressed(GamepadButton b) const {
    return std::any_of(pads.begin(), pads.end(), [&](const GamepadState& p) { return p.buttons.pressed(b); });
}

bool Gamepads::just_pressed(GamepadButton b) const {
    return std::any_of(pads.begin(), pads.end(), [&](const GamepadState& p) { return p.buttons.just_pressed(b); });
}

} // namespace engine::input
