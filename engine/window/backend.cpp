// The SDL2 runner: keeps real windows in step with the Window entities, turns device events into
// messages, runs the frame and presents it.

#include <cmath>
#include <unordered_map>

#include "engine/asset/assets.hpp"
#include "engine/input/events.hpp"
#include "engine/log/log.hpp"
#include "engine/window/cursor_motion.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/sdl_platform.hpp"

namespace engine::window {

using namespace engine::ecs;
using engine::app::App;
using engine::app::AppExit;

namespace {

constexpr std::string_view LOG = "engine::window";

// What the backend remembers of one open window, so that a later sync can tell which changes still
// have to reach the system.
struct Native {
    sdl::NativeWindowId id = 0;
    Window last; // the description as last applied
    std::optional<CursorIcon> cursor;
};

// Ties Window entities to native windows through two maps, one for each direction. An entry is
// added to or removed from both together, since events arrive with a native id while syncing
// starts from entities.
class Backend {
public:
    explicit Backend(std::unique_ptr<sdl::SdlPlatform> p) : platform_(std::move(p)) {}

    // Opens, updates and closes native windows to match the entities.
    void sync_windows(World& world) {
        std::vector<Entity> alive;
        for (auto [e, win] : Query<Entity, Mut<Window>>(world, world.change_tick(), world.change_tick())) {
            alive.push_back(e);
            auto it = natives_.find(e);
            if (it == natives_.end()) {
                auto id = platform_->open_window(win.get());
                if (!id) {
                    // A failed window gets no entry in natives_, so the next sync tries to open it
                    // again.
                    engine::log::error(LOG, "Failed to open window \"{}\": {}", win.get().title, id.error());
                    continue;
                }
                Native n{*id, win.get(), std::nullopt};
                it = natives_.emplace(e, n).first;
                by_id_[*id] = e;
                // The size obtained may differ from the one requested; reading it back also
                // refreshes the stored copy, so the next sync sees no difference to apply.
                read_back_size(e, *win, true);
                continue;
            }
            Native& n = it->second;
            // Only these four fields are pushed to the system. Others, such as focus and cursor
            // position, are written from events and must not cause an update.
            if (!(win.get().title == n.last.title && win.get().resolution == n.last.resolution &&
                  win.get().present_mode == n.last.present_mode &&
                  win.get().cursor_options == n.last.cursor_options)) {
                platform_->apply(n.id, win.get(), n.last);
                n.last = win.get();
            }
        }
        // Closes windows whose entity is gone or has lost its Window component. The id is needed
        // for both calls, so the natives_ entry is erased last, and erase supplies the next
        // iterator.
        for (auto it = natives_.begin(); it != natives_.end();) {
            if (std::find(alive.begin(), alive.end(), it->first) == alive.end()) {
                platform_->close_window(it->second.id);
                by_id_.erase(it->second.id);
                it = natives_.erase(it);
            } else {
                ++it;
            }
        }
        sync_cursors(world);
    }

    void sync_cursors(World& world) {
        const auto* images = world.get_resource<engine::asset::Assets<engine::asset::Image>>();
        const auto* layouts = world.get_resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
        for (auto& [e, n] : natives_) {
            const CursorIcon* icon = world.get<CursorIcon>(e);
            std::optional<CursorIcon> now = icon ? std::optional<CursorIcon>(*icon) : std::nullopt;
            // Skips a window whose icon is unchanged, unless the last attempt had to wait for an
            // asset.
            if (now == n.cursor && cursor_applied_) continue;
            if (!now || !now->custom) {
                platform_->reset_cursor();
                n.cursor = now;
                cursor_applied_ = true;
                continue;
            }
            const auto* img = images ? images->get(now->custom->image.id()) : nullptr;
            if (!img) {
                // n.cursor keeps its old value here, so the icon still counts as changed on the
                // next sync.
                cursor_applied_ = false; // try again once the image has loaded
                continue;
            }
            const engine::asset::TextureAtlasLayout* layout =
                (now->custom->layout && layouts) ? layouts->get(now->custom->layout->id()) : nullptr;
            // A layout that is named but not loaded yet also means waiting; going on would cut the
            // cursor without its atlas layout.
            if (now->custom->layout && !layout) {
                cursor_applied_ = false;
                continue;
            }
            if (auto px = cut_cursor(*now->custom, *img, layout))
                platform_->set_cursor(n.id, px->width, px->height, px->rgba.data(), std::int32_t(px->hotspot.x),
                                      std::int32_t(px->hotspot.y));
            // Recorded even when cut_cursor yields nothing, so an unusable icon is not cut again
            // on every sync.
            n.cursor = now;
            cursor_applied_ = true;
        }
    }

    // Physical size and scale factor as the system reports them.
    void read_back_size(Entity e, Window& win, bool initial) {
        // The entity must already be in natives_, because at() throws otherwise.
        const Native& n = natives_.at(e);
        const math::UVec2 phys = platform_->drawable_size(n.id);
        const math::UVec2 logical = platform_->window_size(n.id);
        // A window with no drawable area keeps its previous size and scale, so neither becomes
        // zero.
        if (phys.x == 0 || phys.y == 0) return;
        win.resolution.set_physical_resolution(phys.x, phys.y);
        // With 2560 physical pixels across a window 1280 units wide, the factor is 2.
        if (logical.x > 0) win.resolution.set_scale_factor(float(phys.x) / float(logical.x));
        if (initial) win.focused = true;
        // Without this copy the next sync would take the size the system just reported for a
        // change made by the program and apply it back.
        natives_.at(e).last = win;
    }

    // Returns false when SDL asked the whole program to quit with no window left.
    bool pump(World& world) {
        events_.clear();
        platform_->poll(events_);
        // The event's type picks the handle overload, so each kind of PlatformEvent needs one to
        // compile.
        for (const sdl::PlatformEvent& ev : events_) std::visit([&](const auto& x) { handle(world, x); }, ev);
        return true;
    }

    std::optional<PresentTarget> primary_target(World& world) {
        for (auto [e, win] : Query<Entity, const Window&, With<PrimaryWindow>>(world, 0, world.change_tick())) {
            auto it = natives_.find(e);
            if (it == natives_.end()) continue;
            // The window's context has to be current before the presenter draws. A primary window
            // that is not open or cannot be made current gives no target, and that frame is not
            // shown.
            if (!platform_->make_current(it->second.id)) continue;
            return PresentTarget{e, platform_->drawable_size(it->second.id), win.scale_factor()};
        }
        return std::nullopt;
    }

    void swap(Entity e) {
        if (auto it = natives_.find(e); it != natives_.end()) platform_->swap(it->second.id);
    }

    void close_all() {
        for (auto& [_, n] : natives_) platform_->close_window(n.id);
        natives_.clear();
        by_id_.clear();
    }

private:
    // Unknown ids give PLACEHOLDER. Key, text, button and wheel messages are still sent with it,
    // while motion and window state events are dropped.
    Entity entity_of(sdl::NativeWindowId id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? Entity::PLACEHOLDER : it->second;
    }
    Window* window_of(World& world, sdl::NativeWindowId id) {
        Entity e = entity_of(id);
        return e == Entity::PLACEHOLDER ? nullptr : world.get_mut<Window>(e);
    }

    void handle(World& world, const sdl::KeyEvent& k) {
        world.write_message(input::KeyboardInput{k.key, k.pressed ? input::ButtonState::Pressed : input::ButtonState::Released,
                                                 k.repeat, entity_of(k.window)});
    }
    void handle(World& world, const sdl::TextEvent& t) { world.write_message(input::TextInput{t.text, entity_of(t.window)}); }
    // SDL's window units to the window's physical pixels (they differ on scaled displays).
    PhysicalPosition physical_of(sdl::NativeWindowId id, double x, double y) const {
        const math::UVec2 phys = platform_->drawable_size(id);
        const math::UVec2 logical = platform_->window_size(id);
        // A window 1500 units wide with 3000 physical pixels gives k = 2, so x = 100 becomes 200.
        // The width's ratio serves both axes, and a zero width falls back to 1.
        const double k = logical.x > 0 ? double(phys.x) / double(logical.x) : 1.0;
        return PhysicalPosition{x * k, y * k};
    }

    void handle(World& world, const sdl::MouseButtonEvent& b) {
        // The place goes with the button: by the time the frame reads it, the pointer may be gone.
        std::optional<Vec2> at;
        const Entity e = entity_of(b.window);
        if (const Window* win = e == Entity::PLACEHOLDER ? nullptr : world.get<Window>(e))
            at = win->to_logical(physical_of(b.window, b.x, b.y));
        world.write_message(input::MouseButtonInput{b.button, b.pressed ? input::ButtonState::Pressed : input::ButtonState::Released,
                                                    e, at});
    }
    void handle(World& world, const sdl::MouseMotionEvent& m) {
        const Entity e = entity_of(m.window);
        if (e == Entity::PLACEHOLDER) return;
        move_cursor(world, e, physical_of(m.window, m.x, m.y));
        // The position above is converted to physical pixels, but the movement is passed on as SDL
        // reports it.
        world.write_message(input::MouseMotion{float(m.dx), float(m.dy)});
    }
    void handle(World& world, const sdl::WheelEvent& w) {
        world.write_message(input::MouseWheel{input::MouseScrollUnit::Line, w.x, w.y, entity_of(w.window)});
    }
    void handle(World& world, const sdl::WindowStateEvent& s) {
        using K = sdl::WindowStateEvent::Kind;
        Entity e = entity_of(s.window);
        Window* win = window_of(world, s.window);
        if (!win) return;
        switch (s.kind) {
        case K::Resized:
            // The size is read back first, so that the message carries the new width and height.
            read_back_size(e, *win, false);
            world.write_message(WindowResized{e, win->width(), win->height()});
            break;
        // Only announces the request: the native window stays open until the entity loses its
        // Window and sync_windows notices.
        case K::CloseRequested: world.write_message(WindowCloseRequested{e}); break;
        case K::FocusGained:
        case K::FocusLost:
            win->focused = s.kind == K::FocusGained;
            world.write_message(WindowFocused{e, win->focused});
            break;
        case K::Entered: world.write_message(CursorEntered{e}); break;
        case K::Left:
            // Cleared before the message goes out, so its readers no longer find a position in the
            // window.
            win->physical_cursor_position.reset();
            world.write_message(CursorLeft{e});
            break;
        }
    }
    void handle(World& world, const sdl::QuitEvent&) {
        // SDL sends this after the last window's close request, which is handled on its own; with
        // no window at all (or a signal) it is the only way out.
        if (natives_.empty()) world.write_message(AppExit{0});
    }
    void handle(World& world, const input::GamepadConnectionEvent& e) { world.write_message(e); }
    void handle(World& world, const input::GamepadButtonChangedEvent& e) { world.write_message(e); }
    void handle(World& world, const input::GamepadAxisChangedEvent& e) { world.write_message(e); }

    std::unique_ptr<sdl::SdlPlatform> platform_;
    std::unordered_map<Entity, Native> natives_;
    std::unordered_map<sdl::NativeWindowId, Entity> by_id_;
    std::vector<sdl::PlatformEvent> events_;
    // Shared by all windows. It starts false so that the first sync sets a cursor even where no
    // icon is present, which would otherwise compare equal to the empty n.cursor.
    bool cursor_applied_ = false;
};

// Runs the main loop until the app asks to exit, and returns its exit code, or 1 if the platform
// cannot start. Windows are synced before events are read, so that events find their entities, and
// again after the update, so that changes made in the frame take effect before it is presented.
int run_with_sdl(App& app) {
    auto platform = sdl::SdlPlatform::create();
    if (!platform) {
        engine::log::error(LOG, "Cannot open a window: {}", platform.error());
        return 1;
    }
    Backend backend(std::move(*platform));
    World& world = app.world();
    for (;;) {
        backend.sync_windows(world);
        backend.pump(world);
        app.update();
        backend.sync_windows(world);
        // Checked before presenting, so the frame that asks to exit is not shown.
        if (auto exit = app.should_exit()) {
            backend.close_all();
            return exit->code;
        }
        // Looked up anew each frame, since the update may have added or replaced the resource.
        // Without a presenter the buffers are still swapped.
        const auto* presenter = world.get_resource<FramePresenter>();
        if (auto target = backend.primary_target(world)) {
            if (presenter && presenter->present) presenter->present(world, *target);
            backend.swap(target->window);
        }
    }
}

} // namespace

// Nothing is opened at build time; the platform and the windows are created once the app calls the
// runner.
void WindowBackendPlugin::build(App& app) { app.set_runner(&run_with_sdl); }

} // namespace engine::window
