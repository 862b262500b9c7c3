// The engine's own asset types: PNG images, fonts and texture-atlas layouts.
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "test_support.hpp"

#include <png.h>
#include <zlib.h>

#include <fstream>

using namespace asset_test;
using engine::math::URect;
using engine::math::UVec2;

namespace {

// Runs libpng's simplified writer twice: with a null buffer it just reports the size it needs,
// then it fills a buffer of that size. The row stride of 0 means rows are packed without gaps, so
// pixels must hold w * h * channels bytes.
std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, std::uint32_t format,
                                     const std::vector<std::uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Bitwise CRC-32 as PNG chunks need it, low bit first. It takes two arguments where zlib's
// function of the same name takes three, so overload resolution keeps them apart.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Rewrites the size in the header chunk of a PNG, with a valid checksum.
std::vector<std::uint8_t> with_header_size(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
    auto put = [&](std::size_t at, std::uint32_t v) {
        // PNG integers are big-endian: 100000 is 0x000186A0 and goes in as 00 01 86 A0.
        for (int i = 0; i < 4; ++i) png[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // The header chunk follows the 8-byte signature: 4 bytes of length, 4 of type, then the width
    // at 16 and the height at 20.
    put(16, w);
    put(20, h);
    // The checksum covers the type and the 13 data bytes, 17 in all from offset 12. It has to come
    // after both sizes are written, or the decoder would reject the checksum instead of the size.
    put(29, crc32(png.data() + 12, 17));
    return png;
}

std::vector<std::uint8_t> giant_text_chunk(const std::vector<std::uint8_t>& png) {
    // 8 bytes of signature plus 4 + 4 + 13 + 4 for the header chunk make 33.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33); // signature and the header chunk
    // The length 0x40000000 is 1073741824 bytes, yet nothing follows the type.
    const std::uint8_t chunk[8] = {0x40, 0, 0, 0, 'z', 'T', 'X', 't'};
    out.insert(out.end(), chunk, chunk + 8);
    return out;
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// A PNG written chunk by chunk, for headers and pixel data no encoder would pair.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h, std::uint8_t depth,
                                 std::uint8_t colour_type, const std::vector<std::uint8_t>& image_data) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length field counts the data alone, while the checksum covers type and data, so start is
    // taken after the length has been appended.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        auto length = be32(std::uint32_t(data.size()));
        out.insert(out.end(), length.begin(), length.end());
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        auto crc = be32(crc32(out.data() + start, out.size() - start));
        out.insert(out.end(), crc.begin(), crc.end());
    };
    std::vector<std::uint8_t> header = be32(w);
    for (std::uint8_t b : be32(h))
        header.push_back(b);
    // Depth and colour type come from the caller; the three zeros are the compression method, the
    // filter method and no interlacing, which completes the 13 header bytes.
    header.insert(header.end(), {depth, colour_type, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", image_data);
    chunk("IEND", {});
    return out;
}

// `rows` unfiltered rows of `row_bytes` zero bytes, deflated as tightly as zlib can.
std::vector<std::uint8_t> zeroed_rows(std::size_t rows, std::size_t row_bytes) {
    // The extra byte in each row is its filter type, and 0 there means unfiltered.
    const std::vector<std::uint8_t> raw(rows * (row_bytes + 1), 0);
    uLongf size = compressBound(raw.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), Z_BEST_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// The most memory the process has held at once, in bytes.
std::uint64_t peak_resident_bytes() {
    // Linux keeps this peak in kB on a line such as "VmHWM:  5120 kB". stoull skips the blanks
    // after the colon and stops at the unit, and the factor 1024 turns the figure into bytes.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

} // namespace

TEST(AssetImage, DecodesPngOfEveryColourTypeToRgba8) {
    // 2 x 2: red, green / blue, half-transparent white.
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    auto decoded = decode_png(encode_png(2, 2, PNG_FORMAT_RGBA, rgba));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->size(), (UVec2{2, 2}));
    EXPECT_EQ(decoded->data, rgba);
    // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12, the last four bytes. The next check asks
    // for column 2 of a picture 2 wide and gets no value.
    EXPECT_EQ(decoded->pixel(1, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 128}));
    EXPECT_FALSE(decoded->pixel(2, 0));

    auto gray = decode_png(encode_png(2, 1, PNG_FORMAT_GRAY, {10, 200}));
    ASSERT_TRUE(gray) << gray.error();
    EXPECT_EQ(gray->data, (std::vector<std::uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));

    auto rgb = decode_png(encode_png(1, 1, PNG_FORMAT_RGB, {1, 2, 3}));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->data, (std::vector<std::uint8_t>{1, 2, 3, 255}));

    // Bytes after the end chunk are no chunks of the image.
    auto padded = encode_png(1, 1, PNG_FORMAT_RGB, {1, 2, 3});
    // Read as a chunk, this tail would claim 0xffffffff bytes, so a chunk walk that went on past
    // the end chunk would refuse the file.
    padded.insert(padded.end(), {0xff, 0xff, 0xff, 0xff, 'z', 'T', 'X', 't', 0});
    auto tail = decode_png(padded);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->data, (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(AssetImage, BadDataIsAnErrorNeverACrash) {
    auto good = encode_png(4, 4, PNG_FORMAT_RGBA, std::vector<std::uint8_t>(64, 7));
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a PNG"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG"},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), "invalid PNG"},
        {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), "invalid PNG"},
        {"huge side", with_header_size(good, 100000, 1), "outside the supported size"},
        {"huge area", with_header_size(good, 10000, 10000), "outside the supported size"},
        {"zero width", with_header_size(good, 0, 4), ""},
        {"size lies about data", with_header_size(good, 64, 64), "invalid PNG"},
        // A header of 8192 x 8192 over a few bytes of data: refused before the 268 MB of pixels are
        // allocated, since no deflate stream that short could fill them.
        {"size far beyond the data", with_header_size(good, 8192, 8192),
         "invalid PNG: 8192 x 8192 pixels need at least 268435456 bytes of image data"},
        // 41 bytes: signature, header and a text chunk that claims a gigabyte. Refused from the
        // chunk walk, before the decoder could allocate what the chunk claims.
        {"chunk longer than the file", giant_text_chunk(good), "zTXt chunk at byte 33 declares 1073741824 bytes"},
        {"chunk header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 38), "cut short at byte 33"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_png(c.bytes);
        ASSERT_FALSE(decoded) << c.name;
        // The expected text is a fragment, so a case can pin the reason, such as the byte
        // position, without the whole message.
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.name << ": " << decoded.error();
    }
}

// The check of data against the declared size must never refuse a real image, however well its
// pixels compress: one colour over 2048 x 2048 packs to a few kilobytes.
TEST(AssetImage, AnImageThatCompressesToAlmostNothingStillDecodes) {
    for (const std::uint32_t format : std::array<std::uint32_t, 2>{PNG_FORMAT_RGBA, PNG_FORMAT_GRAY}) {
        const std::uint32_t side = 2048;
        const std::size_t channels = format == PNG_FORMAT_RGBA ? 4 : 1;
        auto png = encode_png(side, side, format, std::vector<std::uint8_t>(std::size_t(side) * side * channels, 0));
        // This confirms the premise: 2048 * 2048 * 4 / 500 is 33554 bytes for RGBA, and the same
        // sum for gray gives 8388.
        EXPECT_LT(png.size(), std::size_t(side) * side * channels / 500);
        auto decoded = decode_png(png);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->size(), (UVec2{side, side}));
    }
    // One bit a pixel packs the same picture 32 times tighter than its RGBA pixels.
    const std::uint32_t side = 4096;
    auto bits = png_of(side, side, 1, PNG_COLOR_TYPE_GRAY, zeroed_rows(side, side / 8));
    EXPECT_LT(bits.size(), std::size_t(side) * side * 4 / 20000);
    auto decoded = decode_png(bits);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->size(), (UVec2{side, side}));
    EXPECT_EQ(decoded->pixel(side - 1, side - 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

// 8 KB declaring 8192 x 8192 one-bit pixels: enough compressed bytes for the bits, but data that
// does not inflate to them must be refused before the 256 MB of RGBA pixels are reserved.
TEST(AssetImage, AHugePictureOverDataThatDoesNotInflateCostsLittle) {
    const std::uint32_t side = 8192;
    const std::size_t row_bytes = side / 8;
    // Half the rows inflate to 4096 * 1025 = 4198400 bytes, the figure in the error expected
    // below. The 8388608 bytes it needs are 8192 * 1024, with the filter bytes left out.
    std::vector<std::uint8_t> short_stream = zeroed_rows(side / 2, row_bytes);
    // Deflate reaches at most about 1032 to 1, so 8388608 bytes need some 8130 compressed ones,
    // and 8400 is just above that.
    short_stream.resize(8400, 0xAB); // junk after the stream's end, to pass the compressed-size check
    // Noise does not deflate: cut where it is, its stream gives out after about as many bytes.
    std::vector<std::uint8_t> noise(65536);
    // The fixed seed makes the noise the same on every run. Unsigned arithmetic wraps by
    // definition, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    std::uint32_t seed = 12345;
    for (auto& b : noise)
        b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    uLongf size = compressBound(noise.size());
    std::vector<std::uint8_t> cut_stream(size);
    ASSERT_EQ(compress2(cut_stream.data(), &size, noise.data(), noise.size(), Z_BEST_COMPRESSION), Z_OK);
    // Incompressible bytes are stored nearly one for one, so the first 8400 give back a little
    // less than 8400. The expected "inflates to 83" leaves the last digits open.
    cut_stream.resize(8400);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* error;
    };
    const Case cases[] = {
        {"not a zlib stream", std::vector<std::uint8_t>(8400, 0xAB),
         "invalid PNG: the image data does not inflate"},
        {"a stream cut short", cut_stream, "invalid PNG: the image data inflates to 83"},
        {"a stream of half the rows", short_stream,
         "invalid PNG: the image data inflates to 4198400 bytes; 8192 x 8192 pixels need at least 8388608"},
    };
    for (const auto& c : cases) {
        const auto png = png_of(side, side, 1, PNG_COLOR_TYPE_GRAY, c.data);
        EXPECT_LT(png.size(), 9000u) << c.name;
        const std::uint64_t before = peak_resident_bytes();
        auto decoded = decode_png(png);
        const std::uint64_t after = peak_resident_bytes();
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.name << ": " << decoded.error();
        // The peak cannot fall, so the subtraction cannot wrap. The bound of 16 MiB leaves room
        // for parsing and lies far under the 256 MiB of decoded pixels.
        EXPECT_LT(after - before, std::uint64_t{16} << 20) << c.name;
    }
}

TEST(AssetImage, LoaderPicksNormalMapsByTheLongerExtension) {
    TempDir dir;
    // Both good sheets hold the same bytes, so a difference in srgb can come just from the loader
    // that was picked.
    auto png = encode_png(1, 1, PNG_FORMAT_RGBA, {9, 8, 7, 6});
    std::string bytes(png.begin(), png.end());
    dir.write("sheets/lands.png", bytes);
    dir.write("sheets/lands.normal.png", bytes);
    dir.write("sheets/broken.png", "not an image");
    AssetServer server(AssetServerSettings{Bench::disk(dir.path()), 2});
    Assets<Image> images(server.register_asset<Image>());
    server.register_loader(ImageLoader::normal_maps());
    server.register_loader(ImageLoader{});
    auto colour = server.load<Image>("sheets/lands.png");
    auto normal = server.load<Image>("sheets/lands.normal.png");
    auto broken = server.load<Image>("sheets/broken.png");
    ASSERT_TRUE(server.wait_for_pending_loads());
    // update hands finished loads over and apply_queued puts them into the store; before both have
    // run, contains would be false.
    server.update();
    images.apply_queued();
    ASSERT_TRUE(images.contains(colour) && images.contains(normal));
    EXPECT_TRUE(images.get(colour)->srgb);
    EXPECT_FALSE(images.get(normal)->srgb);
    EXPECT_EQ(images.get(normal)->pixel(0, 0), (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
    auto state = server.get_load_state(broken);
    ASSERT_TRUE(state.is_failed());
    EXPECT_EQ(state.error()->to_string(), "Failed to load \"sheets/broken.png\": not a PNG file");
}

TEST(AssetFont, KeepsEmbeddedBytesInPlaceAndRefusesNonFonts) {
    // These arrays are static because the font keeps pointing at them, as the address check below
    // shows.
    static constexpr std::uint8_t otf[] = {'O', 'T', 'T', 'O', 0, 1, 2, 3};
    static constexpr std::uint8_t ttf[] = {0, 1, 0, 0, 9, 9};
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    auto files = std::make_shared<EmbeddedAssets>();
    files->insert_asset("fonts/merlin.otf", otf);
    files->insert_asset("fonts/eldring.ttf", ttf);
    // The extension selects the font loader, and the first bytes then decide: a PNG signature is
    // refused despite the name.
    files->insert_asset("fonts/fake.ttf", png);
    AssetSources sources;
    sources.default_source = std::make_shared<EmbeddedAssetReader>(files);
    AssetServer server(AssetServerSettings{sources, 1});
    Assets<Font> fonts(server.register_asset<Font>());
    server.register_loader(FontLoader{});
    auto merlin = server.load<Font>("fonts/merlin.otf");
    auto eldring = server.load<Font>("fonts/eldring.ttf");
    auto fake = server.load<Font>("fonts/fake.ttf");
    ASSERT_TRUE(server.wait_for_pending_loads());
    server.update();
    fonts.apply_queued();
    ASSERT_TRUE(fonts.contains(merlin) && fonts.contains(eldring));
    EXPECT_EQ(fonts.get(merlin)->data.data(), otf);  // the program's own bytes, not a copy
    EXPECT_EQ(fonts.get(eldring)->data.size(), sizeof ttf);
    EXPECT_TRUE(server.get_load_state(fake).is_failed());
}

TEST(AssetTextureAtlasLayout, GridCellsRunRowByRowFromTheTopLeft) {
    // The arguments are cell size, columns and rows, then optional padding and offset. Cell 3
    // starts at 3 * 32 = 96.
    auto cursors = TextureAtlasLayout::from_grid({32, 32}, 4, 1);
    EXPECT_EQ(cursors.size, (UVec2{128, 32}));
    ASSERT_EQ(cursors.len(), 4u);
    EXPECT_EQ(cursors.textures[3], (URect{{96, 0}, {128, 32}}));

    auto button = TextureAtlasLayout::from_grid({12, 13}, 4, 1);
    EXPECT_EQ(button.size, (UVec2{48, 13}));
    EXPECT_EQ(button.textures[1], (URect{{12, 0}, {24, 13}}));

    auto spaced = TextureAtlasLayout::from_grid({8, 8}, 2, 2, {1, 2}, {3, 4});
    // The offset is added once and padding goes between cells, giving 20 x 22. Cell 2 is row 1,
    // column 0, at x = 3 and y = 4 + 8 + 2 = 14; cell 3 is one step of 8 + 1 to the right, at x =
    // 12.
    EXPECT_EQ(spaced.size, (UVec2{3 + 8 + 1 + 8, 4 + 8 + 2 + 8}));
    EXPECT_EQ(spaced.textures[2], (URect{{3, 14}, {11, 22}}));  // second row, first column
    EXPECT_EQ(spaced.textures[3], (URect{{12, 14}, {20, 22}}));

    EXPECT_TRUE(TextureAtlasLayout::from_grid({8, 8}, 0, 3).is_empty());
    // Two cells of 0xFFFFFFF0 need 0x1FFFFFFE0, more than 32 bits hold.
    auto huge = TextureAtlasLayout::from_grid({0xFFFFFFF0u, 1}, 2, 1);
    EXPECT_EQ(huge.size.x, 0xFFFFFFFFu);  // saturates instead of wrapping
    EXPECT_EQ(huge.textures[1].max.x, 0xFFFFFFFFu);

    TextureAtlasLayout manual;
    manual.size = {16, 16};
    EXPECT_EQ(manual.add_texture({{0, 0}, {4, 4}}), 0u);
    EXPECT_EQ(manual.add_texture({{4, 0}, {8, 4}}), 1u);
    EXPECT_FALSE(manual.texture(2));
}
