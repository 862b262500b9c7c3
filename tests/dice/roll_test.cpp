#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "libs/dice/roll.hpp"
#include "libs/dice/siphash.hpp"

namespace {

using norrick_dice::Dice;
using norrick_dice::dice_roll_range;
using norrick_dice::RandomSource;
using norrick_dice::roll;

constexpr std::uint64_t STEP = 0x2d358dccaa6c78a5ULL;

// Reference values computed independently from the published wyrand definition.
TEST(RandomSource, FollowsWyrand) {
    RandomSource source(0);
    EXPECT_EQ(source.next_u64(), 0x9a45cd888d59f0d6ULL);
    EXPECT_EQ(source.next_u64(), 0x01445b6a189663f5ULL);
    EXPECT_EQ(source.next_u64(), 0x1842218b97e7a496ULL);
    EXPECT_EQ(source.state(), 3 * STEP);
}

struct SequenceCase {
    Dice dice;
    std::array<std::int32_t, 5> rolls;
    std::uint64_t final_state;
};

// Exact draw sequences: a change to the bounded draw or to how dice are summed shows up here.
TEST(Roll, SeededSequencesAreExact) {
    const SequenceCase cases[] = {
        {Dice::Random{6, 2}, {5, 8, 5, 5, 10}, 0xc41789fea83cb69cULL},
        {Dice::Bonus{6, 3, 2}, {12, 10, 12, 13, 11}, 0xa6234efdfc5b11d5ULL},
        {Dice::Random{-4, 5}, {-14, -12, -13, -9, -15}, 0x6a3ad8fca497c847ULL},
        {Dice::Random{0, 10}, {4, 6, 4, 6, 4}, 0xd475b1f9492f9064ULL},
        {Dice::Random{100, 1}, {47, 33, 73, 45, 37}, 0xe20bc4ff541e5b63ULL},
    };
    for (const auto& c : cases) {
        RandomSource source(42);
        std::array<std::int32_t, 5> got{};
        for (auto& value : got) value = roll(c.dice, source);
        EXPECT_EQ(got, c.rolls) << c.dice;
        EXPECT_EQ(source.state(), c.final_state) << c.dice;
    }
}

TEST(Roll, StaticDrawsNothingAndEachDieDrawsOnce) {
    RandomSource source(42);
    EXPECT_EQ(roll(Dice::Static{-3}, source), -3);
    EXPECT_EQ(source.state(), 42U);

    // One-sided dice can only show 1, yet every die still takes its draw.
    EXPECT_EQ(roll(Dice::Random{1, 3}, source), 3);
    EXPECT_EQ(source.state(), 42U + 3 * STEP);

    // No dice means one die.
    RandomSource one(42);
    roll(Dice::Bonus{6, 0, 2}, one);
    EXPECT_EQ(one.state(), 42U + STEP);
}

TEST(Roll, HugeDiceWrapInsteadOfOverflowing) {
    RandomSource source(99);
    EXPECT_EQ(roll(Dice::Bonus{INT32_MAX, 3, INT32_MAX}, source), 1496084833);
}

struct RangeCase {
    Dice dice;
    std::int32_t lo, hi;
};

// Over many rolls every face appears and nothing falls outside.
TEST(Roll, RangesOfOddDice) {
    const RangeCase cases[] = {
        {Dice::Random{6, 1}, 1, 6},         {Dice::Random{6, 2}, 2, 12},      {Dice::Bonus{6, 2, 5}, 7, 17},
        {Dice::Random{0, 2}, 0, 2},         {Dice::Random{-6, 1}, -6, -1},    {Dice::Bonus{6, 0, 2}, 3, 8},
        {Dice::Bonus{4, 1, -10}, -9, -6},   {Dice::Random{1, 0}, 1, 1},       {Dice::Random{-1, 2}, -2, -2},
    };
    RandomSource source(0x1234);
    for (const auto& c : cases) {
        std::map<std::int32_t, int> seen;
        for (int i = 0; i < 4000; ++i) ++seen[roll(c.dice, source)];
        EXPECT_EQ(seen.begin()->first, c.lo) << c.dice;
        EXPECT_EQ(seen.rbegin()->first, c.hi) << c.dice;
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.hi - c.lo + 1)) << c.dice;
    }
}

// A generous chi-square bound: catches a biased draw, not bad luck (fixed seed anyway).
TEST(Roll, FacesAreUniformAndSumsCentreOnTheAverage) {
    RandomSource source(2024);
    constexpr int ROLLS = 60000;
    std::array<int, 6> faces{};
    for (int i = 0; i < ROLLS; ++i) ++faces[roll(Dice::Random{6, 1}, source) - 1];
    double chi_square = 0;
    for (int count : faces) chi_square += std::pow(count - ROLLS / 6.0, 2) / (ROLLS / 6.0);
    EXPECT_LT(chi_square, 20.5);  // p < 0.001 for 5 degrees of freedom

    for (const Dice dice : {Dice(Dice::Random{6, 2}), Dice(Dice::Bonus{8, 3, 4}), Dice(Dice::Random{-4, 1})}) {
        double sum = 0;
        for (int i = 0; i < ROLLS; ++i) sum += roll(dice, source);
        EXPECT_NEAR(sum / ROLLS, norrick_dice::dice_average(dice), 0.05) << dice;
    }
}

TEST(DiceRollRange, BoundsInEitherOrder) {
    RandomSource source(5);
    std::map<std::int32_t, int> seen;
    for (int i = 0; i < 1000; ++i) ++seen[dice_roll_range(source, 5, 2)];
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen.begin()->first, 2);
    EXPECT_EQ(seen.rbegin()->first, 5);

    // A one-value range still takes its draw.
    RandomSource single(5);
    EXPECT_EQ(dice_roll_range(single, 9, 9), 9);
    EXPECT_EQ(single.state(), 5U + STEP);
}

TEST(DiceRollRange, FullRangeIsARawDrawAndWideRangesReject) {
    RandomSource full(7);
    RandomSource raw(7);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dice_roll_range(full, INT32_MIN, INT32_MAX), static_cast<std::int32_t>(raw.next_u32()));
    }

    // With 2^31 + 1 values about half the draws land in the biased band and are drawn again.
    RandomSource wide(7);
    const std::array<std::int32_t, 8> expected{943667527, 865120440, 2095439509, 477098627,
                                               26782509,  1183009907, 494066129, 1290918071};
    for (std::int32_t value : expected) EXPECT_EQ(dice_roll_range(wide, INT32_MAX, -1), value);
    EXPECT_EQ(wide.state(), 7U + 10 * STEP);
}

TEST(DiceAverage, MidpointOfTheFacesTimesTheDice) {
    using norrick_dice::dice_average;
    EXPECT_FLOAT_EQ(dice_average(Dice::Static{4}), 4.0f);
    EXPECT_FLOAT_EQ(dice_average(Dice::Random{6, 2}), 7.0f);
    EXPECT_FLOAT_EQ(dice_average(Dice::Bonus{6, 2, 5}), 12.0f);
    EXPECT_FLOAT_EQ(dice_average(Dice::Random{-4, 1}), -2.5f);
    EXPECT_FLOAT_EQ(dice_average(Dice::Random{6, 0}), 3.5f);
    EXPECT_FLOAT_EQ(dice_average(Dice::Random{0, 3}), 1.5f);
    // Would overflow in 32-bit integers.
    EXPECT_FLOAT_EQ(dice_average(Dice::Random{INT32_MAX, 1}), 1073741824.0f);
}

TEST(ThreadGenerator, ForksDifferOnAThreadAndAcrossThreads) {
    RandomSource first = norrick_dice::fork_random_source();
    RandomSource second = norrick_dice::fork_random_source();
    EXPECT_NE(first.state(), second.state());

    std::uint64_t other_thread_state = 0;
    std::thread([&] { other_thread_state = norrick_dice::fork_random_source().state(); }).join();
    EXPECT_NE(other_thread_state, first.state());
    EXPECT_NE(other_thread_state, second.state());
}

TEST(ThreadGenerator, ASeedReplaysItsDraws) {
    // Run on a fresh thread so the reseed does not leak into other tests.
    std::thread([] {
        const auto draws = [](std::uint64_t seed) {
            norrick_dice::seed_thread_generator(seed);
            std::vector<std::uint64_t> out;
            for (int i = 0; i < 4; ++i) out.push_back(norrick_dice::fork_random_source().state());
            out.push_back(std::bit_cast<std::uint32_t>(norrick_dice::random_unit_float()));
            return out;
        };
        const auto first = draws(42);
        EXPECT_EQ(draws(42), first);
        EXPECT_NE(draws(43), first);
        // The seed is the generator state: the first fork is one wyrand step from it.
        std::uint64_t state = 42;
        EXPECT_EQ(first[0], norrick_dice::wyrand_step(state));
    }).join();
}

TEST(ThreadGenerator, UnitFloatsStayInTheHalfOpenUnitOnTheirGrid) {
    float low = 1, high = 0;
    std::thread([&] {  // a fresh thread: its first draw is a float draw
        for (int i = 0; i < 10000; ++i) {
            const float f = norrick_dice::random_unit_float();
            ASSERT_GE(f, 0.0f);
            ASSERT_LT(f, 1.0f);
            ASSERT_EQ(f * 8388608.0f, std::floor(f * 8388608.0f));  // multiples of 2^-23
            low = std::min(low, f), high = std::max(high, f);
        }
    }).join();
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
}

// Vectors from an independent SipHash-1-3 (zero key).
TEST(Seeding, SipHashOneThreeVectors) {
    std::array<std::uint8_t, 20> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(norrick_dice::siphash13_zero_key(a), 0x407448d2b89b1813ULL);
    EXPECT_EQ(norrick_dice::siphash13_zero_key(std::span(bytes).first(8)), 0xead411e67ebe2eeaULL);
    EXPECT_EQ(norrick_dice::siphash13_zero_key(std::span(bytes).first(15)), 0xf30eb725bb91c9eaULL);
    EXPECT_EQ(norrick_dice::siphash13_zero_key(bytes), 0x639e355ae68c0100ULL);
}

}  // namespace
