#pragma once
// Resolved widths of the four sides of a box, in physical pixels.

namespace engine::ui {

struct Edges {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
    constexpr bool operator==(const Edges&) const = default;
};

} // namespace engine::ui
