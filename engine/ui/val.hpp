#pragma once
// UI lengths. `Px` lengths are UI pixels (multiplied by the UI scale to reach the screen), `Percent`
// is relative to the parent's content box, the viewport units to the window's physical size.

#include <cstdint>

namespace engine::ui {

struct Val {
    enum Kind : std::uint8_t { Auto, Px, Percent, Vw, Vh, VMin, VMax };

    Kind kind = Auto;
    float value = 0.0f;

    static constexpr Val px(float v) { return {Px, v}; }
    static constexpr Val percent(float v) { return {Percent, v}; }
    static constexpr Val vw(float v) { return {Vw, v}; }
    static constexpr Val vh(float v) { return {Vh, v}; }
    static constexpr Val vmin(float v) { return {VMin, v}; }
    static constexpr Val vmax(float v) { return {VMax, v}; }
    static constexpr Val automatic() { return {Auto, 0.0f}; }

    constexpr bool is_auto() const { return kind == Auto; }
    constexpr bool operator==(const Val&) const = default;
};

constexpr Val px(float v) { return Val::px(v); }
constexpr Val percent(float v) { return Val::percent(v); }
constexpr Val vw(float v) { return Val::vw(v); }
constexpr Val vh(float v) { return Val::vh(v); }
constexpr Val vmin(float v) { return Val::vmin(v); }
constexpr Val vmax(float v) { return Val::vmax(v); }

// One length per side; margins, paddings and borders.
struct UiRect {
    Val left = Val::px(0.0f);
    Val right = Val::px(0.0f);
    Val top = Val::px(0.0f);
    Val bottom = Val::px(0.0f);

    static constexpr UiRect all(Val v) { return {v, v, v, v}; }
    static constexpr UiRect axes(Val horizontal, Val vertical) { return {horizontal, horizontal, vertical, vertical}; }
    static constexpr UiRect new_(Val l, Val r, Val t, Val b) { return {l, r, t, b}; }
    static constexpr UiRect horizontal(Val v) { return {v, v, px(0.0f), px(0.0f)}; }
    static constexpr UiRect vertical(Val v) { return {px(0.0f), px(0.0f), v, v}; }
    static constexpr UiRect zero() { return {}; }

    constexpr bool operator==(const UiRect&) const = default;
};

} // namespace engine::ui
