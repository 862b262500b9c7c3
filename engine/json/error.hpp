#pragma once
// Errors of the JSON layer: syntax errors of the parser and refusals of the typed readers.
// The message texts are fixed; a position (1-based line and column) is attached where one is known.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace engine::json {

class Value;

struct Error {
    std::string message;
    // 0 when the error has no position (for example the summary of an untagged set).
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    // Where the refused part lies inside the value that was read, as its keys and indices
    // ("kind.usable.ability", "inventory.drops[1].amount"); empty when the value itself was refused.
    // Kept apart from the message, whose texts the data rules fix.
    std::string path;

    bool has_position() const { return line != 0; }
    // The message, followed by " at line L column C" when a position is known.
    std::string to_string() const;

    // Readers' errors name the value they refused; `at` attaches that value's position.
    Error&& at(const Value& where) &&;
    Error& at(const Value& where) &;
    Error&& without_position() && {
        line = column = 0;
        return std::move(*this);
    }
    // The error as seen from the record or list that holds the refused value: the field's name or
    // the element's index goes in front of the path.
    Error&& in_field(std::string_view name) &&;
    Error&& in_element(std::size_t index) &&;

    friend bool operator==(const Error&, const Error&) = default;
};

using Result = std::expected<void, Error>;

// What a refused value was, in the words the messages use ("integer `5`", "map", "unit value", ...).
std::string describe_found(const Value& value);

// Message builders; each error is positioned at `where` when given.
Error invalid_type(const Value& found, std::string_view expected);
Error invalid_type(std::string_view found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error invalid_value(std::string_view found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view field);
Error duplicate_field(std::string_view field);
Error unknown_variant(std::string_view variant, const std::string_view* expected, std::size_t count);
Error custom(std::string_view message);
// "data did not match any variant of untagged enum NAME", without a position.
Error untagged_mismatch(std::string_view set_name);

// Text helpers shared with the reflection printer.
// Writes `text` as a double-quoted literal with quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view text);
// A float the way the messages show it: shortest round-trip digits, never an exponent, ".0" when whole.
void append_float_plain(std::string& out, double value);

} // namespace engine::json
