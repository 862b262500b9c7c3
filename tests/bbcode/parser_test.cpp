/*
 * Checks the markup parser by rendering its trees as short strings and comparing them with
 * expected text. parse() runs the parser and hands the nodes to show(), which calls show_tag() for
 * each element and itself for the children; a failed parse comes back as a string starting with
 * "error: ", so trees and errors can share one kind of assertion. The limit tests call
 * bbcode_parse directly, because they need the error's position and kind or a way down the tree.
 * The tests share no state, and each builds its own configuration.
 */
#include "libs/bbcode/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace norrick_bbcode;

std::string show(const std::vector<BbcodeNode>& nodes);

// A missing value and an empty one must look different: [quote] shows as Quote, [quote=""] as
// Quote=.
std::string show_param(const std::optional<std::string>& param) {
    return param ? "=" + *param : "";
}

std::string show_tag(const BbcodeTag& tag) {
    // There is no catch-all overload, so an alternative added to the tag variant stops this from
    // compiling until it is given a name here.
    struct Name {
        std::string operator()(const BbcodeTag::Bold&) const { return "Bold"; }
        std::string operator()(const BbcodeTag::Italic&) const { return "Italic"; }
        std::string operator()(const BbcodeTag::Underline&) const { return "Underline"; }
        std::string operator()(const BbcodeTag::Strikethrough&) const { return "Strike"; }
        // The colour is a plain string, not an optional, so [color] without a value still prints
        // the equals sign: Color=.
        std::string operator()(const BbcodeTag::Color& t) const { return "Color=" + t.value; }
        std::string operator()(const BbcodeTag::Size& t) const { return "Size=" + std::to_string(t.value); }
        std::string operator()(const BbcodeTag::Url& t) const { return "Url" + show_param(t.target); }
        std::string operator()(const BbcodeTag::Image&) const { return "Image"; }
        std::string operator()(const BbcodeTag::Code&) const { return "Code"; }
        std::string operator()(const BbcodeTag::Quote& t) const { return "Quote" + show_param(t.source); }
        std::string operator()(const BbcodeTag::Custom& t) const {
            return "Custom:" + t.name + show_param(t.param);
        }
    };
    return std::visit(Name{}, tag.value);
}

// Text nodes in single quotes; elements as Tag{children}.
std::string show(const std::vector<BbcodeNode>& nodes) {
    std::string out;
    for (const auto& node : nodes) {
        if (!out.empty())
            out += ' ';
        // A node without text is taken to be an element and dereferenced unchecked.
        if (const auto* text = node.text())
            out += "'" + text->text + "'";
        else
            out += show_tag(node.element()->tag) + "{" + show(node.element()->children) + "}";
    }
    return out;
}

std::string parse(std::string_view input, BbcodeConfig config = {}) {
    auto result = bbcode_parse(input, config);
    if (!result)
        return "error: " + to_string(result.error());
    return show(*result);
}

struct Golden {
    std::string input;
    std::string expected;
};

TEST(BbcodeParse, GoldenTable) {
    // Each stray "[" shows up as a text node of its own, followed by the text up to the next "[".
    // In "[b]a[x[/b]" the "[x" has no "]", so it ends the bold there, and the later "[/b]" has
    // nothing left to close. In "[a=x[a=x" the value runs on past the second "[" looking for "]"
    // or a space, finds neither, and both tags fall back to text.
    const std::vector<Golden> cases = {
        {"", ""},
        {"hello", "'hello'"},
        {"a]b", "'a]b'"},
        {"a[b", "'a' '[' 'b'"},
        {"line\n  two ", "'line\n  two '"},
        {"[b]bold[/b] rest", "Bold{'bold'} ' rest'"},
        {"[b]x", "Bold{'x'}"},
        {"[b]", "Bold{}"},
        {"[]", "'[' ']'"},
        {"[ b]x", "'[' ' b]x'"},
        {"[b ]x[/b]", "'[' 'b ]x' '[' '/b]'"},
        {"[url=a/b?c=d]link[/url]", "Url=a/b?c=d{'link'}"},
        {"[url]x[/url]", "Url{'x'}"},
        {"[quote=\"A [b] c\"]q[/quote]", "Quote=A [b] c{'q'}"},
        {"[quote=\"\"]q", "Quote={'q'}"},
        {"[quote=\"open]q", "Quote=\"open{'q'}"},
        {"[url=a b]x", "'[' 'url=a b]x'"},
        {"[color=]x", "'[' 'color=]x'"},
        {"[color]x", "Color={'x'}"},
        {"[COLOR=#F00]x[/color]", "Color=#F00{'x'}"},
        {"[size=10]", "Size=10{}"},
        {"[size=+10]", "Size=10{}"},
        {"[size=0]", "Size=0{}"},
        {"[size=4294967295]", "Size=4294967295{}"},
        {"[size]", "Size=12{}"},
        {"[size=abc]", "Size=12{}"},
        {"[size=-1]", "Size=12{}"},
        {"[size=+]", "Size=12{}"},
        {"[size=4294967296]", "Size=12{}"},
        {"[b=anything]x[/b]", "Bold{'x'}"},
        {"[B]x[/b]", "Bold{'x'}"},
        {"[Url=u]x[/URL]", "Url=u{'x'}"},
        {"[url=a]x[/url=a]", "Url=a{'x'} '[' '/url=a]'"},
        {"[FooBar=1]x[/foobar]", "Custom:FooBar=1{'x'}"},
        {"[i][b]x[/i]", "Italic{Bold{'x'}}"},
        {"[b]x[/i]y", "Bold{'x'} '[' '/i]y'"},
        {"[b]a[x[/b]", "Bold{'a'} '[' 'x' '[' '/b]'"},
        {"[/b]", "'[' '/b]'"},
        {"[b]x[/bb]", "Bold{'x'} '[' '/bb]'"},
        {"[img]x[/img][code]y[/code][u]z[/u][s]w[/s]", "Image{'x'} Code{'y'} Underline{'z'} Strike{'w'}"},
        {"[fg=#fff]a[/fg][bg=#000]b", "Custom:fg=#fff{'a'} Custom:bg=#000{'b'}"},
        {"[a==b]x", "Custom:a==b{'x'}"},
        {"[a=x[a=x", "'[' 'a=x' '[' 'a=x'"},
        {"[b]x[/b", "Bold{'x'} '[' '/b'"},
    };
    // The message names the input because all rows fail at this same assertion.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.input), c.expected) << "input: " << c.input;
}

TEST(BbcodeParse, UnknownTagsMayBeRefused) {
    BbcodeConfig strict;
    strict.allow_unknown_tags = false;
    // Only the "[" is split off; the rest, "FooBar=1]x", stays one text node up to the next "[".
    EXPECT_EQ(parse("[FooBar=1]x[/foobar]", strict), "'[' 'FooBar=1]x' '[' '/foobar]'");
    // A refused tag ends the element around it, as any stray "[" does.
    EXPECT_EQ(parse("[b][foo]x[/b]", strict), "Bold{} '[' 'foo]x' '[' '/b]'");
}

TEST(BbcodeParse, WithoutAutoCloseAnElementRunningToTheEndIsText) {
    BbcodeConfig config;
    config.auto_close_tags = false;
    // The opened element is dropped as a whole and its source is read again as text, first the "["
    // and then the rest.
    EXPECT_EQ(parse("[b]x", config), "'[' 'b]x'");
    EXPECT_EQ(parse("[b]x[/b]", config), "Bold{'x'}");
    // The inner element fails; the outer one ends before it and the inner "[" becomes text.
    EXPECT_EQ(parse("[i]a[b]x", config), "Italic{'a'} '[' 'b]x'");
}

// Leaves the tags open, so every level costs exactly three bytes and opens inside the one before.
std::string nested_bold(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "[b]";
    return s;
}

TEST(BbcodeParse, LimitsOfDepthAndLength) {
    const auto deepest = bbcode_parse(nested_bold(32) + "x", {});
    ASSERT_TRUE(deepest.has_value());
    // node points into the tree owned by deepest, which therefore has to stay alive through the
    // walk.
    const BbcodeNode* node = &deepest->front();
    // front() is level 1, so 31 steps lead to the 32nd element, the last one allowed, whose only
    // child is the text.
    for (int level = 1; level < 32; ++level)
        node = &node->element()->children.front();
    EXPECT_EQ(show(node->element()->children), "'x'");

    const auto too_deep = bbcode_parse(nested_bold(33) + "x", {});
    ASSERT_FALSE(too_deep.has_value());
    // 33 tags of three bytes each: the position is the offset just after the tag that went too
    // deep.
    EXPECT_EQ(too_deep.error().position, 99u);
    EXPECT_EQ(too_deep.error().error.kind(), 8u);
    EXPECT_EQ(to_string(too_deep.error()),
              "BBCode parse error at position 99: parse failed: parser: TooLarge");

    // Exactly at the default limit, which is still accepted; the one extra byte below is what
    // fails, at position 0.
    const std::string longest(524288, 'a');
    ASSERT_TRUE(bbcode_parse(longest, {}).has_value());
    const auto too_long = bbcode_parse(longest + "a", {});
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), (BbcodeParseError{BbcodeError{BbcodeError::InputTooLong{524288}}, 0}));
    EXPECT_EQ(to_string(too_long.error()),
              "BBCode parse error at position 0: input too long (max: 524288 bytes)");

    BbcodeConfig flat;
    // With a limit of zero even a top-level tag is too deep. The position is 1 for "x" plus 3 for
    // "[b]", so 4.
    flat.max_depth = 0;
    EXPECT_EQ(parse("x[b]", flat), "error: BBCode parse error at position 4: parse failed: parser: TooLarge");
}

TEST(BbcodeParse, ErrorDisplayTexts) {
    // These errors are built by hand, as the parses above do not produce them: input nested too
    // deeply reports TooLarge there, not MaxDepthExceeded.
    const std::vector<std::pair<BbcodeError, std::string>> cases = {
        {{BbcodeError::UnclosedTag{"b"}}, "unclosed tag: [b]"},
        {{BbcodeError::MismatchedClosingTag{"b", "i"}}, "mismatched closing tag: expected [/b], found [/i]"},
        {{BbcodeError::UnexpectedClosingTag{"b"}}, "unexpected closing tag: [/b]"},
        {{BbcodeError::MaxDepthExceeded{32}}, "maximum nesting depth exceeded (max: 32)"},
        {{BbcodeError::InvalidParameter{"size", "not a number"}},
         "invalid parameter for tag [size]: not a number"},
        {{BbcodeError::UnknownTag{"x"}}, "unknown tag: [x]"},
        {{BbcodeError::InvalidTagSyntax{}}, "invalid tag syntax"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(to_string(error), text);
}

} // namespace
