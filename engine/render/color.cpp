/*
 * Converts colours between sRGB and linear light, reads them from hexadecimal text and packs them
 * into 32 bits for the GPU. Conversions go through the two per-channel transfer functions and
 * leave alpha alone.
 */
#include "engine/render/color.hpp"

#include <cmath>

namespace engine::render {

float srgb_to_linear(float c) {
    if (!(c > 0.04045f)) return c / 12.92f; // also keeps NaN as NaN and negatives linear
    // Computed in double and narrowed once at the end; 0.5 comes out near 0.214.
    return static_cast<float>(std::pow((static_cast<double>(c) + 0.055) / 1.055, 2.4));
}

float linear_to_srgb(float c) {
    if (!(c > 0.0031308f)) return c * 12.92f;
    return static_cast<float>(1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055);
}

LinearRgba Color::to_linear() const {
    if (space == ColorSpace::Linear) return {r, g, b, a};
    return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a};
}

Srgba Color::to_srgba() const {
    if (space == ColorSpace::Srgb) return {r, g, b, a};
    return {linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b), a};
}

Color Color::in_space(ColorSpace s) const {
    // Returning the colour untouched avoids rounding, which would break the exact channel
    // comparison of operator==.
    if (s == space) return *this;
    if (s == ColorSpace::Linear) {
        const LinearRgba l = to_linear();
        return {ColorSpace::Linear, l.r, l.g, l.b, l.a};
    }
    const Srgba v = to_srgba();
    return {ColorSpace::Srgb, v.r, v.g, v.b, v.a};
}

std::optional<Color> Color::hex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::array<std::uint8_t, 8> digits{};
    // Checked before the loop, so i stays within the eight slots of digits.
    if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') digits[i] = static_cast<std::uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digits[i] = static_cast<std::uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digits[i] = static_cast<std::uint8_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    // Alpha starts at 255, so forms without alpha digits come out opaque.
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    const bool short_form = text.size() <= 4;
    const std::size_t count = short_form ? text.size() : text.size() / 2;
    // "#f80" gives 255, 136, 0 while "#ff8000" gives 255, 128, 0.
    for (std::size_t i = 0; i < count; ++i)
        channels[i] = short_form ? static_cast<std::uint8_t>(digits[i] * 17)
                                 : static_cast<std::uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    return srgb_u8(channels[0], channels[1], channels[2], channels[3]);
}

std::uint32_t pack_unorm8(const LinearRgba& c) {
    auto q = [](float v) -> std::uint32_t {
        if (!(v > 0.0f)) return 0; // NaN and negatives
        // Also catches infinity, so the cast below only sees values under 256; adding 0.5 rounds
        // to nearest, taking 0.5 to 128.
        if (v >= 1.0f) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    // Red sits in the lowest byte: opaque red is 0xFF0000FF.
    return q(c.r) | (q(c.g) << 8) | (q(c.b) << 16) | (q(c.a) << 24);
}

} // namespace engine::render
