/*
 * Brings both ends of a blend to sRGB channels, then mixes each channel and alpha linearly.
 */
#include "libs/tween/colour.hpp"

#include <cmath>

namespace norrick_tween {

namespace {

float linear_to_srgb(float c) {
    // The negated test also catches NaN, so pow only ever sees positive input.
    if (!(c > 0.0f))
        return c;
    if (c <= 0.0031308f)
        return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float lerp(float a, float b, float e) {
    // Exact at both ends for finite values; an e outside 0 to 1, as back and elastic curves give,
    // extrapolates.
    return a * (1.0f - e) + b * e;
}

} // namespace

engine::render::Srgba to_srgba(const engine::render::Color& colour) {
    using engine::render::ColorSpace;
    switch (colour.space) {
    case ColorSpace::Srgb:
        return {colour.r, colour.g, colour.b, colour.a};
    case ColorSpace::Linear:
        return {linear_to_srgb(colour.r), linear_to_srgb(colour.g), linear_to_srgb(colour.b), colour.a};
    }
    // Other colour spaces are left to the engine's own conversion.
    return colour.to_srgba();
}

engine::render::Color blend_srgb(const engine::render::Color& start, const engine::render::Color& end,
                                 float eased) {
    const auto a = to_srgba(start);
    const auto b = to_srgba(end);
    return engine::render::Color::srgba(lerp(a.r, b.r, eased), lerp(a.g, b.g, eased), lerp(a.b, b.b, eased),
                                        lerp(a.a, b.a, eased));
}

} // namespace norrick_tween
