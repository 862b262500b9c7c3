// Rolling sits on every damage, heal and loot path. Read these against the baseline in the same run:
// one bare generator step per die is the floor a roll can reach.

#include <benchmark/benchmark.h>

#include "libs/dice/core.hpp"
#include "libs/dice/roll.hpp"

namespace {

using norrick_dice::Dice;
using norrick_dice::RandomSource;

void baseline_generator_step(benchmark::State& state) {
    RandomSource source(1);
    for (auto _ : state) benchmark::DoNotOptimize(source.next_u32());
}
BENCHMARK(baseline_generator_step);

void roll_1d6(benchmark::State& state) {
    RandomSource source(1);
    const Dice dice = Dice::Random{6, 1};
    for (auto _ : state) benchmark::DoNotOptimize(norrick_dice::roll(dice, source));
}
BENCHMARK(roll_1d6);

void roll_3d8_plus_4(benchmark::State& state) {
    RandomSource source(1);
    const Dice dice = Dice::Bonus{8, 3, 4};
    for (auto _ : state) benchmark::DoNotOptimize(norrick_dice::roll(dice, source));
}
BENCHMARK(roll_3d8_plus_4);

void parse_dice_string(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(norrick_dice::dice_parse_variant("3d8+4"));
}
BENCHMARK(parse_dice_string);

}  // namespace
