#include "engine/asset/image.hpp"

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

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

// What the chunk walk finds: the header's fields and the pixel data, which may span several chunks.
struct Chunks {
    const std::uint8_t* header = nullptr;
    std::vector<std::span<const std::uint8_t>> image_data;
    std::uint64_t image_data_bytes = 0;
};

// libpng trusts a chunk's declared length and allocates it before it finds the data missing, so a
// few bytes could cost a gigabyte. The whole file is in memory: every chunk must fit in what is
// left of it before libpng sees the file.
std::expected<Chunks, std::string> walk_chunks(std::span<const std::uint8_t> bytes) {
    Chunks chunks;
    std::size_t at = 8;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        if (left < 8)
            return std::unexpected(fmt::format("invalid PNG: a chunk header is cut short at byte {}", at));
        const std::uint32_t length = read_be32(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        // Length and type before the data, a checksum after it.
        if (std::uint64_t(length) + 12 > left)
            return std::unexpected(
                fmt::format("invalid PNG: the {} chunk at byte {} declares {} bytes, but only {} are left",
                            chunk_name(type), at, length, left < 12 ? 0 : left - 12));
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13 && !chunks.header)
            chunks.header = &bytes[at + 8];
        if (std::memcmp(type, "IDAT", 4) == 0) {
            chunks.image_data.push_back(bytes.subspan(at + 8, length));
            chunks.image_data_bytes += length;
        }
        at += std::size_t(length) + 12;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    return chunks;
}

// Inflates the pixel data into a small scratch buffer until `needed` bytes came out: nothing is
// kept, so data that is no zlib stream, or one too short, costs no more than itself.
std::optional<std::string> check_image_data_inflates(const Chunks& chunks, std::uint64_t needed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::string("invalid PNG: no memory to inflate the image data");
    std::array<Bytef, 32 * 1024> scratch;
    std::uint64_t inflated = 0;
    int status = Z_OK;
    for (auto data = chunks.image_data.begin();
         data != chunks.image_data.end() && status == Z_OK && inflated < needed; ++data) {
        stream.next_in = const_cast<Bytef*>(data->data());
        stream.avail_in = static_cast<uInt>(data->size());
        while (stream.avail_in > 0 && status == Z_OK && inflated < needed) {
            stream.next_out = scratch.data();
            stream.avail_out = static_cast<uInt>(scratch.size());
            status = inflate(&stream, Z_NO_FLUSH);
            inflated += scratch.size() - stream.avail_out;
        }
    }
    std::string why = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (inflated >= needed)
        return std::nullopt;
    if (status != Z_OK && status != Z_STREAM_END)
        return fmt::format("invalid PNG: the image data does not inflate ({})",
                           why.empty() ? "not a zlib stream" : why);
    return fmt::format("invalid PNG: the image data inflates to {} bytes; {} x {} pixels need at least {}",
                       inflated, read_be32(chunks.header), read_be32(chunks.header + 4), needed);
}

// Below this many bytes of RGBA pixels, a picture is reserved without a look at its data.
constexpr std::uint64_t unchecked_image_bytes = 1 << 20;
// A picture that decodes to more than this many times its compressed data must show that the data
// inflates before it is reserved: it is where a small file could cost a great deal.
constexpr std::uint64_t unchecked_expansion = 64;

// The image is allocated whole before its rows are read, 4 bytes a pixel whatever the file's bit
// depth: the compressed pixel data must be able to fill the picture and, where the picture costs
// far more than the file, must really inflate to it.
std::optional<std::string> check_image_data(const Chunks& chunks) {
    if (!chunks.header)
        return std::nullopt; // libpng names the fault
    const auto least = least_pixel_bytes(chunks.header);
    if (!least)
        return std::nullopt;
    const std::uint64_t width = read_be32(chunks.header), height = read_be32(chunks.header + 4);
    if (*least > (chunks.image_data_bytes + deflate_slack) * max_deflate_ratio)
        return fmt::format(
            "invalid PNG: {} x {} pixels need at least {} bytes of image data, which {} compressed "
            "bytes cannot hold",
            width, height, *least, chunks.image_data_bytes);
    const std::uint64_t reserved = width * height * 4;
    if (reserved > unchecked_image_bytes && reserved > chunks.image_data_bytes * unchecked_expansion)
        return check_image_data_inflates(chunks, *least);
    return std::nullopt;
}

} // namespace

std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::unexpected(std::string("not a PNG file"));
    auto chunks = walk_chunks(bytes);
    if (!chunks)
        return std::unexpected(std::move(chunks.error()));
    if (auto refused = check_image_data(*chunks))
        return std::unexpected(std::move(*refused));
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
