/*
 * Checks colour handling at three levels: the sRGB curve and its inverse, the Color value that
 * carries its own space, and the conversions to packed bytes and from hex text. The first tests
 * pin srgb_to_linear against known values, and the test of Color then uses that function as its
 * yardstick.
 */
#include <gtest/gtest.h>

#include "engine/render/color.hpp"
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

using namespace engine::render;

TEST(ColorTest, SrgbToLinearMatchesTheStandardCurve) {
    struct Case {
        float srgb, linear;
    };
    // Values from the sRGB definition: the linear segment, the knee, mid grey and the ends.
    const Case cases[] = {{0.0f, 0.0f},          {0.04045f, 0.0031308f}, {0.02f, 0.02f / 12.92f},
                          {0.5f, 0.21404114f},   {0.8f, 0.60382734f},    {1.0f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(srgb_to_linear(c.srgb), c.linear, 1e-6f) << c.srgb;
        // The inverse is 12.92 times steeper near black, so small errors in the linear input grow
        // and the tolerance is wider here.
        EXPECT_NEAR(linear_to_srgb(c.linear), c.srgb, 1e-5f) << c.linear;
    }
}

TEST(ColorTest, ConversionRoundTripsEveryEightBitLevel) {
    for (int i = 0; i <= 255; ++i) {
        const float v = i / 255.0f;
        EXPECT_NEAR(linear_to_srgb(srgb_to_linear(v)), v, 2e-6f) << i;
    }
}

TEST(ColorTest, ColoursKeepTheirSpaceAndAlpha) {
    const Color s = Color::srgba(0.196f, 0.235f, 0.224f, 0.5f);
    EXPECT_EQ(s.space, ColorSpace::Srgb);
    const LinearRgba l = s.to_linear();
    EXPECT_NEAR(l.r, srgb_to_linear(0.196f), 1e-7f);
    EXPECT_EQ(l.a, 0.5f); // alpha is never gamma-converted

    const Color lin = Color::linear_rgb(1, 1, 1);
    EXPECT_EQ(lin.to_linear(), (LinearRgba{1, 1, 1, 1}));
    EXPECT_NE(lin, Color::WHITE); // same look, different space: not the same value
    EXPECT_EQ(lin.in_space(ColorSpace::Srgb).to_srgba(), Color::WHITE.to_srgba());
    EXPECT_EQ(Color::WHITE.with_alpha(0.25f).alpha(), 0.25f);
}

TEST(ColorTest, PackingClampsAndRounds) {
    // Red lands in the lowest byte and alpha in the highest. Blue 0.5 scales to 127.5 and rounds
    // up to 0x80.
    EXPECT_EQ(pack_unorm8({1, 0, 0.5f, 1}), 0xFF8000FFu);
    // Out-of-range channels clamp to 0 and 0xFF, and NaN must become 0, since converting it
    // straight to an integer is undefined.
    EXPECT_EQ(pack_unorm8({-1, 2, std::numeric_limits<float>::quiet_NaN(), 0}), 0x0000FF00u);
}

TEST(ColorTest, HexTextReadsAsSrgb) {
    using engine::render::Color;
    // Short forms double each digit, so A becomes 0xAA = 170 and a fourth digit 8 becomes alpha
    // 0x88 = 136.
    const std::vector<std::pair<std::string_view, std::optional<Color>>> cases = {
        {"#ff0000", Color::srgb_u8(255, 0, 0)},
        {"00FF00", Color::srgb_u8(0, 255, 0)},
        {"#000", Color::srgb_u8(0, 0, 0)},
        {"#fA3", Color::srgb_u8(255, 170, 51)},
        {"#f008", Color::srgb_u8(255, 0, 0, 136)},
        {"#11223344", Color::srgb_u8(0x11, 0x22, 0x33, 0x44)},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"red", std::nullopt},
        {"#12345", std::nullopt},
        {"##fff", std::nullopt},
        {"#ggg", std::nullopt},
        {" #fff", std::nullopt},
        {"#123456789", std::nullopt},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(Color::hex(text), colour) << text;
}
