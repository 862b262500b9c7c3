/*
 * Runs short JSON texts through the parser and compares what comes back: a document whose root()
 * leads to typed values with line and column, or an error whose full text is matched word for
 * word. Most tests parse one text and keep the result in a local while they walk its values. The
 * last one hands several texts to parse_each, which gathers them in one document and reports
 * beside it which of them parsed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/json/batch.hpp"
#include "engine/json/read.hpp"

using namespace engine::json;

namespace {

// Folds both outcomes into one string so a table row needs a single comparison. No expected error
// text is "ok", so a text that parses when it should not shows up as a mismatch.
std::string syntax_error(std::string_view text) {
    auto doc = parse(text);
    if (doc)
        return "ok";
    return doc.error().to_string();
}

} // namespace

TEST(JsonParse, SyntaxErrorsCarryTheirTextAndPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nulL", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "invalid number at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {std::string("\"a\x01\""),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {std::string("\"\xff\""), "invalid unicode code point at line 1 column 3"},
        {"{\n  \"a\": [1,\n  2,,\n]}", "expected value at line 3 column 5"},
        {"[\n1\n] ]", "trailing characters at line 3 column 3"},
        {"[1,\n", "EOF while parsing a value at line 2 column 0"},
    };
    // EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(syntax_error(c.text), c.error) << "input: " << c.text;
}

TEST(JsonParse, NestingLimitIs127Levels) {
    std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse(ok).has_value());
    std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(syntax_error(deep), "recursion limit exceeded at line 1 column 128");
    // Each opening piece is five characters long, so the 128th brace stands at 127 * 5 + 1 = 636.
    // The objects are never closed, yet the depth error wins because it is raised at that brace,
    // before the end of the text is reached.
    std::string objects;
    for (int i = 0; i < 128; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(syntax_error(objects),
              "recursion limit exceeded at line 1 column " + std::to_string(127 * 5 + 1));
}

TEST(JsonParse, NumbersKeepTheirKind) {
    // The kind follows from how the number is spelled: plain digits give UInt, a minus sign gives
    // Int, and a fraction or exponent gives Float even when the value is whole, as in 2.0 and 1e2.
    // The long ones are 2^64 - 1, -2^63 and 2^64, the last being one past what UInt holds.
    auto doc = parse(
        "[0, 5, -5, 18446744073709551615, -9223372036854775808, 18446744073709551616, -0, 2.0, 1e2, 0.5]");
    ASSERT_TRUE(doc);
    auto items = doc->root().items();
    EXPECT_EQ(items[0].type(), Type::UInt);
    EXPECT_EQ(items[1].as_uint(), 5u);
    EXPECT_EQ(items[2].type(), Type::Int);
    EXPECT_EQ(items[2].as_int(), -5);
    EXPECT_EQ(items[3].as_uint(), 18446744073709551615ull);
    EXPECT_EQ(items[4].type(), Type::Int);
    EXPECT_EQ(items[4].as_int(), INT64_MIN);
    // Beyond 64 bits, and "-0", an integer token reads as a float.
    EXPECT_EQ(items[5].type(), Type::Float);
    EXPECT_EQ(items[6].type(), Type::Float);
    // -0.0 == 0.0 is true, so an equality check could not tell whether the sign survived.
    EXPECT_TRUE(std::signbit(items[6].as_float()));
    EXPECT_EQ(items[7].type(), Type::Float);
    EXPECT_EQ(items[8].type(), Type::Float);
    EXPECT_EQ(items[8].as_float(), 100.0);
    EXPECT_EQ(items[9].as_float(), 0.5);
}

TEST(JsonParse, ObjectsKeepEveryMemberInFileOrderWithPositions) {
    auto doc = parse("{\"b\": 1,\n \"a\": \"x\\n\\u00e9\\ud83d\\ude00\",\n \"b\": [true, null]}");
    ASSERT_TRUE(doc);
    auto members = doc->root().members();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[1].key, "a");
    EXPECT_EQ(members[2].key, "b");
    EXPECT_EQ(members[1].value.as_string(), "x\n\xc3\xa9\xf0\x9f\x98\x80");
    // With a repeated key find stops at the first member, so it gives 1 and not the list; the
    // later "b" is reached through members().
    EXPECT_EQ(doc->root().find("b")->as_uint(), 1u);
    const Value& list = members[2].value;
    EXPECT_EQ(list.line(), 3u);
    // The third line starts with a space, so the key's opening quote is column 2, the bracket
    // column 7 and null column 14.
    EXPECT_EQ(list.column(), 7u);
    EXPECT_EQ(list.items()[1].column(), 14u);
    EXPECT_EQ(members[2].key_line, 3u);
    EXPECT_EQ(members[2].key_column, 2u);
}

TEST(JsonParse, WhitespaceAroundTheValueIsAllowed) {
    auto doc = parse(" \t\r\n{} \n\t");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->root().is_object());
    // JSON whitespace is space, tab, carriage return and line feed; a vertical tab counts as
    // trailing text.
    EXPECT_EQ(syntax_error("{}\v"), "trailing characters at line 1 column 3");
}

TEST(JsonParse, ALeadingByteOrderMarkIsSkipped) {
    auto doc = parse("\xEF\xBB\xBF{\"name\": \"fire_bolt\"}");
    ASSERT_TRUE(doc) << doc.error().to_string();
    EXPECT_TRUE(doc->root().is_object());
    // Positions count from the first character after the mark, as an editor shows them.
    EXPECT_EQ(syntax_error("\xEF\xBB\xBF{]"), "key must be a string at line 1 column 2");
    // Only at the very start: anywhere else it is a stray character.
    EXPECT_NE(syntax_error(" \xEF\xBB\xBF{}"), "ok");
    // One mark is skipped, not a run of them.
    EXPECT_NE(syntax_error("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "ok");
}

TEST(JsonParse, ManyTextsShareOneDocumentAndFailOneByOne) {
    // A failure part-way through a nested value must leave nothing behind for the next text.
    const std::string deep(200, '[');
    // The first text breaks off with an object and a list still open, after an inner object was
    // finished; deep goes past the limit of 127 levels. Good texts follow bad ones, so leftovers
    // would show in their values.
    const std::string_view texts[] = {
        "{\"a\": [1, {\"b\": 2}", "  {\"a\": \"x\\u00e9\"}", "", "null", deep, "\n [true, -3]", "1 2"};
    auto batch = parse_each(texts);
    const Value& root = batch.document.root();
    ASSERT_EQ(root.size(), std::size(texts));
    // The flags are needed because a failed text leaves a null in its place: item 3, the valid
    // text null, looks the same as its failed neighbours.
    EXPECT_EQ(batch.parsed, (std::vector<bool>{false, true, false, true, false, true, false}));
    EXPECT_EQ(root.items()[1].find("a")->as_string(), "x\xc3\xa9");
    // Positions count from the start of each text.
    EXPECT_EQ(root.items()[1].line(), 1u);
    EXPECT_EQ(root.items()[1].column(), 3u);
    EXPECT_EQ(root.items()[5].line(), 2u);
    EXPECT_EQ(root.items()[5].items()[1].as_int(), -3);
    for (std::size_t i : {0u, 2u, 3u, 4u, 6u})
        EXPECT_TRUE(root.items()[i].is_null()) << i;
    // No texts still give a document, with an empty list as its root.
    EXPECT_EQ(parse_each({}).document.root().size(), 0u);
}
