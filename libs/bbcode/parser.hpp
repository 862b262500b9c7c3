#pragma once
// A lenient parser for BBCode-style bracket markup ("[b]bold[/b]", "[color=#f00]red[/color]").
// Apart from the input length and nesting depth limits it never fails: anything that is not a
// well-formed tag stays text.
#include <cstddef>
#include <cstdint>
#if __has_include(<expected>)
#include <expected>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace norrick_bbcode {

struct BbcodeConfig {
    // Most elements that may be open at once. The parse itself keeps its open elements on the heap,
    // but the resulting tree is copied and destroyed recursively: keep this to a few hundred.
    std::size_t max_depth = 32;
    // Longest accepted input, in bytes.
    std::size_t max_input_len = 524288;
    // An unrecognised tag name makes a `Custom` element; when false it is left as text.
    bool allow_unknown_tags = true;
    // An element still open at the end of the input is closed there.
    bool auto_close_tags = true;
};

// The tag of an element. Recognised tags forget the name they were written with; `Custom` keeps it.
struct BbcodeTag {
    struct Bold {
        bool operator==(const Bold&) const = default;
    };
    struct Italic {
        bool operator==(const Italic&) const = default;
    };
    struct Underline {
        bool operator==(const Underline&) const = default;
    };
    struct Strikethrough {
        bool operator==(const Strikethrough&) const = default;
    };
    struct Color {
        std::string value; // as written; empty without a parameter
        bool operator==(const Color&) const = default;
    };
    struct Size {
        std::uint32_t value = 12; // 12 when the parameter is missing or no valid number
        bool operator==(const Size&) const = default;
    };
    struct Url {
        std::optional<std::string> target;
        bool operator==(const Url&) const = default;
    };
    struct Image {
        bool operator==(const Image&) const = default;
    };
    struct Code {
        bool operator==(const Code&) const = default;
    };
    struct Quote {
        std::optional<std::string> source;
        bool operator==(const Quote&) const = default;
    };
    struct Custom {
        std::string name; // letter case kept
        std::optional<std::string> param;
        bool operator==(const Custom&) const = default;
    };

    std::variant<Bold, Italic, Underline, Strikethrough, Color, Size, Url, Image, Code, Quote, Custom> value;

    // 0 (`Bold`) to 10 (`Custom`), in declaration order.
    std::size_t kind() const { return value.index(); }
    template <class T> const T* get_if() const { return std::get_if<T>(&value); }
    bool operator==(const BbcodeTag&) const = default;
};

struct BbcodeNode {
    struct Text {
        std::string text; // exactly as written: no trimming, no escapes
        bool operator==(const Text&) const = default;
    };
    struct Element {
        BbcodeTag tag;
        std::vector<BbcodeNode> children;
        bool operator==(const Element&) const = default;
    };

    std::variant<Text, Element> value;

    const Text* text() const { return std::get_if<Text>(&value); }
    const Element* element() const { return std::get_if<Element>(&value); }
    bool operator==(const BbcodeNode&) const = default;
};

// The library's error vocabulary. Only `InputTooLong` and `ParseFailed` come out of a parse.
struct BbcodeError {
    struct InputTooLong {
        std::size_t max;
        bool operator==(const InputTooLong&) const = default;
    };
    struct UnclosedTag {
        std::string name;
        bool operator==(const UnclosedTag&) const = default;
    };
    struct MismatchedClosingTag {
        std::string expected, found;
        bool operator==(const MismatchedClosingTag&) const = default;
    };
    struct UnexpectedClosingTag {
        std::string name;
        bool operator==(const UnexpectedClosingTag&) const = default;
    };
    struct MaxDepthExceeded {
        std::size_t max;
        bool operator==(const MaxDepthExceeded&) const = default;
    };
    struct InvalidParameter {
        std::string name, message;
        bool operator==(const InvalidParameter&) const = default;
    };
    struct UnknownTag {
        std::string name;
        bool operator==(const UnknownTag&) const = default;
    };
    struct InvalidTagSyntax {
        bool operator==(const InvalidTagSyntax&) const = default;
    };
    struct ParseFailed {
        std::string message;
        bool operator==(const ParseFailed&) const = default;
    };

    std::variant<InputTooLong, UnclosedTag, MismatchedClosingTag, UnexpectedClosingTag, MaxDepthExceeded,
                 InvalidParameter, UnknownTag, InvalidTagSyntax, ParseFailed>
        value;

    std::size_t kind() const { return value.index(); }
    bool operator==(const BbcodeError&) const = default;
};

struct BbcodeParseError {
    BbcodeError error;
    std::size_t position = 0; // byte offset into the input
    bool operator==(const BbcodeParseError&) const = default;
};

// "input too long (max: 10 bytes)" and the like.
std::string to_string(const BbcodeError& error);
// "BBCode parse error at position {}: {}".
std::string to_string(const BbcodeParseError& error);

// The parser proper, kept free of std::expected so that the fuzzing build (clang 14, which cannot
// compile libstdc++'s <expected>) can reach it; everyone else calls bbcode_parse.
std::variant<std::vector<BbcodeNode>, BbcodeParseError> bbcode_parse_variant(std::string_view input,
                                                                             const BbcodeConfig& config);

#if defined(__cpp_lib_expected)
// Parses `input` into an ordered list of nodes. Runs in time linear in the input's length.
inline std::expected<std::vector<BbcodeNode>, BbcodeParseError> bbcode_parse(std::string_view input,
                                                                             const BbcodeConfig& config) {
    auto result = bbcode_parse_variant(input, config);
    if (auto* error = std::get_if<BbcodeParseError>(&result))
        return std::unexpected(std::move(*error));
    return std::move(std::get<std::vector<BbcodeNode>>(result));
}
#endif

} // namespace norrick_bbcode
