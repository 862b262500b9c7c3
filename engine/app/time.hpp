#pragma once
// Time in exact nanoseconds: Duration, the frame clock Time, Timer, and the fixed-step clock.
#include <chrono>
#include <cstdint>
#include <limits>

namespace engine::app {

class Duration {
public:
    constexpr Duration() = default;
    static constexpr Duration from_nanos(std::uint64_t ns) { return Duration(ns); }
    static constexpr Duration from_micros(std::uint64_t us) { return Duration(sat_mul(us, 1'000)); }
    static constexpr Duration from_millis(std::uint64_t ms) { return Duration(sat_mul(ms, 1'000'000)); }
    static constexpr Duration from_secs(std::uint64_t s) { return Duration(sat_mul(s, 1'000'000'000)); }
    // Nearest nanosecond of the exact value of the float (0.4f is 400,000,006 ns). Negative and NaN
    // give zero; values past the range saturate.
    static Duration from_secs_f32(float secs);
    static Duration from_secs_f64(double secs);
    static constexpr Duration zero() { return Duration(); }
    static constexpr Duration max() { return Duration(std::numeric_limits<std::uint64_t>::max()); }

    constexpr std::uint64_t as_nanos() const { return ns_; }
    constexpr std::uint64_t as_millis() const { return ns_ / 1'000'000; }
    constexpr std::uint64_t as_secs() const { return ns_ / 1'000'000'000; }
    constexpr std::uint32_t subsec_nanos() const { return std::uint32_t(ns_ % 1'000'000'000); }
    float as_secs_f32() const { return float(as_secs()) + float(subsec_nanos()) / 1e9f; }
    double as_secs_f64() const { return double(as_secs()) + double(subsec_nanos()) / 1e9; }
    constexpr bool is_zero() const { return ns_ == 0; }

    constexpr Duration operator+(Duration o) const {
        return Duration(ns_ > std::numeric_limits<std::uint64_t>::max() - o.ns_ ? std::numeric_limits<std::uint64_t>::max()
                                                                               : ns_ + o.ns_);
    }
    constexpr Duration saturating_sub(Duration o) const { return Duration(ns_ > o.ns_ ? ns_ - o.ns_ : 0); }
    constexpr Duration operator-(Duration o) const { return saturating_sub(o); }
    constexpr Duration& operator+=(Duration o) { return *this = *this + o; }
    constexpr Duration& operator-=(Duration o) { return *this = *this - o; }
    constexpr Duration operator*(std::uint32_t k) const { return Duration(sat_mul(ns_, k)); }
    constexpr auto operator<=>(const Duration&) const = default;

private:
    constexpr explicit Duration(std::uint64_t ns) : ns_(ns) {}
    static constexpr std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
        return (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) ? std::numeric_limits<std::uint64_t>::max()
                                                                              : a * b;
    }
    std::uint64_t ns_ = 0;
};

// The frame clock. The first frame has a zero delta.
struct Time {
    Duration delta;
    Duration elapsed;
    float delta_secs() const { return delta.as_secs_f32(); }
    double delta_secs_f64() const { return delta.as_secs_f64(); }
    float elapsed_secs() const { return elapsed.as_secs_f32(); }
    double elapsed_secs_f64() const { return elapsed.as_secs_f64(); }
    void advance_by(Duration d) {
        delta = d;
        elapsed += d;
    }
};

// How the frame clock advances: from the wall clock, or by a fixed amount per update (tests).
struct TimeUpdateStrategy {
    enum class Kind { Automatic, ManualDuration } kind = Kind::Automatic;
    Duration manual;
    static TimeUpdateStrategy automatic() { return {}; }
    static TimeUpdateStrategy manual_duration(Duration d) { return {Kind::ManualDuration, d}; }
};

// The fixed-step clock: FixedUpdate runs once for every whole timestep accumulated. A frame adds at
// most max_delta to the accumulator, so a stall (a 5 s frame) costs a few steps at once and no
// backlog afterwards; what a frame cannot spend within its step limit is dropped. While FixedUpdate
// runs, Time reports the fixed clock: delta is the timestep, elapsed the fixed clock's total.
struct FixedTime {
    Duration timestep = Duration::from_micros(15'625); // 64 Hz
    Duration max_delta = Duration::from_millis(250);
    Duration overstep;
    Duration elapsed;
};

enum class TimerMode : std::uint8_t { Once, Repeating };

class Timer {
public:
    Timer() = default;
    Timer(Duration duration, TimerMode mode) : duration_(duration), mode_(mode) {}
    static Timer from_seconds(float secs, TimerMode mode) { return Timer(Duration::from_secs_f32(secs), mode); }

    Timer& tick(Duration delta);
    bool finished() const { return finished_; }
    bool just_finished() const { return times_finished_this_tick_ > 0; }
    std::uint32_t times_finished_this_tick() const { return times_finished_this_tick_; }
    Duration elapsed() const { return elapsed_; }
    float elapsed_secs() const { return elapsed_.as_secs_f32(); }
    Duration duration() const { return duration_; }
    void set_duration(Duration d) { duration_ = d; }
    void set_elapsed(Duration d) { elapsed_ = d; }
    Duration remaining() const { return duration_ - elapsed_; }
    float fraction() const {
        return duration_.is_zero() ? 1.0f : float(elapsed_.as_secs_f64() / duration_.as_secs_f64());
    }
    TimerMode mode() const { return mode_; }
    void set_mode(TimerMode m) { mode_ = m; }
    void pause() { paused_ = true; }
    void unpause() { paused_ = false; }
    bool paused() const { return paused_; }
    void reset() {
        elapsed_ = Duration();
        finished_ = false;
        times_finished_this_tick_ = 0;
    }

private:
    Duration duration_;
    TimerMode mode_ = TimerMode::Once;
    Duration elapsed_;
    bool finished_ = false;
    bool paused_ = false;
    std::uint32_t times_finished_this_tick_ = 0;
};

} // namespace engine::app
