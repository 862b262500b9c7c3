/*
 * Converts the cursor position between logical pixels and the physical ones it is stored in, using
 * the resolution's effective scale factor in both directions.
 */
#include "engine/window/window.hpp"

namespace engine::window {

std::optional<Vec2> Window::cursor_position() const {
    if (!physical_cursor_position) return std::nullopt;
    return to_logical(*physical_cursor_position);
}

Vec2 Window::to_logical(PhysicalPosition p) const {
    const double f = resolution.scale_factor();
    return Vec2{float(p.x / f), float(p.y / f)};
}

void Window::set_cursor_position(std::optional<Vec2> logical) {
    if (!logical) {
        physical_cursor_position.reset();
        return;
    }
    // At a factor of 2, logical (10, 5) is stored as physical (20, 10).
    const double f = resolution.scale_factor();
    physical_cursor_position = PhysicalPosition{double(logical->x) * f, double(logical->y) * f};
}

} // namespace engine::window
