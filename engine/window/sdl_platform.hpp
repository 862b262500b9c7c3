#pragma once
// The SDL2 side of windows: real windows with one shared OpenGL 3.3 core context, and the
// device events as plain structs. No SDL header leaks out of here.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/input/gamepad.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/mouse.hpp"
#include "engine/math/vec.hpp"
#include "engine/window/window.hpp"

namespace engine::window::sdl {

using NativeWindowId = std::uint32_t;

struct KeyEvent {
    NativeWindowId window = 0;
    input::KeyCode key = input::KeyCode::Unidentified;
    bool pressed = false;
    bool repeat = false;
};
struct TextEvent {
    NativeWindowId window = 0;
    std::string text;
};
struct MouseButtonEvent {
    NativeWindowId window = 0;
    input::MouseButton button;
    bool pressed = false;
    double x = 0, y = 0; // where the pointer was, in window coordinates as SDL reports them
};
struct MouseMotionEvent {
    NativeWindowId window = 0;
    double x = 0, y = 0; // window coordinates as SDL reports them (logical on scaled displays)
    double dx = 0, dy = 0;
};
struct WheelEvent {
    NativeWindowId window = 0;
    float x = 0, y = 0; // lines
};
struct WindowStateEvent {
    enum class Kind : std::uint8_t { Resized, CloseRequested, FocusGained, FocusLost, Entered, Left };
    NativeWindowId window = 0;
    Kind kind = Kind::Resized;
};
struct QuitEvent {};
using PlatformEvent = std::variant<KeyEvent, TextEvent, MouseButtonEvent, MouseMotionEvent, WheelEvent, WindowStateEvent,
                                   QuitEvent, input::GamepadConnectionEvent, input::GamepadButtonChangedEvent,
                                   input::GamepadAxisChangedEvent>;

class SdlPlatform {
public:
    // Starts SDL video and game controllers. Fails (with SDL's message) without a display.
    static std::expected<std::unique_ptr<SdlPlatform>, std::string> create();
    ~SdlPlatform();
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens a window as described and makes the shared GL context current on it.
    std::expected<NativeWindowId, std::string> open_window(const Window& desc);
    void close_window(NativeWindowId id);
    // Applies title, size and presentation changes of the description.
    void apply(NativeWindowId id, const Window& desc, const Window& previous);
    bool make_current(NativeWindowId id);
    void swap(NativeWindowId id);
    // Size of the window's GL surface in physical pixels, and of the window in SDL's units.
    math::UVec2 drawable_size(NativeWindowId id) const;
    math::UVec2 window_size(NativeWindowId id) const;
    // Sets a colour cursor from RGBA8 pixels (rows top first); nothing resets to the system arrow.
    void set_cursor(NativeWindowId id, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                    std::int32_t hot_x, std::int32_t hot_y);
    void reset_cursor();
    void poll(std::vector<PlatformEvent>& out);
    std::string video_driver() const;

private:
    SdlPlatform() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Maps an SDL scancode to the physical key of the same position.
input::KeyCode key_code_from_scancode(int scancode);

} // namespace engine::window::sdl
