/*
 * Wraps SDL2 for the rest of the engine: it opens and updates windows, owns one OpenGL context
 * used by them all, sets the mouse cursor and translates SDL events into PlatformEvents. create
 * must succeed first, since it starts SDL, and the destructor shuts SDL down again. Windows are
 * known outside by their SDL id, which Impl maps to the SDL pointer; calls with an unknown id do
 * nothing or return an empty result. poll is the input path: it drains SDL's queue and keeps the
 * small amount of gamepad state that translation needs.
 */
#include "engine/window/sdl_platform.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace engine::window::sdl {

using input::GamepadAxis;
using input::GamepadButton;
using input::KeyCode;

// Scancodes name the key's place on the board, not its label: on a French layout the key marked Q
// sits where a US board has A and gives KeyA. Runs of neighbouring codes are mapped by offset, the
// rest by the switch, and a key with no entry becomes Unidentified. The offsets rely on KeyCode
// listing each run in the same order as SDL, so C, two after A, becomes KeyA + 2.
KeyCode key_code_from_scancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return KeyCode(int(KeyCode::KeyA) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KeyCode(int(KeyCode::Digit1) + (sc - SDL_SCANCODE_1));
    // SDL places 0 after 9, not before 1, so it cannot join the digit run above. The keypad's 0 is
    // likewise left to the switch.
    if (sc == SDL_SCANCODE_0) return KeyCode::Digit0;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return KeyCode(int(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    // F13 to F24 form a second run in SDL that does not follow directly on F12, hence the separate
    // offset.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return KeyCode(int(KeyCode::F13) + (sc - SDL_SCANCODE_F13));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return KeyCode(int(KeyCode::Numpad1) + (sc - SDL_SCANCODE_KP_1));
    switch (sc) {
    case SDL_SCANCODE_RETURN: return KeyCode::Enter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    // Two scancodes share Backslash: this is the key that ISO boards have in place of the US
    // backslash key.
    case SDL_SCANCODE_NONUSHASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_PRINTSCREEN: return KeyCode::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK: return KeyCode::ScrollLock;
    case SDL_SCANCODE_PAUSE: return KeyCode::Pause;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
    case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
    case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
    case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KeyCode::NumLock;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
    case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
    case SDL_SCANCODE_KP_EQUALS: return KeyCode::NumpadEqual;
    case SDL_SCANCODE_KP_COMMA: return KeyCode::NumpadComma;
    case SDL_SCANCODE_NONUSBACKSLASH: return KeyCode::IntlBackslash;
    case SDL_SCANCODE_INTERNATIONAL1: return KeyCode::IntlRo;
    case SDL_SCANCODE_INTERNATIONAL2: return KeyCode::KanaMode;
    case SDL_SCANCODE_INTERNATIONAL3: return KeyCode::IntlYen;
    case SDL_SCANCODE_INTERNATIONAL4: return KeyCode::Convert;
    case SDL_SCANCODE_INTERNATIONAL5: return KeyCode::NonConvert;
    case SDL_SCANCODE_LANG1: return KeyCode::Lang1;
    case SDL_SCANCODE_LANG2: return KeyCode::Lang2;
    case SDL_SCANCODE_APPLICATION: return KeyCode::ContextMenu;
    case SDL_SCANCODE_HELP: return KeyCode::Help;
    case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
    case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
    case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
    case SDL_SCANCODE_LGUI: return KeyCode::SuperLeft;
    case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
    case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
    case SDL_SCANCODE_RALT: return KeyCode::AltRight;
    case SDL_SCANCODE_RGUI: return KeyCode::SuperRight;
    case SDL_SCANCODE_MUTE: return KeyCode::AudioVolumeMute;
    case SDL_SCANCODE_VOLUMEUP: return KeyCode::AudioVolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN: return KeyCode::AudioVolumeDown;
    case SDL_SCANCODE_AUDIONEXT: return KeyCode::MediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV: return KeyCode::MediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP: return KeyCode::MediaStop;
    case SDL_SCANCODE_AUDIOPLAY: return KeyCode::MediaPlayPause;
    case SDL_SCANCODE_AC_SEARCH: return KeyCode::BrowserSearch;
    case SDL_SCANCODE_AC_HOME: return KeyCode::BrowserHome;
    case SDL_SCANCODE_AC_BACK: return KeyCode::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD: return KeyCode::BrowserForward;
    case SDL_SCANCODE_AC_STOP: return KeyCode::BrowserStop;
    case SDL_SCANCODE_AC_REFRESH: return KeyCode::BrowserRefresh;
    default: return KeyCode::Unidentified;
    }
}

namespace {

// Maps the face buttons by position, so A, the bottom one in SDL's layout, is South. The shoulder
// buttons are LeftTrigger and RightTrigger here; the analog triggers become LeftTrigger2 and
// RightTrigger2 in poll. Buttons without an entry give nothing, and poll then sends no event for
// them.
std::optional<GamepadButton> pad_button(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Mode;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftTrigger;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightTrigger;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
    default: return std::nullopt;
    }
}

// Analog triggers also act as the second shoulder buttons once pulled far enough.
constexpr float TRIGGER_PRESS = 0.5f;

// The raw range is lopsided, -32768 to 32767: dividing by 32767 makes full right exactly 1, and
// the clamp brings full left from slightly below -1 back to -1.
float axis_value(Sint16 v) { return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f); }

} // namespace

// Holds every SDL object the platform owns. The destructor releases what is still in here, so an
// object must be stored here once and taken out when it is freed.
struct SdlPlatform::Impl {
    // Created with the first window and kept until destruction, even if all windows close in
    // between.
    SDL_GLContext context = nullptr;
    std::unordered_map<NativeWindowId, SDL_Window*> windows;
    // Keyed by SDL's joystick instance id, the id that button, axis and removal events carry.
    std::unordered_map<SDL_JoystickID, SDL_GameController*> pads;
    // Whether each trigger last counted as pressed, so poll can report only the changes.
    std::unordered_map<SDL_JoystickID, std::pair<bool, bool>> trigger_down; // left, right
    // The custom cursor in use and the surface it was made from; both are null while the default
    // arrow shows, and they are replaced and freed as a pair.
    SDL_Cursor* cursor = nullptr;
    SDL_Surface* cursor_surface = nullptr;

    SDL_Window* find(NativeWindowId id) const {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second;
    }
};

// Starts SDL and returns the platform, or a message saying why no window could be shown. A
// returned platform owns the SDL session, so it has to outlive everything that uses its windows or
// context.
std::expected<std::unique_ptr<SdlPlatform>, std::string> SdlPlatform::create() {
    // Hints go in before SDL_Init, which reads them. This one stops SDL from catching SIGINT and
    // SIGTERM and turning them into quit events, so the process keeps its usual signal behaviour;
    // the next leaves the screensaver enabled, which SDL would otherwise turn off.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected(std::string(SDL_GetError()));
    // Without a reachable display SDL falls back to drivers that show nothing: the game would run
    // at full speed, invisible, instead of saying what is wrong. Only an explicit request for
    // such a driver (SDL_VIDEODRIVER) is honoured.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        const char* requested = std::getenv("SDL_VIDEODRIVER");
        // SDL_VIDEODRIVER may hold a comma-separated list, so the driver's name is searched for
        // within it: "x11,dummy" counts as a request for dummy.
        if (!requested || std::string_view(requested).find(driver) == std::string_view::npos) {
            // No platform object exists yet whose destructor would do this. The driver name was
            // copied into a string earlier, so the message can still use it after SDL has shut
            // down.
            SDL_Quit();
            const char* display = std::getenv("DISPLAY");
            return std::unexpected(fmt::format(
                "no display could be reached (DISPLAY is {}); SDL could only start its \"{}\" video driver, "
                "which shows nothing",
                display && *display ? fmt::format("\"{}\"", display) : std::string("not set"), driver));
        }
    }
    // Game controllers are optional: a machine without the subsystem still gets a window.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    p->impl_ = std::make_unique<Impl>();
    return p;
}

// SDL_Quit comes last because the calls before it still need SDL running. The context is deleted
// before the windows it was used with. Pads, cursor and windows that were already closed or
// replaced are no longer in Impl, so nothing is freed twice.
SdlPlatform::~SdlPlatform() {
    if (!impl_) return;
    for (auto& [_, pad] : impl_->pads) SDL_GameControllerClose(pad);
    if (impl_->cursor) SDL_FreeCursor(impl_->cursor);
    if (impl_->cursor_surface) SDL_FreeSurface(impl_->cursor_surface);
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    for (auto& [_, w] : impl_->windows) SDL_DestroyWindow(w);
    SDL_Quit();
}

std::string SdlPlatform::video_driver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

namespace {

// The leak checker looks for leaks after SDL has unloaded the GL driver at exit; the driver's
// caches (its shader compiler's among them) are then only referenced from memory that is gone
// and would be reported as leaks with no module to name. Under the sanitizers the driver stays
// loaded to the end, so what it holds stays reachable.
void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
    // RTLD_NOLOAD loads nothing new; it only finds a library that is already mapped, and
    // RTLD_NODELETE then pins it until the process ends. This is why the call comes after the
    // context exists: before that the driver may not be loaded and there would be nothing to pin.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        nullptr);
#endif
}

// SDL names the X11 class after the executable; the desktop should see the application id instead.
void set_x11_class(SDL_Window* win, const std::string& name) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version to know the struct's layout and fails if it is not
    // filled in. Under another video driver, such as Wayland, the function returns without doing
    // anything.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XClassHint* hint = XAllocClassHint();
    if (!hint) return;
    // Xlib wants mutable char pointers, so the hint points into a local copy. XSetClassHint has
    // read the text by the time it returns, and XFree releases only the hint itself, not the
    // string.
    std::string res = name;
    hint->res_name = res.data();
    hint->res_class = res.data();
    XSetClassHint(info.info.x11.display, info.info.x11.window, hint);
    XFree(hint);
    // Sends the request now instead of leaving it in Xlib's output buffer until later traffic.
    XFlush(info.info.x11.display);
}

// The swap interval belongs to the current context, so callers make the window current first.
void apply_swap_interval(PresentMode mode) {
    switch (mode) {
    case PresentMode::AutoNoVsync:
    case PresentMode::Immediate: SDL_GL_SetSwapInterval(0); break;
    case PresentMode::AutoVsync:
        // -1 asks for adaptive vsync, which waits for the display but swaps at once when a frame
        // is late. Drivers without it return an error, and plain vsync is used instead.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
        break;
    case PresentMode::Fifo: SDL_GL_SetSwapInterval(1); break;
    }
}
} // namespace

// Creates the window, and with the first one the shared context, and leaves the new window
// current. On failure nothing is registered and the error text is returned; on success the id
// stays valid until close_window.
std::expected<NativeWindowId, std::string> SdlPlatform::open_window(const Window& desc) {
    if (desc.name) {
        // The desktop groups windows by this class / app id; SDL reads it when it creates the window.
        SDL_SetHint(SDL_HINT_APP_NAME, desc.name->c_str());
        ::setenv("SDL_VIDEO_X11_WMCLASS", desc.name->c_str(), 1);
        ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", desc.name->c_str(), 1);
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before either. No depth or stencil bits are requested for the window's own framebuffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);

    // With high-DPI allowed, the drawable can have more pixels than the window has units, which is
    // why drawable_size and window_size are separate queries.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!desc.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (!desc.visible) flags |= SDL_WINDOW_HIDDEN;
    if (desc.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (desc.mode == WindowMode::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // SDL sizes windows in its own units: physical pixels divided by the display's own scaling. A
    // scale-factor override changes only the logical size the game sees, not the window.
    const int w = std::max(1, int(std::lround(desc.resolution.physical_width() / desc.resolution.base_scale_factor())));
    // Both sides round to the nearest unit and stay at least 1: a physical height of 1441 at base
    // scale 2 gives 720.5, so 721, and a height of 0 gives 1.
    const int h = std::max(1, int(std::lround(desc.resolution.physical_height() / desc.resolution.base_scale_factor())));
    SDL_Window* win =
        SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    if (!win) return std::unexpected(std::string(SDL_GetError()));
    if (!impl_->context) {
        impl_->context = SDL_GL_CreateContext(win);
        if (!impl_->context) {
            // Copied before the window is destroyed, as further SDL calls may replace the error
            // text. The window is not in the map yet, so it has to be destroyed here.
            std::string err = SDL_GetError();
            SDL_DestroyWindow(win);
            return std::unexpected("OpenGL 3.3 core context: " + err);
        }
        keep_gl_driver_loaded();
    }
    if (desc.name) set_x11_class(win, *desc.name);
    // A reused context may still be bound to another window; the swap interval below should be set
    // with this one current.
    SDL_GL_MakeCurrent(win, impl_->context);
    apply_swap_interval(desc.present_mode);
    const NativeWindowId id = SDL_GetWindowID(win);
    impl_->windows[id] = win;
    return id;
}

// The context survives, so a window opened later can reuse it along with the GL objects it holds.
void SdlPlatform::close_window(NativeWindowId id) {
    if (SDL_Window* w = impl_->find(id)) {
        SDL_DestroyWindow(w);
        impl_->windows.erase(id);
    }
}

// Pushes only the differences between prev and desc to SDL, so an unchanged window costs no SDL
// calls. It acts on title, physical size, present mode and cursor visibility.
void SdlPlatform::apply(NativeWindowId id, const Window& desc, const Window& prev) {
    SDL_Window* w = impl_->find(id);
    if (!w) return;
    if (desc.title != prev.title) SDL_SetWindowTitle(w, desc.title.c_str());
    if (desc.resolution.physical_width() != prev.resolution.physical_width() ||
        desc.resolution.physical_height() != prev.resolution.physical_height()) {
        // SDL takes its own units here, as in open_window: 1920 physical pixels at base scale 1.5
        // become 1280.
        const float base = desc.resolution.base_scale_factor();
        SDL_SetWindowSize(w, std::max(1, int(std::lround(desc.resolution.physical_width() / base))),
                          std::max(1, int(std::lround(desc.resolution.physical_height() / base))));
    }
    if (desc.present_mode != prev.present_mode) {
        // This window stays current afterwards, so a caller drawing to another one must call
        // make_current again.
        SDL_GL_MakeCurrent(w, impl_->context);
        apply_swap_interval(desc.present_mode);
    }
    // SDL has one visibility setting for the mouse cursor, so this affects it over all of the
    // app's windows.
    if (desc.cursor_options.visible != prev.cursor_options.visible)
        SDL_ShowCursor(desc.cursor_options.visible ? SDL_ENABLE : SDL_DISABLE);
}

// SDL returns 0 on success. False means the id is unknown or the context could not be bound, and
// drawing should not go ahead.
bool SdlPlatform::make_current(NativeWindowId id) {
    SDL_Window* w = impl_->find(id);
    return w && SDL_GL_MakeCurrent(w, impl_->context) == 0;
}

void SdlPlatform::swap(NativeWindowId id) {
    if (SDL_Window* w = impl_->find(id)) SDL_GL_SwapWindow(w);
}

// The size in real pixels, the one to use for the GL viewport; an unknown id gives 0 by 0.
math::UVec2 SdlPlatform::drawable_size(NativeWindowId id) const {
    SDL_Window* w = impl_->find(id);
    if (!w) return {0, 0};
    int x = 0, y = 0;
    SDL_GL_GetDrawableSize(w, &x, &y);
    return {std::uint32_t(std::max(x, 0)), std::uint32_t(std::max(y, 0))};
}

// The size in SDL's window units, the same units in which mouse positions arrive.
math::UVec2 SdlPlatform::window_size(NativeWindowId id) const {
    SDL_Window* w = impl_->find(id);
    if (!w) return {0, 0};
    int x = 0, y = 0;
    SDL_GetWindowSize(w, &x, &y);
    return {std::uint32_t(std::max(x, 0)), std::uint32_t(std::max(y, 0))};
}

// Builds an SDL cursor from tightly packed RGBA8 rows, top row first. The window id is unused
// because SDL has one active cursor for all windows. If the size is 0 or over 1024 on a side, or
// SDL fails, the previous cursor stays.
void SdlPlatform::set_cursor(NativeWindowId, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                             std::int32_t hot_x, std::int32_t hot_y) {
    if (!rgba || width == 0 || height == 0 || width > 1024 || height > 1024) return;
    // RGBA32 means the bytes lie in memory as R, G, B, A on any byte order, matching the input, so
    // rows can be copied without conversion.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    // Copied row by row because the surface's pitch may be larger than width * 4.
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy(rgba + std::size_t(y) * width * 4, rgba + std::size_t(y + 1) * width * 4,
                  static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch));
    // SDL refuses a hotspot outside the picture. At width 16, a hot_x of 20 becomes 15 and -3
    // becomes 0.
    hot_x = std::clamp<std::int32_t>(hot_x, 0, std::int32_t(width) - 1);
    hot_y = std::clamp<std::int32_t>(hot_y, 0, std::int32_t(height) - 1);
    SDL_Cursor* c = SDL_CreateColorCursor(s, hot_x, hot_y);
    if (!c) {
        SDL_FreeSurface(s);
        return;
    }
    // The new cursor is made active before the old one is freed; freeing the active cursor first
    // would make SDL switch to the default arrow in between.
    SDL_SetCursor(c);
    if (impl_->cursor) SDL_FreeCursor(impl_->cursor);
    if (impl_->cursor_surface) SDL_FreeSurface(impl_->cursor_surface);
    impl_->cursor = c;
    impl_->cursor_surface = s;
}

// Switches to SDL's default cursor before freeing the custom one. The nulls keep a second call, or
// the destructor, from freeing it again.
void SdlPlatform::reset_cursor() {
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (impl_->cursor) SDL_FreeCursor(impl_->cursor);
    if (impl_->cursor_surface) SDL_FreeSurface(impl_->cursor_surface);
    impl_->cursor = nullptr;
    impl_->cursor_surface = nullptr;
}

// Empties SDL's queue and appends to out in the order the events happened; out is not cleared, so
// the caller does that. Events without a case are dropped.
void SdlPlatform::poll(std::vector<PlatformEvent>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: out.push_back(QuitEvent{}); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held keys arrive as repeated key-downs; the last field marks those so that a reader
            // can tell them from a fresh press.
            out.push_back(KeyEvent{e.key.windowID, key_code_from_scancode(e.key.keysym.scancode),
                                   e.type == SDL_KEYDOWN, e.key.repeat != 0});
            break;
        case SDL_TEXTINPUT: out.push_back(TextEvent{e.text.windowID, e.text.text}); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            input::MouseButton b = input::MouseButton::Left;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: b = input::MouseButton::Left; break;
            case SDL_BUTTON_RIGHT: b = input::MouseButton::Right; break;
            case SDL_BUTTON_MIDDLE: b = input::MouseButton::Middle; break;
            case SDL_BUTTON_X1: b = input::MouseButton::Back; break;
            case SDL_BUTTON_X2: b = input::MouseButton::Forward; break;
            // Extra buttons keep SDL's number instead of being dropped.
            default: b = input::MouseButton::Other(e.button.button); break;
            }
            out.push_back(MouseButtonEvent{e.button.windowID, b, e.type == SDL_MOUSEBUTTONDOWN, double(e.button.x),
                                           double(e.button.y)});
            break;
        }
        case SDL_MOUSEMOTION:
            // Positions are in window units, not pixels. xrel and yrel are the movement since the
            // last motion event.
            out.push_back(MouseMotionEvent{e.motion.windowID, double(e.motion.x), double(e.motion.y),
                                           double(e.motion.xrel), double(e.motion.yrel)});
            break;
        case SDL_MOUSEWHEEL: {
            // With natural scrolling SDL may report the values reversed and mark them flipped;
            // multiplying by -1 undoes that, so one direction always has the same sign.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            out.push_back(WheelEvent{e.wheel.windowID, e.wheel.preciseX * flip, e.wheel.preciseY * flip});
            break;
        }
        case SDL_WINDOWEVENT: {
            using K = WindowStateEvent::Kind;
            const NativeWindowId id = e.window.windowID;
            switch (e.window.event) {
            // SDL sends this for every size change, by the user or by the program. The event
            // carries no size, so the reader has to ask for it.
            case SDL_WINDOWEVENT_SIZE_CHANGED: out.push_back(WindowStateEvent{id, K::Resized}); break;
            case SDL_WINDOWEVENT_CLOSE: out.push_back(WindowStateEvent{id, K::CloseRequested}); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(WindowStateEvent{id, K::FocusGained}); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(WindowStateEvent{id, K::FocusLost}); break;
            case SDL_WINDOWEVENT_ENTER: out.push_back(WindowStateEvent{id, K::Entered}); break;
            case SDL_WINDOWEVENT_LEAVE: out.push_back(WindowStateEvent{id, K::Left}); break;
            default: break;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For this event, which is a device index and not an instance id, so the pad must be
            // opened before its lasting id can be read.
            SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
            if (!pad) break;
            const SDL_JoystickID jid = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            // SDL can announce a pad that is already open. Opening it again only raised its
            // reference count, and the close balances that, leaving one handle and one connection
            // event per pad.
            if (impl_->pads.count(jid)) {
                SDL_GameControllerClose(pad);
                break;
            }
            impl_->pads[jid] = pad;
            const char* name = SDL_GameControllerName(pad);
            out.push_back(input::GamepadConnectionEvent{input::GamepadId(jid), true, name ? name : ""});
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // Here which is the instance id, so it can be looked up directly. A pad that was never
            // stored gets no disconnect event.
            auto it = impl_->pads.find(e.cdevice.which);
            if (it == impl_->pads.end()) break;
            SDL_GameControllerClose(it->second);
            impl_->pads.erase(it);
            // Drops the pressed state too, so the map holds no entries for pads that are gone.
            impl_->trigger_down.erase(e.cdevice.which);
            out.push_back(input::GamepadConnectionEvent{input::GamepadId(e.cdevice.which), false, ""});
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto b = pad_button(e.cbutton.button))
                out.push_back(input::GamepadButtonChangedEvent{input::GamepadId(e.cbutton.which), *b,
                                                               e.type == SDL_CONTROLLERBUTTONDOWN});
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const auto id = input::GamepadId(e.caxis.which);
            const float v = axis_value(e.caxis.value);
            switch (e.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX: out.push_back(input::GamepadAxisChangedEvent{id, GamepadAxis::LeftStickX, v}); break;
            // SDL's stick y grows downwards; the game's grows upwards.
            case SDL_CONTROLLER_AXIS_LEFTY: out.push_back(input::GamepadAxisChangedEvent{id, GamepadAxis::LeftStickY, -v}); break;
            case SDL_CONTROLLER_AXIS_RIGHTX: out.push_back(input::GamepadAxisChangedEvent{id, GamepadAxis::RightStickX, v}); break;
            case SDL_CONTROLLER_AXIS_RIGHTY: out.push_back(input::GamepadAxisChangedEvent{id, GamepadAxis::RightStickY, -v}); break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
                const bool left = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
                // Triggers rest at 0 and only go up, so a stray negative reading counts as
                // released.
                const float t = std::max(v, 0.0f);
                out.push_back(input::GamepadAxisChangedEvent{id, left ? GamepadAxis::LeftZ : GamepadAxis::RightZ, t});
                // A pad's first trigger event creates the entry with both sides up.
                auto& down = impl_->trigger_down[e.caxis.which];
                bool& was = left ? down.first : down.second;
                // A raw value of 16384 gives just over 0.5 and counts as pressed; 16383 falls just
                // below and does not.
                const bool now = t >= TRIGGER_PRESS;
                // A slow pull sends many axis events but only one press, when it crosses the
                // threshold, and one release on the way back. The axis event goes out first in
                // each case.
                if (now != was) {
                    was = now;
                    out.push_back(input::GamepadButtonChangedEvent{
                        id, left ? GamepadButton::LeftTrigger2 : GamepadButton::RightTrigger2, now});
                }
                break;
            }
            default: break;
            }
            break;
        }
        default: break;
        }
    }
}

} // namespace engine::window::sdl
