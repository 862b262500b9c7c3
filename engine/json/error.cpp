/*
 * Builds the JSON layer's error messages and the text pieces they are made of. The builders
 * compose a message, and those that take a Value describe it with describe_found and attach its
 * position through Error::at. As an error travels outwards through nested readers, in_field and
 * in_element each put one step in front of its path, so the innermost step has to be added first.
 * Path and message stay separate: to_string prints the message and position but not the path.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/json/value.hpp"

namespace engine::json {

std::string Error::to_string() const {
    if (!has_position())
        return message;
    std::string out = message;
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

// The first known position wins, so an outer reader calling this again cannot replace the more
// exact inner one.
Error& Error::at(const Value& where) & {
    if (!has_position()) {
        line = where.line();
        column = where.column();
    }
    return *this;
}

Error&& Error::at(const Value& where) && {
    // `*this` is an lvalue here, so this calls the & overload and does not recurse.
    return std::move(at(where));
}

Error&& Error::in_field(std::string_view name) && {
    std::string outer(name);
    // A dot separates two names but not a name and an index: "amount" becomes "[1].amount" through
    // in_element(1), then "drops[1].amount" through in_field("drops").
    if (!path.empty() && path.front() != '[')
        outer.push_back('.');
    path.insert(0, outer);
    return std::move(*this);
}

Error&& Error::in_element(std::size_t index) && {
    std::string outer = "[" + std::to_string(index) + "]";
    if (!path.empty() && path.front() != '[')
        outer.push_back('.');
    path.insert(0, outer);
    return std::move(*this);
}

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    // Unsigned matters: as a signed char, bytes from 0x80 up would be negative and fall under the
    // control character test, which would break up UTF-8 text. They are copied unchanged instead.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void append_float_plain(std::string& out, double value) {
    // NaN and infinities have no digits or exponent to take apart, so they must leave before the
    // parsing below.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest round-trip digits, then laid out without an exponent.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    // Splits the text into bare digits and a power of ten: 1234.5 prints as "1.2345e+03", giving
    // digits "12345" and exponent 3, hence point 4.
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    if (negative)
        out.push_back('-');
    // Value = 0.d1d2d3... * 10^(exponent + 1)
    int point = exponent + 1;
    // The value is below 1, so zeros fill the gap after the point: 0.05 has digits "5" and point
    // -1, which gives "0." + "0" + "5".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // Whole number: 1500 has digits "15" and point 4, so two zeros are added, then ".0". Zero
        // itself also lands here, as "0.0".
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: "12345" with point 4 becomes "1234.5".
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    }
}

namespace {

// Very large and very small numbers in the messages keep their digits and an exponent
// ("1e308", "-2.5e-9"): written out, 1e308 alone would be 309 digits long.
void append_float_short(std::string& out, double value) {
    const double magnitude = std::fabs(value);
    // Zero needs its own test, since it lies below the 1e-5 limit and would otherwise print as
    // "0e0".
    if (!std::isfinite(value) || magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
        append_float_plain(out, value);
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    // Copies the sign, digits and the "e"; the exponent is then tidied, because to_chars writes a
    // plus sign and at least two digits. "2.5e-09" becomes "2.5e-9" and "1e+308" becomes "1e308".
    out.append(sci.substr(0, e + 1));
    std::string_view exponent = sci.substr(e + 1);
    if (exponent.front() == '+')
        exponent.remove_prefix(1);
    else if (exponent.front() == '-') {
        out.push_back('-');
        exponent.remove_prefix(1);
    }
    // Stops at one digit so that the exponent never ends up empty.
    while (exponent.size() > 1 && exponent.front() == '0')
        exponent.remove_prefix(1);
    out.append(exponent);
}

} // namespace

std::string describe_found(const Value& value) {
    std::string out;
    switch (value.type()) {
    case Type::Null:
        return "unit value";
    case Type::Bool:
        return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Int:
        return "integer `" + std::to_string(value.as_int()) + "`";
    case Type::UInt:
        return "integer `" + std::to_string(value.as_uint()) + "`";
    case Type::Float:
        out = "floating point `";
        append_float_short(out, value.as_float());
        out += "`";
        return out;
    case Type::String:
        out = "string ";
        append_quoted(out, value.as_string());
        return out;
    case Type::Array:
        return "sequence";
    case Type::Object:
        return "map";
    }
    // Reached only if the type matches none of the cases; the description is then empty.
    return out;
}

Error invalid_type(std::string_view found, std::string_view expected) {
    Error e;
    e.message.reserve(32 + found.size() + expected.size());
    e.message += "invalid type: ";
    e.message += found;
    e.message += ", expected ";
    e.message += expected;
    return e;
}

Error invalid_type(const Value& found, std::string_view expected) {
    // The text overload builds the message without a position; at() then adds the one of the
    // refused value.
    return invalid_type(describe_found(found), expected).at(found);
}

Error invalid_value(std::string_view found, std::string_view expected) {
    Error e;
    e.message += "invalid value: ";
    e.message += found;
    e.message += ", expected ";
    e.message += expected;
    return e;
}

Error invalid_value(const Value& found, std::string_view expected) {
    return invalid_value(describe_found(found), expected).at(found);
}

Error invalid_length(std::size_t length, std::string_view expected) {
    Error e;
    e.message += "invalid length ";
    e.message += std::to_string(length);
    e.message += ", expected ";
    e.message += expected;
    return e;
}

Error missing_field(std::string_view field) {
    Error e;
    e.message += "missing field `";
    e.message += field;
    e.message += "`";
    return e;
}

Error duplicate_field(std::string_view field) {
    Error e;
    e.message += "duplicate field `";
    e.message += field;
    e.message += "`";
    return e;
}

// The wording follows the count: "expected `a`", "expected `a` or `b`", or "expected one of `a`,
// `b`, `c`". `expected` must hold `count` entries and is not read when that is 0.
Error unknown_variant(std::string_view variant, const std::string_view* expected, std::size_t count) {
    Error e;
    e.message += "unknown variant `";
    e.message += variant;
    e.message += "`, ";
    if (count == 0) {
        e.message += "there are no variants";
        return e;
    }
    e.message += "expected ";
    if (count == 1) {
        e.message += "`";
        e.message += expected[0];
        e.message += "`";
    } else if (count == 2) {
        e.message += "`";
        e.message += expected[0];
        e.message += "` or `";
        e.message += expected[1];
        e.message += "`";
    } else {
        e.message += "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                e.message += ", ";
            e.message += "`";
            e.message += expected[i];
            e.message += "`";
        }
    }
    return e;
}

Error custom(std::string_view message) {
    return Error{std::string(message), 0, 0, {}};
}

Error untagged_mismatch(std::string_view set_name) {
    return custom(std::string("data did not match any variant of untagged enum ") + std::string(set_name));
}

} // namespace engine::json
