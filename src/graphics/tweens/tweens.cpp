#include "src/graphics/tweens/tweens.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace duskmere::graphics::tweens {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `s` (sign already taken off) is digits with an optional fraction and exponent.
bool is_decimal(std::string_view s) {
    std::size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == s.size();
}

} // namespace

float parse_number_text(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    const bool word = equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
                      equals_ignoring_case(body, "nan");
    if (!word && !is_decimal(body))
        return 0.0f;
    // The syntax is checked above, so strtof reads the whole text; it rounds correctly and gives
    // infinity or zero out of range.
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

std::string format_whole_number(float value) {
    return fmt::format("{:.0f}", value);
}

} // namespace duskmere::graphics::tweens
