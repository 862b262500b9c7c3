#pragma once
// Colours that remember the space they were written in. Game data gives most colours in sRGB
// (the numbers an artist picks), some in linear light; the renderer blends in linear light.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::render {

enum class ColorSpace : std::uint8_t { Srgb, Linear };

// Exact sRGB transfer functions (IEC 61966-2-1), on one channel.
float srgb_to_linear(float c);
float linear_to_srgb(float c);

struct LinearRgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    constexpr bool operator==(const LinearRgba&) const = default;
};

struct Srgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    constexpr bool operator==(const Srgba&) const = default;
};

struct Color {
    ColorSpace space = ColorSpace::Srgb;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    static constexpr Color srgb(float r, float g, float b) { return {ColorSpace::Srgb, r, g, b, 1.0f}; }
    static constexpr Color srgba(float r, float g, float b, float a) { return {ColorSpace::Srgb, r, g, b, a}; }
    static constexpr Color linear_rgb(float r, float g, float b) { return {ColorSpace::Linear, r, g, b, 1.0f}; }
    static constexpr Color linear_rgba(float r, float g, float b, float a) {
        return {ColorSpace::Linear, r, g, b, a};
    }
    // 8-bit sRGB channels, as colour pickers show them.
    static constexpr Color srgb_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {ColorSpace::Srgb, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }

    // sRGB from hexadecimal text: an optional "#", then 3, 4, 6 or 8 digits (RGB, RGBA, RRGGBB,
    // RRGGBBAA; a single digit d stands for d * 17). Nothing for any other text.
    static std::optional<Color> hex(std::string_view text);

    static const Color WHITE;
    static const Color BLACK;
    static const Color NONE; // fully transparent

    LinearRgba to_linear() const;
    Srgba to_srgba() const;
    // The same colour expressed in the other space (alpha is never converted).
    Color in_space(ColorSpace s) const;

    constexpr float alpha() const { return a; }
    constexpr void set_alpha(float v) { a = v; }
    constexpr Color with_alpha(float v) const { return {space, r, g, b, v}; }

    // Same space and channels; two colours that look alike but were written in different spaces differ.
    constexpr bool operator==(const Color&) const = default;
};

inline constexpr Color Color::WHITE{ColorSpace::Srgb, 1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::BLACK{ColorSpace::Srgb, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::NONE{ColorSpace::Srgb, 0.0f, 0.0f, 0.0f, 0.0f};

// Linear colour packed into 8-bit RGBA (for vertex data); channels are clamped to [0, 1].
std::uint32_t pack_unorm8(const LinearRgba& c);

} // namespace engine::render
