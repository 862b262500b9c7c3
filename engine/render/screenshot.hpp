#pragma once
// Frame captures as PNG files, for tests and for looking at what the game shows.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace engine::render {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // RGBA8, rows top first
};

// Writes 8-bit RGBA rows (top first) as a PNG file.
std::expected<void, std::string> write_png(const std::string& path, const RgbaImage& image);
// Reads any PNG as 8-bit RGBA (tests use it to inspect screenshots).
std::expected<RgbaImage, std::string> read_png(const std::string& path);

// Asks the renderer to save the next drawn frame of the primary window.
struct ScreenshotRequest {
    std::string path;
};

// Written once a requested screenshot has been saved (or failed to).
struct ScreenshotSaved {
    std::string path;
    bool ok = false;
    std::string error;
};

} // namespace engine::render
