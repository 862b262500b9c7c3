/*
 * Turns window positions into world positions by running the camera's projection and transform
 * backwards. Window sizes and the cursor are stored in physical pixels, so every path first
 * divides by the same scale factor to reach logical pixels. `cursor_logical_position` yields
 * coordinates in the form `screen_to_world` expects, and a missing window, camera or cursor comes
 * back as an empty optional.
 */
#include "src/system/camera/unproject.hpp"

#include <cmath>

namespace duskmere::system::camera {

using engine::math::Vec2;

namespace {
// The factor from physical to logical pixels: the override when one is set.
float logical_factor(const engine::window::Window& window) {
    const auto& resolution = window.resolution;
    return resolution.scale_factor_override().value_or(resolution.base_scale_factor());
}
} // namespace

std::optional<Vec2> UnprojectManager::screen_to_world(float x, float y) const {
    auto window = primary_window.single();
    if (!window)
        return std::nullopt;
    auto info = camera.single();
    if (!info)
        return std::nullopt;
    const auto* ortho = info->projection.orthographic();
    if (!ortho)
        return std::nullopt;

    const engine::window::Window& win = *window;
    const float f = logical_factor(win);
    // With a factor of 2, a window 1920 physical pixels wide is 960 logical pixels wide, the unit
    // `x` and `y` arrive in.
    const float w = static_cast<float>(win.resolution.physical_width()) / f;
    const float h = static_cast<float>(win.resolution.physical_height()) / f;
    // A window with no area has no world under it; dividing by its size would give inf or NaN.
    if (w == 0.0f || h == 0.0f)
        return std::nullopt;

    const float aw = ortho->area.max.x - ortho->area.min.x;
    const float ah = ortho->area.max.y - ortho->area.min.y;
    // Measures from the window centre, then divides by pixels per world unit: at w = 960 and aw =
    // 256 that is 3.75, so x = 960 gives 480 / 3.75 = 128, the right edge of the view.
    const float lx = (x - 0.5f * w) / (w / aw);
    // Window y grows downwards and world y upwards, hence the flip before centring.
    const float ly = ((h - y) - 0.5f * h) / (h / ah);

    const auto& t = info->transform;
    // The order is scale, then rotation, then translation; moving the translation earlier would
    // turn the camera's own position about the origin.
    const float sx = lx * t.scale.x;
    const float sy = ly * t.scale.y;
    const float c = std::cos(t.rotation);
    const float s = std::sin(t.rotation);
    return Vec2{c * sx - s * sy + t.translation.x, s * sx + c * sy + t.translation.y};
}

std::optional<Vec2> UnprojectManager::cursor_logical_position() const {
    auto window = primary_window.single();
    if (!window)
        return std::nullopt;
    const engine::window::Window& win = *window;
    if (!win.physical_cursor_position)
        return std::nullopt;
    const double px = win.physical_cursor_position->x;
    const double py = win.physical_cursor_position->y;
    // The right and bottom edges lie outside the window.
    if (px < 0.0 || py < 0.0 || px >= double(win.resolution.physical_width()) ||
        py >= double(win.resolution.physical_height()))
        return std::nullopt;
    const float f = logical_factor(win);
    return Vec2{static_cast<float>(px) / f, static_cast<float>(py) / f};
}

std::optional<Vec2> UnprojectManager::window_logical_size() const {
    auto window = primary_window.single();
    if (!window)
        return std::nullopt;
    const engine::window::Window& win = *window;
    const float f = logical_factor(win);
    return Vec2{static_cast<float>(win.resolution.physical_width()) / f,
                static_cast<float>(win.resolution.physical_height()) / f};
}

} // namespace duskmere::system::camera
