#include "engine/asset/image.hpp"

#include <fmt/format.h>
#include <png.h>

#include <cstring>
#include <optional>

namespace engine::asset {

Image Image::filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    Image image;
    image.width = width;
    image.height = height;
    image.data.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < image.data.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c) image.data[i + c] = rgba[c];
    return image;
}

std::optional<std::array<std::uint8_t, 4>> Image::pixel(std::uint32_t x, std::uint32_t y) const {
    if (x >= width || y >= height) return std::nullopt;
    std::size_t at = (std::size_t(y) * width + x) * 4;
    if (at + 4 > data.size()) return std::nullopt;
    return std::array<std::uint8_t, 4>{data[at], data[at + 1], data[at + 2], data[at + 3]};
}

namespace {

std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The chunk type as text when it is the four letters it should be, in hex otherwise.
std::string chunk_name(const std::uint8_t* type) {
    bool letters = true;
    for (int i = 0; i < 4; ++i) letters = letters && ((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'));
    if (letters) return std::string(reinterpret_cast<const char*>(type), 4);
    return fmt::format("0x{:02x}{:02x}{:02x}{:02x}", type[0], type[1], type[2], type[3]);
}

// Deflate packs at most 1032 bytes into one (a run of 258-byte copies); a little more is allowed
// for the stream's header, checksum and block ends.
constexpr std::uint64_t max_deflate_ratio = 1032;
constexpr std::uint64_t deflate_slack = 64;

// The fewest bytes the pixel data of an image of this header can inflate to: every pixel's bits,
// with no filter bytes or row padding counted.
std::optional<std::uint64_t> least_pixel_bytes(const std::uint8_t* header) {
    const std::uint64_t width = read_be32(header), height = read_be32(header + 4);
    const std::uint64_t depth = header[8];
    std::uint64_t channels = 0;
    switch (header[9]) {
    case 0: channels = 1; break; // grey
    case 2: channels = 3; break; // RGB
    case 3: channels = 1; break; // palette
    case 4: channels = 2; break; // grey and alpha
    case 6: channels = 4; break; // RGBA
    default: return std::nullopt; // libpng names the fault
    }
    // Sizes the decoder refuses anyway keep that refusal.
    if (width > max_image_side || height > max_image_side || width * height > max_image_pixels || depth > 16)
        return std::nullopt;
    return (width * height * channels * depth + 7) / 8;
}

// libpng trusts a chunk's declared length and allocates it before it finds the data missing, so a
// few bytes could cost a gigabyte. The whole file is in memory: every chunk must fit in what is
// left of it before libpng sees the file. The same holds for the image itself, which is allocated
// whole before its rows are read: the compressed pixel data must be able to fill it.
std::optional<std::string> check_chunks(std::span<const std::uint8_t> bytes) {
    std::size_t at = 8;
    const std::uint8_t* header = nullptr;
    std::uint64_t data = 0;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        if (left < 8) return fmt::format("invalid PNG: a chunk header is cut short at byte {}", at);
        const std::uint32_t length = read_be32(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        // Length and type before the data, a checksum after it.
        if (std::uint64_t(length) + 12 > left)
            return fmt::format("invalid PNG: the {} chunk at byte {} declares {} bytes, but only {} are left",
                               chunk_name(type), at, length, left < 12 ? 0 : left - 12);
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13 && !header) header = &bytes[at + 8];
        if (std::memcmp(type, "IDAT", 4) == 0) data += length;
        at += std::size_t(length) + 12;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (header) {
        const auto least = least_pixel_bytes(header);
        if (least && *least > (data + deflate_slack) * max_deflate_ratio)
            return fmt::format("invalid PNG: {} x {} pixels need at least {} bytes of image data, which {} compressed "
                               "bytes cannot hold",
                               read_be32(header), read_be32(header + 4), *least, data);
    }
    return std::nullopt;
}

} // namespace

std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::unexpected(std::string("not a PNG file"));
    if (auto refused = check_chunks(bytes)) return std::unexpected(std::move(*refused));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return std::unexpected(fmt::format("invalid PNG: {}", png.message));
    if (png.width == 0 || png.height == 0 || png.width > max_image_side || png.height > max_image_side ||
        std::uint64_t(png.width) * png.height > max_image_pixels) {
        auto message = fmt::format("PNG of {} x {} pixels is outside the supported size (1 to {} per side, at most {} "
                                   "pixels)",
                                   png.width, png.height, max_image_side, max_image_pixels);
        png_image_free(&png);
        return std::unexpected(std::move(message));
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = png.width;
    image.height = png.height;
    image.data.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.data.data(), 0, nullptr)) {
        auto message = fmt::format("invalid PNG: {}", png.message);
        png_image_free(&png);
        return std::unexpected(std::move(message));
    }
    return image;
}

std::expected<Image, std::string> ImageLoader::load(Reader& reader, LoadContext&) const {
    auto bytes = reader.read_all();
    if (!bytes) return std::unexpected(bytes.error());
    auto image = decode_png(bytes->span());
    if (image) image->srgb = srgb;
    return image;
}

} // namespace engine::asset
