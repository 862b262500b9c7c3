#pragma once
// The screenshot tests' common ending: pick up the saved picture, read it back, judge it, and give
// up when no picture arrives.
#include "engine/ecs/world.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window/window.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace screenshot_support {

// Fills `why` and returns false when the picture is wrong.
using ImageCheck = std::function<bool(const engine::render::RgbaImage& img, std::string& why)>;

// The screenshots saved since the last call with the same cursor.
std::vector<engine::render::ScreenshotSaved> take_saved(engine::ecs::World& w, std::size_t& cursor);
// The saved picture when it was written, reads back and passes `check`; otherwise prints why not.
std::optional<engine::render::RgbaImage> checked_screenshot(const engine::render::ScreenshotSaved& saved,
                                                            const ImageCheck& check);
// True, after printing the failure, once `frame` is past the frames a screenshot may take.
bool screenshot_overdue(int frame);

// argv[1], the picture's path or prefix; null, after printing "usage: <program> <what>", when missing.
const char* output_argument(int argc, char** argv, const char* program, const char* what);
// The window every screenshot test draws in: 1280 x 720 without vsync, so Xvfb hands frames out fast.
engine::window::Window screenshot_window(std::string title, std::string name);

} // namespace screenshot_support
