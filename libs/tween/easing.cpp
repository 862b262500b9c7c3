/*
 * Evaluates easing curves without keeping any state. The sampler first settles progress at or
 * beyond either end, then picks a formula by kind, so the formulas only have to hold strictly
 * between 0 and 1. Many out curves are their in curve mirrored, 1 - in(1 - t), and the in-out
 * curves join two half-height pieces at t = 0.5.
 */
#include "libs/tween/easing.hpp"

#include <cmath>
#include <numbers>

namespace norrick_tween {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float BACK_C1 = 1.70158f;
constexpr float BACK_C3 = BACK_C1 + 1.0f;
// The in-out curve draws each half at half height, so it needs this larger constant, about 2.595,
// to overshoot by the same 10% or so as the plain back curves.
constexpr float BACK_C2 = BACK_C1 * 1.525f;

float power(float t, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i)
        r *= t;
    return r;
}

// Polynomial in/out/in-out of degree n.
float poly_in(float t, int n) {
    return power(t, n);
}
float poly_out(float t, int n) {
    return 1.0f - power(1.0f - t, n);
}
float poly_in_out(float t, int n) {
    // The factor makes the halves meet at 0.5: for n = 3, t = 0.25 gives 4 × 0.015625 = 0.0625,
    // and t = 0.5 would give 4 × 0.125 = 0.5.
    if (t < 0.5f)
        return power(2.0f, n - 1) * power(t, n);
    return 1.0f - power(-2.0f * t + 2.0f, n) / 2.0f;
}

// Scaled so that it is exactly 0 at 0 and 1 at 1 (the usual 2^(10t - 10) misses 0 by 1/1024).
float exponential_in(float t) {
    return (std::exp2(10.0f * t) - 1.0f) / 1023.0f;
}

// Four parabolas of equal steepness, shifted so that neighbours meet at 1. For t = 0.5 the second
// applies: t becomes about -0.0455, and 0.015625 + 0.75 gives 0.765625.
float bounce_out(float t) {
    constexpr float n1 = 7.5625f;
    constexpr float d1 = 2.75f;
    if (t < 1.0f / d1)
        return n1 * t * t;
    if (t < 2.0f / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

} // namespace

float EaseFunction::sample(float t) const {
    // The ends are fixed for every curve, which keeps finished runs exact.
    if (!(t > 0.0f))
        return 0.0f;
    // NaN has already returned 0 above, so past this check the circular curves never take the root
    // of a negative number.
    if (t >= 1.0f)
        return 1.0f;
    switch (kind) {
    case EaseKind::Linear:
        return t;
    case EaseKind::QuadraticIn:
        return poly_in(t, 2);
    case EaseKind::QuadraticOut:
        return poly_out(t, 2);
    case EaseKind::QuadraticInOut:
        return poly_in_out(t, 2);
    case EaseKind::CubicIn:
        return poly_in(t, 3);
    case EaseKind::CubicOut:
        return poly_out(t, 3);
    case EaseKind::CubicInOut:
        return poly_in_out(t, 3);
    case EaseKind::QuarticIn:
        return poly_in(t, 4);
    case EaseKind::QuarticOut:
        return poly_out(t, 4);
    case EaseKind::QuarticInOut:
        return poly_in_out(t, 4);
    case EaseKind::QuinticIn:
        return poly_in(t, 5);
    case EaseKind::QuinticOut:
        return poly_out(t, 5);
    case EaseKind::QuinticInOut:
        return poly_in_out(t, 5);
    case EaseKind::SineIn:
        return 1.0f - std::cos(t * PI / 2.0f);
    case EaseKind::SineOut:
        return std::sin(t * PI / 2.0f);
    case EaseKind::SineInOut:
        return -(std::cos(PI * t) - 1.0f) / 2.0f;
    case EaseKind::CircularIn:
        return 1.0f - std::sqrt(1.0f - t * t);
    case EaseKind::CircularOut:
        return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case EaseKind::CircularInOut:
        if (t < 0.5f)
            return (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f;
        return (std::sqrt(1.0f - power(-2.0f * t + 2.0f, 2)) + 1.0f) / 2.0f;
    case EaseKind::ExponentialIn:
        return exponential_in(t);
    case EaseKind::ExponentialOut:
        return 1.0f - exponential_in(1.0f - t);
    case EaseKind::ExponentialInOut:
        if (t < 0.5f)
            return exponential_in(2.0f * t) / 2.0f;
        return 1.0f - exponential_in(2.0f - 2.0f * t) / 2.0f;
    // A sine of period 0.3 under an envelope that doubles every 0.1. At t = 0 the formula alone
    // gives about -0.0005, so the exact start depends on the early return.
    case EaseKind::ElasticIn: {
        constexpr float c4 = 2.0f * PI / 3.0f;
        return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * c4);
    }
    case EaseKind::ElasticOut: {
        constexpr float c4 = 2.0f * PI / 3.0f;
        return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * c4) + 1.0f;
    }
    case EaseKind::ElasticInOut: {
        // At t = 0.5 the sine is -1 in both branches, so both give 0.5 and the halves join.
        constexpr float c5 = 2.0f * PI / 4.5f;
        if (t < 0.5f)
            return -(std::exp2(20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) / 2.0f;
        return std::exp2(-20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c5) / 2.0f + 1.0f;
    }
    // Runs backwards first: t = 0.5 gives 0.3377 - 0.4254, about -0.088, so the blended value
    // passes beyond its start.
    case EaseKind::BackIn:
        return BACK_C3 * t * t * t - BACK_C1 * t * t;
    case EaseKind::BackOut: {
        const float u = t - 1.0f;
        return 1.0f + BACK_C3 * u * u * u + BACK_C1 * u * u;
    }
    case EaseKind::BackInOut:
        if (t < 0.5f)
            return (power(2.0f * t, 2) * ((BACK_C2 + 1.0f) * 2.0f * t - BACK_C2)) / 2.0f;
        return (power(2.0f * t - 2.0f, 2) * ((BACK_C2 + 1.0f) * (t * 2.0f - 2.0f) + BACK_C2) + 2.0f) / 2.0f;
    case EaseKind::BounceIn:
        return 1.0f - bounce_out(1.0f - t);
    case EaseKind::BounceOut:
        return bounce_out(t);
    case EaseKind::BounceInOut:
        if (t < 0.5f)
            return (1.0f - bounce_out(1.0f - 2.0f * t)) / 2.0f;
        return (1.0f + bounce_out(2.0f * t - 1.0f)) / 2.0f;
    case EaseKind::SmoothStep:
        return t * t * (3.0f - 2.0f * t);
    case EaseKind::SmootherStep:
        return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    case EaseKind::Steps: {
        // A count below one (or not a number) would divide by zero; one step is the least, and
        // endless steps are the straight line.
        if (std::isinf(parameter))
            return t;
        const float n = parameter >= 1.0f ? std::floor(parameter) : 1.0f;
        // Counts the whole steps passed: with n = 4, t = 0.6 gives floor(2.4) / 4 = 0.5. The first
        // step holds 0, and 1 comes only from the early return.
        return std::floor(t * n) / n;
    }
    }
    // Reached only by a kind outside the enumeration, which runs as linear.
    return t;
}

} // namespace norrick_tween
