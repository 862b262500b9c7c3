/*
 * Reads JSON text into C++ types with read_text<T> and checks both the values and the exact
 * wording of refusals. A wrong kind of value is an "invalid type", a number out of range an
 * "invalid value", and a wrong element count an "invalid length". Most checks go through
 * read_error, which drops the position; the position has a test of its own. The last test works on
 * parsed documents instead, trying several readers on one value.
 */
#include <gtest/gtest.h>

#include "engine/json/read.hpp"

#include <limits>

using namespace engine::json;

namespace {

// Returns the bare message, without the " at line ..." part that to_string() adds, or "ok" when
// the text reads as T.
template <class T> std::string read_error(std::string_view text) {
    auto r = read_text<T>(text);
    if (r)
        return "ok";
    return r.error().message;
}

} // namespace

TEST(JsonRead, NumbersAreStrictAboutKindAndRange) {
    struct Case {
        std::string text;
        std::string u32, i32, f32;
    };
    // Each text is read as three types. 4294967295 is 2^32 - 1, the last value a u32 holds and too
    // large for an i32; the next integer is refused by both. A float takes any of these integers,
    // rounding where it must, while the integer types refuse 2.0 although it is whole. Messages
    // show the parsed value and not the source text, so 1e2 appears as 100.0.
    const Case cases[] = {
        {"0", "ok", "ok", "ok"},
        {"4294967295", "ok", "invalid value: integer `4294967295`, expected i32", "ok"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected i32", "ok"},
        {"-1", "invalid value: integer `-1`, expected u32", "ok", "ok"},
        {"-2147483648", "invalid value: integer `-2147483648`, expected u32", "ok", "ok"},
        {"-2147483649", "invalid value: integer `-2147483649`, expected u32",
         "invalid value: integer `-2147483649`, expected i32", "ok"},
        {"2.0", "invalid type: floating point `2.0`, expected u32",
         "invalid type: floating point `2.0`, expected i32", "ok"},
        {"1e2", "invalid type: floating point `100.0`, expected u32",
         "invalid type: floating point `100.0`, expected i32", "ok"},
        {"-0", "invalid type: floating point `-0.0`, expected u32",
         "invalid type: floating point `-0.0`, expected i32", "ok"},
        {"\"3\"", "invalid type: string \"3\", expected u32", "invalid type: string \"3\", expected i32",
         "invalid type: string \"3\", expected f32"},
        {"true", "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected i32",
         "invalid type: boolean `true`, expected f32"},
        {"null", "invalid type: unit value, expected u32", "invalid type: unit value, expected i32",
         "invalid type: unit value, expected f32"},
        {"[]", "invalid type: sequence, expected u32", "invalid type: sequence, expected i32",
         "invalid type: sequence, expected f32"},
        {"{}", "invalid type: map, expected u32", "invalid type: map, expected i32",
         "invalid type: map, expected f32"},
    };
    // Every row runs against all three types, so a rule changed for one type shows beside the
    // other two.
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<std::uint32_t>(c.text), c.u32) << c.text;
        EXPECT_EQ(read_error<std::int32_t>(c.text), c.i32) << c.text;
        EXPECT_EQ(read_error<float>(c.text), c.f32) << c.text;
    }
    // Exact comparison is meant here: 0.1 has to round to the same float as the literal 0.1f.
    EXPECT_EQ(*read_text<float>("0.1"), 0.1f);
    EXPECT_EQ(*read_text<float>("7"), 7.0f);
    EXPECT_EQ(*read_text<std::int32_t>("-2147483648"), INT32_MIN);
}

// A number a float cannot hold is refused rather than read as infinity, and the refusal shows it in
// a short form; the largest float, written as its shortest digits (a little above it), still reads.
TEST(JsonRead, FloatsBeyondTheF32RangeAreRefused) {
    EXPECT_EQ(read_error<float>("1e39"), "invalid value: floating point `1e39`, expected f32");
    EXPECT_EQ(read_error<float>("-1e39"), "invalid value: floating point `-1e39`, expected f32");
    EXPECT_EQ(read_error<float>("1e308"), "invalid value: floating point `1e308`, expected f32");
    EXPECT_EQ(read_error<float>("-2.5e300"), "invalid value: floating point `-2.5e300`, expected f32");
    // Small numbers too, where they meet a type that refuses them; ordinary ones stay written out.
    EXPECT_EQ(read_error<std::uint32_t>("1.25e-7"), "invalid type: floating point `1.25e-7`, expected u32");
    EXPECT_EQ(read_error<std::uint32_t>("123456.5"), "invalid type: floating point `123456.5`, expected u32");
    // Next to the accepted 3.4028235e38 this lies too far above the largest float to round back to
    // it. The 30 characters compared are the fixed opening of the message, which leaves the
    // printed digits open.
    EXPECT_EQ(read_error<float>("3.4028236e38").substr(0, 30), "invalid value: floating point ");
    // A refused element refuses the whole list, and the message is the element's own.
    EXPECT_EQ(read_error<std::vector<float>>("[1, 2, 1e300]").substr(0, 30), "invalid value: floating point ");
    // As a double this value is slightly greater than the largest float, so comparing it with
    // max() before rounding would wrongly refuse it.
    EXPECT_EQ(*read_text<float>("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(*read_text<float>("-3.4028235e38"), -std::numeric_limits<float>::max());
    // Too small is not an error: the value rounds to zero. Refusal is for magnitudes that would
    // become infinity.
    EXPECT_EQ(*read_text<float>("1e-60"), 0.0f);
    EXPECT_EQ(*read_text<double>("1e300"), 1e300);
}

TEST(JsonRead, ContainersAndText) {
    EXPECT_EQ(read_error<bool>("1"), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_error<std::string>("null"), "invalid type: unit value, expected a string");
    EXPECT_EQ(read_error<std::string>("\"a\\\"b\""), "ok");
    // The JSON string holds a quote, a backslash and a newline. The message escapes them again, so
    // it stays on one line and the end of the quoted text remains clear.
    EXPECT_EQ(read_error<std::uint32_t>("\"q\\\"\\\\\\n\""),
              "invalid type: string \"q\\\"\\\\\\n\", expected u32");
    EXPECT_EQ(read_error<std::vector<std::uint32_t>>("{}"), "invalid type: map, expected a sequence");
    EXPECT_EQ(read_error<std::vector<std::uint32_t>>("null"),
              "invalid type: unit value, expected a sequence");
    EXPECT_EQ(read_error<std::vector<std::uint32_t>>("[1, -2]"), "invalid value: integer `-2`, expected u32");
    EXPECT_EQ(*read_text<std::vector<std::uint32_t>>("[3, 1, 2]"), (std::vector<std::uint32_t>{3, 1, 2}));
    // null is the empty optional, while a plain type refuses it as a "unit value".
    EXPECT_EQ(*read_text<std::optional<std::uint32_t>>("null"), std::nullopt);
    EXPECT_EQ(*read_text<std::optional<std::uint32_t>>("4"), 4u);
    using Pair = std::array<std::int32_t, 2>;
    // Too few and too many elements are worded differently: a short list is measured against the
    // whole array type, a long one against the number of elements wanted.
    EXPECT_EQ(read_error<Pair>("[1]"), "invalid length 1, expected an array of length 2");
    EXPECT_EQ(read_error<Pair>("[1, 2, 3]"), "invalid length 3, expected 2 elements in sequence");
    EXPECT_EQ(read_error<Pair>("3"), "invalid type: integer `3`, expected an array of length 2");
    EXPECT_EQ((*read_text<std::pair<std::string, float>>("[\"a\", 2]")),
              (std::pair<std::string, float>{"a", 2.0f}));
    EXPECT_EQ((read_error<std::pair<std::string, float>>("[\"a\"]")),
              "invalid length 1, expected a tuple of size 2");
}

TEST(JsonRead, ReadErrorsPointAtTheRefusedValue) {
    // Three spaces precede "x" on the third line, so its opening quote is column 4; the error
    // points at the element and not at the list.
    auto r = read_text<std::vector<std::uint32_t>>("[1,\n  2,\n   \"x\"]");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "invalid type: string \"x\", expected u32 at line 3 column 4");
}

TEST(JsonRead, UntaggedSetsKeepOnlyTheirOwnMessage) {
    auto doc = parse("[1, 2]");
    auto as_one = [](const Value& v) { return read<std::uint32_t>(v); };
    // The alternatives must share one result type, so this one turns a string into its length and
    // passes a failed read on unchanged.
    auto as_text = [](const Value& v) -> std::expected<std::uint32_t, Error> {
        auto s = read<std::string>(v);
        if (!s)
            return std::unexpected(s.error());
        return static_cast<std::uint32_t>(s->size());
    };
    auto r = read_untagged<std::uint32_t>(doc->root(), "Amount", as_one, as_text);
    ASSERT_FALSE(r);
    // The list is neither a number nor a string, so both readers fail. Their own errors are
    // dropped, and the text that replaces them carries no position.
    EXPECT_EQ(r.error().to_string(), "data did not match any variant of untagged enum Amount");
    auto many = read_one_or_many<std::uint32_t>(doc->root(), "AmountSet");
    ASSERT_TRUE(many);
    EXPECT_EQ(*many, (std::vector<std::uint32_t>{1, 2}));
    auto one = parse("7");
    // A bare value reads as a list of one, so callers handle a single shape.
    EXPECT_EQ(*read_one_or_many<std::uint32_t>(one->root(), "AmountSet"), (std::vector<std::uint32_t>{7}));
}
