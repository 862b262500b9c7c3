#pragma once
// Windows as entities: the Window component describes what the window should be (title, size,
// presentation) and what it is (cursor position, focus). The primary window carries PrimaryWindow.
// Nothing here needs a display; the SDL backend (WindowBackendPlugin) makes the windows real.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"

namespace engine::window {

using engine::ecs::Entity;
using engine::math::Vec2;

// Size in physical pixels plus the factor that turns them into logical pixels.
class WindowResolution {
public:
    WindowResolution() = default;
    // Physical size at scale factor 1.0.
    WindowResolution(std::uint32_t physical_width, std::uint32_t physical_height)
        : physical_width_(physical_width), physical_height_(physical_height) {}

    std::uint32_t physical_width() const { return physical_width_; }
    std::uint32_t physical_height() const { return physical_height_; }
    // The override when set, else the factor the system reports.
    float scale_factor() const { return scale_factor_override_.value_or(base_scale_factor_); }
    float base_scale_factor() const { return base_scale_factor_; }
    std::optional<float> scale_factor_override() const { return scale_factor_override_; }
    float width() const { return float(physical_width_) / scale_factor(); }
    float height() const { return float(physical_height_) / scale_factor(); }
    Vec2 size() const { return {width(), height()}; }

    void set_physical_resolution(std::uint32_t w, std::uint32_t h) {
        physical_width_ = w;
        physical_height_ = h;
    }
    // Factors that are not finite and positive are ignored: a zero factor would divide by zero.
    void set_scale_factor(float f) {
        if (f > 0.0f && f < 1e6f) base_scale_factor_ = f;
    }
    void set_scale_factor_override(std::optional<float> f) {
        if (!f || (*f > 0.0f && *f < 1e6f)) scale_factor_override_ = f;
    }
    WindowResolution with_scale_factor_override(float f) && {
        set_scale_factor_override(f);
        return std::move(*this);
    }
    bool operator==(const WindowResolution&) const = default;

private:
    std::uint32_t physical_width_ = 1280;
    std::uint32_t physical_height_ = 720;
    float base_scale_factor_ = 1.0f;
    std::optional<float> scale_factor_override_;
};

enum class PresentMode : std::uint8_t {
    AutoVsync,   // wait for vertical blank (adaptive when the driver offers it)
    AutoNoVsync, // present at once
    Fifo,
    Immediate,
};

enum class WindowMode : std::uint8_t { Windowed, BorderlessFullscreen, Fullscreen };

struct PhysicalPosition {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct CursorOptions {
    bool visible = true;
    bool hit_test = true;
    bool operator==(const CursorOptions&) const = default;
};

struct Window {
    std::string title = "App";
    // Application identifier the desktop uses to group the window (X11 class, Wayland app id).
    std::optional<std::string> name;
    WindowResolution resolution{};
    PresentMode present_mode = PresentMode::AutoVsync;
    WindowMode mode = WindowMode::Windowed;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
    CursorOptions cursor_options{};
    // Filled by the backend.
    bool focused = false;
    std::optional<PhysicalPosition> physical_cursor_position;

    float width() const { return resolution.width(); }
    float height() const { return resolution.height(); }
    float scale_factor() const { return resolution.scale_factor(); }
    // Cursor in logical pixels from the top-left, while it is inside the window.
    std::optional<Vec2> cursor_position() const;
    std::optional<PhysicalPosition> physical_cursor() const { return physical_cursor_position; }
    void set_cursor_position(std::optional<Vec2> logical);
    // A place in physical pixels, in logical ones.
    Vec2 to_logical(PhysicalPosition p) const;
};

struct PrimaryWindow {};

// When the app should end because windows closed.
enum class ExitCondition : std::uint8_t { OnPrimaryClosed, OnAllClosed, DontExit };

// ---- messages

struct WindowResized {
    Entity window;
    float width = 0.0f; // logical
    float height = 0.0f;
};
struct WindowCloseRequested {
    Entity window;
};
struct WindowClosed {
    Entity window;
};
struct WindowScaleFactorChanged {
    Entity window;
    float scale_factor = 1.0f;
};
struct WindowFocused {
    Entity window;
    bool focused = false;
};
struct CursorMoved {
    Entity window;
    Vec2 position;               // logical pixels
    std::optional<Vec2> delta;   // since the previous move, logical
};
struct CursorEntered {
    Entity window;
};
struct CursorLeft {
    Entity window;
};

} // namespace engine::window
