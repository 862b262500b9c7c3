/*
 * Moves RGBA images between memory and PNG files through libpng. Both directions open the file
 * under an owner that closes it on return, create the libpng structs, set the jump point for
 * errors, and only then read or write. A libpng error jumps back to that point, which frees the
 * structs and returns a message as the unexpected value.
 */
#include "engine/render/screenshot.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace engine::render {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

std::expected<void, std::string> write_png(const std::string& path, const RgbaImage& image) {
    // The rows below are addressed from width and height alone, so this check keeps them inside
    // the vector. A 2 x 3 image needs exactly 24 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::unexpected(std::string("image size does not match its pixels"));
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return std::unexpected("cannot open " + path + " for writing");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::unexpected(std::string("png writer failed to start"));
    png_infop info = png_create_info_struct(png);
    // No error callback was given, so libpng reports an error by jumping back here, where setjmp
    // then returns non-zero. A null info shares the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected("failed writing " + path);
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + std::size_t(y) * image.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

std::expected<RgbaImage, std::string> read_png(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::unexpected("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::unexpected(std::string("png reader failed to start"));
    png_infop info = png_create_info_struct(png);
    // Everything that owns memory exists before setjmp, so a libpng error jump skips no destructor.
    RgbaImage out;
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected("not a readable PNG: " + path);
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    // These four settings bring palette, grey, low-bit and 16-bit files to 8-bit RGBA; 0xFF makes
    // files without alpha opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    // After the update the row size includes the transforms. A row 3 pixels wide must be 12 bytes,
    // or libpng would not fit the row pointers set up below.
    if (png_get_rowbytes(png, info) != std::size_t(out.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected("unexpected PNG layout: " + path);
    }
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    rows.resize(out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + std::size_t(y) * out.width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

} // namespace engine::render
