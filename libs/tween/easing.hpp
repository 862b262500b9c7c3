#pragma once
// Easing curves: map the linear progress of a tween run (0 to 1) to the eased progress that is
// blended with. Every curve starts at exactly 0 and ends at exactly 1, so a finished run lands on
// its end value; elastic and back curves leave [0, 1] in between.
#include <cstdint>

namespace norrick_tween {

enum class EaseKind : std::uint8_t {
    Linear,
    QuadraticIn,
    QuadraticOut,
    QuadraticInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    QuarticIn,
    QuarticOut,
    QuarticInOut,
    QuinticIn,
    QuinticOut,
    QuinticInOut,
    SineIn,
    SineOut,
    SineInOut,
    CircularIn,
    CircularOut,
    CircularInOut,
    ExponentialIn,
    ExponentialOut,
    ExponentialInOut,
    ElasticIn,
    ElasticOut,
    ElasticInOut,
    BackIn,
    BackOut,
    BackInOut,
    BounceIn,
    BounceOut,
    BounceInOut,
    SmoothStep,
    SmootherStep,
    // Jumps in `parameter` equal steps (at least one).
    Steps,
};

inline constexpr int EASE_KIND_COUNT = int(EaseKind::Steps) + 1;

// A curve kind and, for the kinds that take one, its parameter.
struct EaseFunction {
    EaseKind kind = EaseKind::Linear;
    float parameter = 0.0f;

    constexpr EaseFunction() = default;
    constexpr EaseFunction(EaseKind k, float p = 0.0f) : kind(k), parameter(p) {}
    static constexpr EaseFunction steps(std::uint32_t count) { return {EaseKind::Steps, float(count)}; }

    // The eased progress at linear progress t (taken as 0 below 0 and as 1 above 1).
    float sample(float t) const;

    constexpr bool operator==(const EaseFunction&) const = default;
};

} // namespace norrick_tween
