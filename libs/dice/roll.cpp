/*
 * Supplies the randomness behind rolls and the average of a dice value. Each thread has one wyrand
 * state, seeded on its first draw unless seed_thread_generator ran before; fork_random_source and
 * random_unit_float each take one step from it. The replay after a reseed therefore depends on the
 * order of these calls. The automatic seed is a SipHash of the clock and a thread number.
 */
#include "libs/dice/roll.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <chrono>

#include "libs/dice/siphash.hpp"

namespace norrick_dice {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Each thread's generator. Trivially destructible, so it stays usable even while the thread's
// other thread-locals are being torn down.
struct ThreadGenerator {
    std::uint64_t state = 0;
    bool seeded = false;
};
thread_local ThreadGenerator thread_generator;

std::atomic<std::uint64_t> next_thread_number{1};

void put_le(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Differs per run (the clock) and per thread (the thread number).
std::uint64_t fresh_seed() {
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const auto whole_seconds = static_cast<std::uint64_t>(nanos / 1'000'000'000);
    const auto sub_nanos = static_cast<std::uint32_t>(nanos % 1'000'000'000);
    // Relaxed order is enough: only the uniqueness of the number matters.
    const std::uint64_t thread_number = next_thread_number.fetch_add(1, std::memory_order_relaxed);

    // The parts take 8 + 4 + 8 bytes; sub_nanos is below 10^9, so four bytes hold it.
    std::array<std::uint8_t, 20> message{};
    put_le(message.data(), whole_seconds, 8);
    put_le(message.data() + 8, sub_nanos, 4);
    put_le(message.data() + 12, thread_number, 8);
    return siphash13_zero_key(message);
}

std::uint64_t thread_step() {
    ThreadGenerator& generator = thread_generator;
    if (!generator.seeded) {
        generator.state = fresh_seed();
        generator.seeded = true;
    }
    return wyrand_step(generator.state);
}

}  // namespace

std::uint64_t siphash13_zero_key(std::span<const std::uint8_t> bytes) {
    SipState s;  // the key is zero, so the initial constants stand unchanged
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (int b = 0; b < 8; ++b) m |= std::uint64_t{bytes[i + b]} << (8 * b);
        s.absorb(m);
    }
    // The last word holds the length in its top byte and the leftover bytes from the bottom up:
    // for 20 bytes, 20 << 56 plus bytes 16 to 19. It is absorbed even when nothing is left over.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
    for (std::size_t i = whole; i < bytes.size(); ++i) last |= std::uint64_t{bytes[i]} << (8 * (i - whole));
    s.absorb(last);
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void seed_thread_generator(std::uint64_t seed) {
    ThreadGenerator& generator = thread_generator;
    generator.state = seed;
    // Keeps thread_step from replacing the given seed on the next draw; the separate flag lets 0
    // be a seed like any other.
    generator.seeded = true;
}

RandomSource fork_random_source() { return RandomSource{thread_step()}; }

float random_unit_float() {
    const auto draw = static_cast<std::uint32_t>(thread_step());
    // The top 23 bits of the draw become the fraction of a float in [1, 2), then 1 is taken off:
    // 0x80000000 gives 1.5 - 1 = 0.5.
    return std::bit_cast<float>(0x3f800000U | (draw >> 9)) - 1.0f;
}

float dice_average(const Dice& dice) {
    const auto average_of = [](std::int32_t sides, std::uint32_t amount) {
        // The same faces as roll uses, so 0d6 averages one die: (6 + 1) * 1 * 0.5 = 3.5. For 2d6+5
        // the result is 7 + 5 = 12.
        const detail::Faces f = detail::faces(sides, amount);
        // Float throughout: the face sum of the largest dice does not fit 32 bits.
        return (static_cast<float>(f.hi) + static_cast<float>(f.lo)) * static_cast<float>(f.dice) * 0.5f;
    };
    if (const auto* s = std::get_if<Dice::Static>(&dice.kind)) return static_cast<float>(s->value);
    if (const auto* r = std::get_if<Dice::Random>(&dice.kind)) return average_of(r->value, r->amount);
    const auto& b = *std::get_if<Dice::Bonus>(&dice.kind);
    return average_of(b.value, b.amount) + static_cast<float>(b.bonus);
}

}  // namespace norrick_dice
