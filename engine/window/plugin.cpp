/*
 * Registers the window messages, spawns the primary window and turns window state into closing and
 * app exit. Close requests are handled in Update by despawning the entity; the chosen exit rule
 * runs in PostUpdate and looks only at which window entities exist. cut_cursor stands apart from
 * these systems: it is a plain function from an image and a cursor description to pixels.
 */
#include "engine/window/plugin.hpp"

#include <algorithm>

#include "engine/asset/assets.hpp"

namespace engine::window {

using namespace engine::ecs;
using engine::app::App;
using engine::app::AppExit;

void close_when_requested(Commands commands, MessageReader<WindowCloseRequested> requests) {
    requests.for_each([&](const WindowCloseRequested& r) {
        // A request for a window that is already gone does nothing.
        commands.queue([w = r.window](World& world) {
            // Two requests for one window queue two commands; the first despawns it, and the
            // second finds it gone, so WindowClosed is written once.
            if (world.contains(w) && world.has<Window>(w)) {
                world.despawn(w);
                world.write_message(WindowClosed{w});
            }
        });
    });
}

// had_window keeps an app that has not had a window yet from exiting at once. Clearing it on exit
// means one AppExit per disappearance, not one per frame.
void exit_on_all_closed(Query<Entity, With<Window>> windows, Local<bool> had_window, MessageWriter<AppExit> exit) {
    if (!windows.is_empty()) {
        *had_window = true;
    } else if (*had_window) {
        *had_window = false;
        exit.write(AppExit{0});
    }
}

// Same latch, but other windows still open do not keep the app running.
void exit_on_primary_closed(Query<Entity, With<PrimaryWindow>> windows, Local<bool> had_window,
                            MessageWriter<AppExit> exit) {
    if (!windows.is_empty()) {
        *had_window = true;
    } else if (*had_window) {
        *had_window = false;
        exit.write(AppExit{0});
    }
}

void WindowPlugin::build(App& app) {
    app.add_message<WindowResized>()
        .add_message<WindowCloseRequested>()
        .add_message<WindowClosed>()
        .add_message<WindowScaleFactorChanged>()
        .add_message<WindowFocused>()
        .add_message<CursorMoved>()
        .add_message<CursorEntered>()
        .add_message<CursorLeft>();
    if (primary_window) {
        Window w = *primary_window;
        app.world().spawn(std::move(w), PrimaryWindow{});
    }
    if (close_when_requested) app.add_systems(engine::app::Update, &window::close_when_requested);
    switch (exit_condition) {
    case ExitCondition::OnAllClosed: app.add_systems(engine::app::PostUpdate, &exit_on_all_closed); break;
    case ExitCondition::OnPrimaryClosed: app.add_systems(engine::app::PostUpdate, &exit_on_primary_closed); break;
    case ExitCondition::DontExit: break;
    }
}

std::optional<CursorPixels> cut_cursor(const CustomCursorImage& c, const engine::asset::Image& image,
                                       const engine::asset::TextureAtlasLayout* layout) {
    // The copy loop indexes four bytes per pixel, so shorter data would be read past its end.
    if (image.data.size() < std::size_t(image.width) * image.height * 4) return std::nullopt;
    math::URect cut{{0, 0}, {image.width, image.height}};
    if (c.layout) {
        if (!layout) return std::nullopt;
        auto cell = layout->texture(c.index);
        if (!cell) return std::nullopt;
        cut = *cell;
    }
    // The rect is relative to the cell: a cell starting at x 32 with a rect from 4 to 12 cuts 36
    // to 44.
    if (c.rect) cut = math::URect{{cut.min.x + c.rect->min.x, cut.min.y + c.rect->min.y},
                                  {cut.min.x + c.rect->max.x, cut.min.y + c.rect->max.y}};
    // Keep the cut inside the image whatever the layout says.
    cut.max.x = std::min(cut.max.x, image.width);
    cut.max.y = std::min(cut.max.y, image.height);
    // Past this point both sides are at least 1, so the unsigned subtractions below cannot wrap.
    if (cut.min.x >= cut.max.x || cut.min.y >= cut.max.y) return std::nullopt;
    CursorPixels out;
    out.width = cut.max.x - cut.min.x;
    out.height = cut.max.y - cut.min.y;
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            // Flipping mirrors within the cut, not the whole image: at width 8, output column 0
            // reads column 7 of the cut.
            const std::uint32_t sx = cut.min.x + (c.flip_x ? out.width - 1 - x : x);
            const std::uint32_t sy = cut.min.y + (c.flip_y ? out.height - 1 - y : y);
            const std::uint8_t* p = &image.data[(std::size_t(sy) * image.width + sx) * 4];
            std::copy(p, p + 4, &out.rgba[(std::size_t(y) * out.width + x) * 4]);
        }
    out.hotspot = {std::min(c.hotspot.x, out.width - 1), std::min(c.hotspot.y, out.height - 1)};
    return out;
}

} // namespace engine::window
