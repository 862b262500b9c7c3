/*
 * Takes a screenshot from its saved message to a judged picture, and gives up on one that does not
 * come. The functions keep no state: the caller holds the message cursor and the frame count.
 * Saved messages are drained first, then each file is decoded and handed to the check. Each
 * failure prints one line and comes back as an empty value.
 */
#include "tests/support/screenshot_check.hpp"

#include "engine/ecs/messages.hpp"

#include <cstdio>
#include <utility>

namespace screenshot_support {

std::vector<engine::render::ScreenshotSaved> take_saved(engine::ecs::World& w, std::size_t& cursor) {
    std::vector<engine::render::ScreenshotSaved> saved;
    // Without the message resource the list is empty and the cursor stays where it was.
    if (const auto* msgs = w.get_resource<engine::ecs::Messages<engine::render::ScreenshotSaved>>())
        msgs->read_from(cursor, [&](const engine::render::ScreenshotSaved& s) { saved.push_back(s); });
    return saved;
}

std::optional<engine::render::RgbaImage> checked_screenshot(const engine::render::ScreenshotSaved& saved,
                                                            const ImageCheck& check) {
    if (!saved.ok) {
        std::printf("screenshot failed: %s\n", saved.error.c_str());
        return std::nullopt;
    }
    auto img = engine::render::read_png(saved.path);
    if (!img) {
        std::printf("FAIL: %s\n", img.error().c_str());
        return std::nullopt;
    }
    std::string why;
    // The check must hold a callable: an empty std::function throws here.
    if (!check(*img, why)) {
        std::printf("FAIL: %s\n", why.c_str());
        return std::nullopt;
    }
    // Moves the pixels out of the read result instead of copying them.
    return std::move(*img);
}

bool screenshot_overdue(int frame) {
    // Frame 600 is still in time; 601 is the first one overdue.
    if (frame <= 600)
        return false;
    std::printf("FAIL: no screenshot after 600 frames\n");
    return true;
}

const char* output_argument(int argc, char** argv, const char* program, const char* what) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s %s\n", program, what);
        return nullptr;
    }
    return argv[1];
}

engine::window::Window screenshot_window(std::string title, std::string name) {
    engine::window::Window win;
    win.title = std::move(title);
    win.name = std::move(name);
    win.resolution = engine::window::WindowResolution(1280, 720);
    win.present_mode = engine::window::PresentMode::AutoNoVsync;
    return win;
}

} // namespace screenshot_support
