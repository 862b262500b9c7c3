#pragma once
// The pointer moving over a window, as the frame learns of it: the Window's cursor position and a
// CursorMoved message. The SDL backend reports every real motion through this, and tests and tools
// move the pointer the same way.

#include "engine/ecs/world.hpp"
#include "engine/input/mouse.hpp"
#include "engine/window/window.hpp"

namespace engine::window {

// Puts the cursor of `window` at `physical` (physical pixels from the top-left) and writes
// CursorMoved. Does nothing for an entity that is not a window.
void move_cursor(engine::ecs::World& world, Entity window, PhysicalPosition physical);

namespace synthetic {

// The same at a place in the window's logical pixels.
void move_cursor_to(engine::ecs::World& world, Entity window, Vec2 logical);

// A click as a quick hand makes it, all before the next frame runs: the pointer onto `logical`, and
// `button` pressed and released there. A caller that moves the pointer on afterwards, as the hand
// does, shows that the click counts where it was made.
void click_at(engine::ecs::World& world, Entity window, input::MouseButton button, Vec2 logical);

// A press and its release at two places, all before the next frame runs: the pointer onto
// `pressed`, the button down, the pointer on to `released`, the button up there.
void press_and_release_apart(engine::ecs::World& world, Entity window, input::MouseButton button, Vec2 pressed,
                             Vec2 released);

} // namespace synthetic

} // namespace engine::window
