#pragma once

// Rolling dice. Every roll draws from a RandomSource that the rolling operation forked from its
// thread's generator, so threads never share random state and nothing is locked.

#include <cstdint>
#include <variant>

#include "libs/dice/core.hpp"

namespace norrick_dice {

// One step of the wyrand generator; advances `state` and returns 64 fresh bits.
constexpr std::uint64_t wyrand_step(std::uint64_t& state) {
    state += 0x2d358dccaa6c78a5ULL;
    using u128 = unsigned __int128;
    const u128 product = static_cast<u128>(state) * static_cast<u128>(state ^ 0x8bb84b93962eacc9ULL);
    return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
}

// A generator state owned by one operation and lent to its rolls. Not copyable: a copy would
// repeat the same numbers.
class RandomSource {
public:
    explicit constexpr RandomSource(std::uint64_t state) : state_(state) {}
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;
    constexpr RandomSource(RandomSource&&) = default;
    constexpr RandomSource& operator=(RandomSource&&) = default;

    constexpr std::uint64_t next_u64() { return wyrand_step(state_); }
    constexpr std::uint32_t next_u32() { return static_cast<std::uint32_t>(next_u64()); }
    constexpr std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

// Uniform over the closed range between `a` and `b` (either order). Multiply-and-shift with
// rejection of the biased low band, so the division happens only in the rare case.
constexpr std::int32_t dice_roll_range(RandomSource& source, std::int32_t a, std::int32_t b) {
    const std::int32_t lo = a < b ? a : b;
    const std::int32_t hi = a < b ? b : a;
    if (lo == INT32_MIN && hi == INT32_MAX) return static_cast<std::int32_t>(source.next_u32());

    const std::uint32_t n = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1U;
    std::uint64_t m = std::uint64_t{source.next_u32()} * n;
    if (static_cast<std::uint32_t>(m) < n) {
        const std::uint32_t threshold = (0U - n) % n;
        while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{source.next_u32()} * n;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(m >> 32));
}

namespace detail {
// The face range of one die: 6 sides give 1..6, 0 sides 0..1, -4 sides -4..-1.
struct Faces {
    std::int32_t lo, hi;
    std::uint32_t dice;
};
constexpr Faces faces(std::int32_t sides, std::uint32_t amount) {
    const std::int32_t unit = sides >= 0 ? 1 : -1;
    return {sides < unit ? sides : unit, sides < unit ? unit : sides, amount == 0 ? 1U : amount};
}
constexpr std::uint32_t roll_sum(RandomSource& source, Faces f) {
    // Sums wrap at 32 bits; callers that need a non-negative amount clamp it themselves.
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < f.dice; ++i) sum += static_cast<std::uint32_t>(dice_roll_range(source, f.lo, f.hi));
    return sum;
}
}  // namespace detail

// Rolls the dice; 0d6 rolls one die. Fixed amounts draw nothing.
constexpr std::int32_t roll(const Dice& dice, RandomSource& source) {
    if (const auto* s = std::get_if<Dice::Static>(&dice.kind)) return s->value;
    if (const auto* r = std::get_if<Dice::Random>(&dice.kind)) {
        return static_cast<std::int32_t>(detail::roll_sum(source, detail::faces(r->value, r->amount)));
    }
    const auto& b = *std::get_if<Dice::Bonus>(&dice.kind);
    const std::uint32_t sum = detail::roll_sum(source, detail::faces(b.value, b.amount));
    return static_cast<std::int32_t>(sum + static_cast<std::uint32_t>(b.bonus));
}

// A new source seeded from one step of the calling thread's generator.
RandomSource fork_random_source();

// Reseeds the calling thread's generator: every later draw on this thread follows from the seed, so
// a test with a manual clock replays the same fight.
void seed_thread_generator(std::uint64_t seed);

// Uniform in [0, 1) in steps of 2^-23, from the calling thread's generator.
float random_unit_float();

// The expected value of a roll.
float dice_average(const Dice& dice);

}  // namespace norrick_dice
