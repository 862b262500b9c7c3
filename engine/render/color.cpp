#include "engine/render/color.hpp"

#include <cmath>

namespace engine::render {

float srgb_to_linear(float c) {
    if (!(c > 0.04045f)) return c / 12.92f; // also keeps NaN as NaN and negatives linear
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
    if (s == space) return *this;
    if (s == ColorSpace::Linear) {
        const LinearRgba l = to_linear();
        return {ColorSpace::Linear, l.r, l.g, l.b, l.a};
    }
    const Srgba v = to_srgba();
    return {ColorSpace::Srgb, v.r, v.g, v.b, v.a};
}

std::uint32_t pack_unorm8(const LinearRgba& c) {
    auto q = [](float v) -> std::uint32_t {
        if (!(v > 0.0f)) return 0; // NaN and negatives
        if (v >= 1.0f) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return q(c.r) | (q(c.g) << 8) | (q(c.b) << 16) | (q(c.a) << 24);
}

} // namespace engine::render
