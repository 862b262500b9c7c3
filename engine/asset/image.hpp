#pragma once
// Images: decoded pixels only. Uploading them to the GPU is the renderer's business.
#include "engine/asset/loader.hpp"
#include "engine/math/vec.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::asset {

// How the renderer samples an image; Default leaves it to the renderer's own default.
enum class ImageSampler { Default, Nearest, Linear };

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> data;  // RGBA8, rows from the top, 4 * width * height bytes
    bool srgb = true;                // colour data; normal maps hold linear values
    ImageSampler sampler = ImageSampler::Default;

    math::UVec2 size() const { return {width, height}; }
    // An image of one colour (placeholders, tests).
    static Image filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba);
    // Nothing outside the image.
    std::optional<std::array<std::uint8_t, 4>> pixel(std::uint32_t x, std::uint32_t y) const;
};

// The largest image we decode, per side and in pixels: a corrupt header must not make us
// allocate gigabytes.
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_pixels = 64ull * 1024 * 1024;

// Decodes a PNG of any bit depth and colour type into RGBA8.
std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes);

// Reads PNG files. The default instance takes "png" as colour data; normal_maps() takes
// "normal.png" as linear data, so "x.normal.png" picks it over the plain PNG loader.
struct ImageLoader {
    using Asset = Image;
    std::vector<std::string> file_extensions{"png"};
    bool srgb = true;

    static ImageLoader normal_maps() { return ImageLoader{{"normal.png"}, false}; }

    const std::vector<std::string>& extensions() const { return file_extensions; }
    std::expected<Image, std::string> load(Reader& reader, LoadContext& context) const;
};

} // namespace engine::asset
