/*
 * Records the pointer's new place on the Window component and announces it as a CursorMoved
 * message. The synthetic helpers scale logical positions to physical ones and go through the same
 * move_cursor. In them each press or release follows its move, so the Window already holds the new
 * position when the button message is made.
 */
#include "engine/window/cursor_motion.hpp"

#include "engine/input/synthetic.hpp"

namespace engine::window {

void move_cursor(engine::ecs::World& world, Entity window, PhysicalPosition physical) {
    Window* win = world.get_mut<Window>(window);
    if (!win) return;
    // Read before the field is overwritten; without an earlier position the message carries no
    // delta.
    const std::optional<Vec2> before = win->cursor_position();
    win->physical_cursor_position = physical;
    const Vec2 now = *win->cursor_position();
    world.write_message(CursorMoved{window, now, before ? std::optional<Vec2>(now - *before) : std::nullopt});
}

namespace synthetic {

void move_cursor_to(engine::ecs::World& world, Entity window, Vec2 logical) {
    const Window* win = world.get<Window>(window);
    if (!win) return;
    const double f = win->scale_factor();
    // At scale factor 2, logical (10, 20) becomes physical (20, 40).
    move_cursor(world, window, PhysicalPosition{double(logical.x) * f, double(logical.y) * f});
}

void click_at(engine::ecs::World& world, Entity window, input::MouseButton button, Vec2 logical) {
    move_cursor_to(world, window, logical);
    input::synthetic::press_mouse_at(world, button, logical, window);
    input::synthetic::release_mouse_at(world, button, logical, window);
}

void press_and_release_apart(engine::ecs::World& world, Entity window, input::MouseButton button, Vec2 pressed,
                             Vec2 released) {
    move_cursor_to(world, window, pressed);
    input::synthetic::press_mouse_at(world, button, pressed, window);
    move_cursor_to(world, window, released);
    input::synthetic::release_mouse_at(world, button, released, window);
}

} // namespace synthetic

} // namespace engine::window
