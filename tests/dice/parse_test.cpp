/*
 * Feeds dice_parse tables of text and compares the whole outcome: the parsed Dice, or the kind and
 * exact wording of the refusal. Its inputs fall into dice notation, text that is not dice
 * notation, and text that is only blank, which has an error kind of its own. The debug text of the
 * Dice alternatives is checked on values built directly, without the parser.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "libs/dice/dice.hpp"

namespace {

using norrick_dice::Dice;
using norrick_dice::dice_parse;
using norrick_dice::DiceParseError;

struct ParseCase {
    std::string input;
    Dice expected;
};

// The braces give sides before dice, so 2d6 is Random{6, 2}. Blanks may stand between the parts,
// even between a bonus sign and its digits: "-\t5" gives -5. A bonus of zero still makes a Bonus,
// so "1d6-0" is not a Random.
TEST(DiceParse, AcceptedStrings) {
    const ParseCase cases[] = {
        {"2d6", Dice::Random{6, 2}},
        {"2d6+5", Dice::Bonus{6, 2, 5}},
        {"2d6-1", Dice::Bonus{6, 2, -1}},
        {"3", Dice::Static{3}},
        {"-7", Dice::Static{-7}},
        {"+7", Dice::Static{7}},
        {"  2 D 6 + 5  ", Dice::Bonus{6, 2, 5}},
        {"\t2\rd\n6\r\n-\t5\n", Dice::Bonus{6, 2, -5}},
        {"2d-6", Dice::Random{-6, 2}},
        {"2d+6", Dice::Random{6, 2}},
        {"2d-6-3", Dice::Bonus{-6, 2, -3}},
        {"0d6", Dice::Random{6, 0}},
        {"2d0", Dice::Random{0, 2}},
        {"02d06+007", Dice::Bonus{6, 2, 7}},
        {"-2147483648", Dice::Static{INT32_MIN}},
        {"2147483647", Dice::Static{INT32_MAX}},
        {"4294967295d-2147483648+2147483647", Dice::Bonus{INT32_MIN, UINT32_MAX, INT32_MAX}},
        {"1d6-0", Dice::Bonus{6, 1, 0}},
        {"000000000000000000000000000004", Dice::Static{4}},
    };
    for (const auto& c : cases) {
        const auto result = dice_parse(c.input);
        // ASSERT ends the test at the first refused input, because the next line dereferences the
        // result.
        ASSERT_TRUE(result.has_value()) << "input \"" << c.input << "\": " << result.error();
        EXPECT_EQ(*result, c.expected) << "input \"" << c.input << "\"";
    }
}

struct RefusalCase {
    // A std::string keeps its own length, which one case needs: its input has a zero byte after
    // the x and is built with an explicit length of 6.
    std::string input;
    std::string message;
};

// The message quotes the text from where reading stopped. Digit means no number could be read at
// the start; Eof means some form matched but text remained. In "1d6+3d4" the match is 1d6+3 and
// "d4" is left. In "2d2147483648" the sides do not fit, so only the 2 matches and the rest is
// quoted from the d on.
TEST(DiceParse, RefusedStringsNameWhatWasLeft) {
    const RefusalCase cases[] = {
        {"d6", R"(Invalid dice format: Error(Error { input: "d6", code: Digit }))"},
        {"  d6", R"(Invalid dice format: Error(Error { input: "d6", code: Digit }))"},
        {"2d6+", R"(Invalid dice format: Error(Error { input: "+", code: Eof }))"},
        {"2d6 5", R"(Invalid dice format: Error(Error { input: "5", code: Eof }))"},
        {"1d6+3d4", R"(Invalid dice format: Error(Error { input: "d4", code: Eof }))"},
        {"+2d6", R"(Invalid dice format: Error(Error { input: "d6", code: Eof }))"},
        {"-2d6", R"(Invalid dice format: Error(Error { input: "d6", code: Eof }))"},
        {"2d- 6", R"(Invalid dice format: Error(Error { input: "d- 6", code: Eof }))"},
        {"2x", R"(Invalid dice format: Error(Error { input: "x", code: Eof }))"},
        {"2 d", R"(Invalid dice format: Error(Error { input: "d", code: Eof }))"},
        {"2d6 x ", R"(Invalid dice format: Error(Error { input: "x ", code: Eof }))"},
        {"\u00a05", R"(Invalid dice format: Error(Error { input: "\u{a0}5", code: Digit }))"},
        {"4294967296d6", R"(Invalid dice format: Error(Error { input: "4294967296d6", code: Digit }))"},
        {"2147483648", R"(Invalid dice format: Error(Error { input: "2147483648", code: Digit }))"},
        {"-2147483649", R"(Invalid dice format: Error(Error { input: "-2147483649", code: Digit }))"},
        {"2d2147483648", R"(Invalid dice format: Error(Error { input: "d2147483648", code: Eof }))"},
        // A bonus beyond 32 bits is not part of the notation; the plain form is all that matched.
        {"2d6+2147483648", R"(Invalid dice format: Error(Error { input: "+2147483648", code: Eof }))"},
        {"2d6-2147483648", R"(Invalid dice format: Error(Error { input: "-2147483648", code: Eof }))"},
        // Quotes, escapes, controls and bytes that are not UTF-8 are spelled out, never passed raw.
        {"\"a\\b\"", R"(Invalid dice format: Error(Error { input: "\"a\\b\"", code: Digit }))"},
        {std::string("x\0\x01\x7f\xff\xc3", 6),
         R"(Invalid dice format: Error(Error { input: "x\0\u{1}\u{7f}\x{ff}\x{c3}", code: Digit }))"},
        {"3\té", R"(Invalid dice format: Error(Error { input: "é", code: Eof }))"},
    };
    for (const auto& c : cases) {
        const auto result = dice_parse(c.input);
        ASSERT_FALSE(result.has_value()) << "input \"" << c.input << "\" gave " << *result;
        EXPECT_EQ(result.error().kind, DiceParseError::Kind::InvalidFormat) << c.input;
        EXPECT_EQ(result.error().message(), c.message) << "input \"" << c.input << "\"";
    }
}

TEST(DiceParse, BlankTextIsEmptyInput) {
    for (const std::string input : {"", "   ", "\t\r\n", "\u00a0\u00a0", "\v\f", " \u3000\u2028 "}) {
        const auto result = dice_parse(input);
        ASSERT_FALSE(result.has_value()) << "input \"" << input << "\"";
        EXPECT_EQ(result.error().kind, DiceParseError::Kind::EmptyInput);
        EXPECT_EQ(result.error().message(), "Empty input");
    }
}

TEST(DiceDebugText, VariantNameThenFieldsInOrder) {
    EXPECT_EQ(debug_text(Dice::Static{5}), "Static(5)");
    EXPECT_EQ(debug_text(Dice::Static{-5}), "Static(-5)");
    EXPECT_EQ(debug_text(Dice::Random{6, 2}), "Random { value: 6, amount: 2 }");
    // The minus applies to 2147483648, a literal wider than 32 bits; the constant result fits the
    // field, so the braces accept it.
    EXPECT_EQ(debug_text(Dice::Bonus{-6, 4294967295U, -2147483648}),
              "Bonus { value: -6, amount: 4294967295, bonus: -2147483648 }");
}

}  // namespace
