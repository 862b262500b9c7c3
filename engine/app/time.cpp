/*
 * Turns floating-point seconds into saturating nanosecond durations, and advances a timer's
 * elapsed time, finished flag and per-tick finish count.
 */
#include "engine/app/time.hpp"

#include <cmath>

namespace engine::app {

Duration Duration::from_secs_f64(double secs) {
    // The negated test also catches NaN, for which secs > 0 is false.
    if (!(secs > 0)) return Duration();
    double ns = std::nearbyint(secs * 1e9);
    // As a double this literal rounds to 2^64, so whatever passes fits the cast below.
    if (ns >= 18446744073709551615.0) return max();
    return Duration(std::uint64_t(ns));
}

Duration Duration::from_secs_f32(float secs) {
    // The float widened exactly to double: nearest nanosecond of the float's true value.
    return from_secs_f64(double(secs));
}

Timer& Timer::tick(Duration delta) {
    if (paused_) {
        times_finished_this_tick_ = 0;
        // A paused one-shot timer keeps its finished flag; a repeating one loses it.
        if (mode_ == TimerMode::Repeating) finished_ = false;
        return *this;
    }
    if (mode_ != TimerMode::Repeating && finished_) {
        times_finished_this_tick_ = 0;
        return *this;
    }
    elapsed_ += delta;
    finished_ = elapsed_ >= duration_;
    if (finished_) {
        if (mode_ == TimerMode::Repeating) {
            if (duration_.is_zero()) {
                times_finished_this_tick_ = 0xFFFFFFFFu;
                elapsed_ = Duration();
            } else {
                // A 100 ms timer that reaches 250 ms finishes twice and carries 50 ms over.
                auto times = elapsed_.as_nanos() / duration_.as_nanos();
                times_finished_this_tick_ = times > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(times);
                elapsed_ = Duration::from_nanos(elapsed_.as_nanos() % duration_.as_nanos());
            }
        } else {
            times_finished_this_tick_ = 1;
            elapsed_ = duration_;
        }
    } else {
        times_finished_this_tick_ = 0;
    }
    return *this;
}

} // namespace engine::app
