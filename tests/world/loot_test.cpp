// Loot rolls: which entries drop, their floors at zero and the order of the draws.
#include "src/spawning/loot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace duskmere::spawning::template_file;
using norrick_dice::Dice;
using norrick_dice::RandomSource;

namespace {
// Reads the dice from JSON text, which is why dice notation carries its own inner quotes
// ("\"2d6\"") while a plain number such as -5 goes without.
Dice dice(const char* text) {
    auto d = engine::json::read_text<Dice>(text);
    EXPECT_TRUE(d);
    return *d;
}
} // namespace

TEST(Loot, DrawsCoinsThenEachDroppingEntryInOrder) {
    InventorySpec inventory;
    inventory.coins = dice("\"2d6\"");
    inventory.drops = {
        {"tooth", 1.0f, dice("\"1d3\"")},
        {"never", 0.0f, dice("\"1d20\"")},  // no drop, so no draw
        {"nan", std::numeric_limits<float>::quiet_NaN(), dice("\"1d20\"")},
        {"sure", 2.0f, dice("\"1d4+1\"")},
        {"debt", 1.0f, dice("-5")},  // floored, still a drop
    };
    // Both sources start from seed 42, so rolling by hand in the expected order must give the same
    // numbers.
    RandomSource source(42);
    RolledLoot loot = roll_loot(inventory, source);

    RandomSource replay(42);
    const std::int32_t coins = norrick_dice::roll(*inventory.coins, replay);
    const std::int32_t teeth = norrick_dice::roll(inventory.drops[0].amount, replay);
    // Straight from entry 0 to entry 3: the zero and NaN chances use up no draw, and a chance of
    // 2.0 counts as certain.
    const std::int32_t sure = norrick_dice::roll(inventory.drops[3].amount, replay);
    EXPECT_EQ(loot.coins, coins);
    EXPECT_EQ(loot.drops, (std::vector<LootDrop>{{"tooth", teeth}, {"sure", sure}, {"debt", 0}}));
    // Equal end states rule out an extra draw that the rolled values alone would not show, such as
    // one for the constant -5.
    EXPECT_EQ(source.state(), replay.state());
}

TEST(Loot, NoCoinDiceDrawsNothingAndGivesNoCoins) {
    InventorySpec inventory;
    inventory.coins = dice("-3");
    RandomSource a(7);
    EXPECT_EQ(roll_loot(inventory, a).coins, 0);
    inventory.coins.reset();
    // With the coin dice unset, the source must end in the state of a fresh one with the same
    // seed.
    RandomSource b(7);
    EXPECT_EQ(roll_loot(inventory, b), RolledLoot{});
    EXPECT_EQ(b.state(), RandomSource(7).state());
}
