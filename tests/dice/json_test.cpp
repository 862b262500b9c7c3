/*
 * Checks how a Dice is read from JSON text: which numbers and strings are taken, and the exact
 * message for those refused. The tables feed raw JSON to engine::json::read_text and compare
 * either the value or the whole error string, including the line and column where the bad value
 * starts. The last tests cover the limit on dice in data files and what a bad or null value does
 * inside a container.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/json/read.hpp"
#include "libs/dice/dice.hpp"

namespace {

using norrick_dice::Dice;

// The text is raw JSON, so a dice string carries its own quotes. The expected value lists sides
// before count: 2d6 is Random{6, 2}, and 3d8-4 is Bonus{8, 3, -4}.
struct JsonCase {
    std::string json;
    Dice expected;
};

TEST(DiceJson, IntegersAndDiceStrings) {
    // Wrapping keeps the low 32 bits: 2^32 leaves 0, 2^64 - 1 leaves all ones, which is -1, and
    // -2^63 leaves 0.
    const JsonCase cases[] = {
        {"3", Dice::Static{3}},
        {"-5", Dice::Static{-5}},
        // Integers wrap to 32 bits rather than failing the file.
        {"2147483648", Dice::Static{INT32_MIN}},
        {"4294967296", Dice::Static{0}},
        {"18446744073709551615", Dice::Static{-1}},
        {"-9223372036854775808", Dice::Static{0}},
        {"\"3\"", Dice::Static{3}},
        {"\"2d6\"", Dice::Random{6, 2}},
        {" \"1d4+1\" ", Dice::Bonus{4, 1, 1}},
        {"\"3d8-4\"", Dice::Bonus{8, 3, -4}},
        // The most dice a data file may ask for; sides are not bounded (a die is one draw).
        {"\"10000d6\"", Dice::Random{6, 10000}},
        {"\"10000d2147483647+1\"", Dice::Bonus{2147483647, 10000, 1}},
    };
    for (const auto& c : cases) {
        const auto dice = engine::json::read_text<Dice>(c.json);
        ASSERT_TRUE(dice.has_value()) << c.json << ": " << dice.error().to_string();
        EXPECT_EQ(*dice, c.expected) << c.json;
    }
}

struct JsonRefusal {
    std::string json;
    std::string error;
};

TEST(DiceJson, RefusalsNameTheProblemAndWhere) {
    // Ends the message for JSON of the wrong type. Strings that fail to parse carry the dice
    // parser's own message, which quotes the text from where it stopped: "2d6+" leaves "+".
    const std::string expected = ", expected an integer or a dice string (e.g., '2d6', '2d6+5')";
    const JsonRefusal cases[] = {
        {"\"\"", "Empty input at line 1 column 1"},
        {"\"  \"", "Empty input at line 1 column 1"},
        {"\"d6\"", R"(Invalid dice format: Error(Error { input: "d6", code: Digit }) at line 1 column 1)"},
        {"\"2d6+\"", R"(Invalid dice format: Error(Error { input: "+", code: Eof }) at line 1 column 1)"},
        {"2.5", "invalid type: floating point `2.5`" + expected + " at line 1 column 1"},
        {"1e3", "invalid type: floating point `1000.0`" + expected + " at line 1 column 1"},
        {"true", "invalid type: boolean `true`" + expected + " at line 1 column 1"},
        {"null", "invalid type: unit value" + expected + " at line 1 column 1"},
        {"[2, 6]", "invalid type: sequence" + expected + " at line 1 column 1"},
        {"{\"value\": 6}", "invalid type: map" + expected + " at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto dice = engine::json::read_text<Dice>(c.json);
        // The value is printed only when the assertion fails, which is when there is one to print.
        ASSERT_FALSE(dice.has_value()) << c.json << " gave " << *dice;
        EXPECT_EQ(dice.error().to_string(), c.error) << c.json;
    }
}

// A file's dice count is bounded, with or without a bonus; the parser itself takes any count.
TEST(DiceJson, RefusesMoreDiceThanADataFileMayRoll) {
    // The limit is inclusive: 10000 dice are accepted in the first test and 10001 are refused
    // here.
    const JsonRefusal cases[] = {
        {"\"10001d6\"", R"("10001d6" asks for 10001 dice; a data file may ask for at most 10000 at line 1 column 1)"},
        {"\n  \"4294967295d6\"",
         R"("4294967295d6" asks for 4294967295 dice; a data file may ask for at most 10000 at line 2 column 3)"},
        {"\"4294967295d6+2\"",
         R"("4294967295d6+2" asks for 4294967295 dice; a data file may ask for at most 10000 at line 1 column 1)"},
    };
    for (const auto& c : cases) {
        const auto dice = engine::json::read_text<Dice>(c.json);
        ASSERT_FALSE(dice.has_value()) << c.json << " gave " << *dice;
        EXPECT_EQ(dice.error().to_string(), c.error) << c.json;
    }
    // The same text passes when parsed directly, so the limit belongs to reading JSON. This count
    // is the largest an unsigned 32-bit number holds.
    EXPECT_EQ(norrick_dice::dice_parse("4294967295d6"), Dice(Dice::Random{6, 4294967295u}));
}

// One bad value fails the whole list it sits in, at that value's position.
TEST(DiceJson, BadValueFailsItsContainer) {
    // The two good entries before the bad one are not handed back as a partial list.
    const auto list = engine::json::read_text<std::vector<Dice>>("[1, \"2d6\",\n  \"2x\"]");
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().to_string(), R"(Invalid dice format: Error(Error { input: "x", code: Eof }) at line 2 column 3)");

    // Null is refused for a plain Dice, but for an optional one it reads successfully as no value.
    const auto coins = engine::json::read_text<std::optional<Dice>>("null");
    ASSERT_TRUE(coins.has_value());
    EXPECT_FALSE(coins->has_value());
}

}  // namespace
