// The dice-string parser. PEGTL stays inside this file so the public header remains light.

#include <tao/pegtl.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "libs/dice/core.hpp"
#include "libs/dice/text.hpp"

namespace norrick_dice {
namespace {

namespace peg = tao::pegtl;

// Only these four characters separate tokens; other Unicode spaces are refused as text.
struct blank : peg::one<' ', '\t', '\n', '\r'> {};
// Zero blanks also match, so "2d6" and "2 d 6" parse alike.
struct gap : peg::star<blank> {};

// A type of its own, though it matches the same text as bonus_digits: actions are chosen by rule
// type, and the two numbers go to different fields.
struct count : peg::plus<peg::digit> {};
struct die_letter : peg::one<'d', 'D'> {};
// The sign must touch the digits: "- 6" is not a number.
struct signed_number : peg::seq<peg::opt<peg::one<'+', '-'>>, peg::plus<peg::digit>> {};
struct bonus_sign : peg::one<'+', '-'> {};
struct bonus_digits : peg::plus<peg::digit> {};

// For "2d-4-1" the first sign belongs to signed_number and the second to bonus_sign, giving -4
// sides and a bonus of -1.
struct bonus_form
    : peg::seq<count, gap, die_letter, gap, signed_number, gap, bonus_sign, gap, bonus_digits> {};
struct plain_form : peg::seq<count, gap, die_letter, gap, signed_number> {};
struct static_form : peg::seq<signed_number> {};

// The actions fill this as their rules match; a form without a bonus leaves the last two fields at
// their defaults.
struct Tokens {
    std::uint32_t count = 0;
    std::int32_t number = 0;
    bool bonus_negative = false;
    std::int32_t bonus_magnitude = 0;
};

// Accumulates decimal digits with overflow detection; the digit rules guarantee ASCII digits only.
template <typename Unsigned>
std::optional<Unsigned> accumulate_digits(std::string_view digits, Unsigned limit) {
    Unsigned result = 0;
    for (char c : digits) {
        const auto digit = static_cast<Unsigned>(c - '0');
        // Tests before multiplying so that nothing wraps. With limit 2147483647 and result
        // 214748364, a next digit 7 gives (limit - 7) / 10 = 214748364 and passes; an 8 gives
        // 214748363 and is refused.
        if (result > (limit - digit) / 10) return std::nullopt;
        result = static_cast<Unsigned>(result * 10 + digit);
    }
    return result;
}

template <typename Rule>
struct action : peg::nothing<Rule> {};

template <>
struct action<count> {
    template <typename ActionInput>
    static bool apply(const ActionInput& in, Tokens& tokens) {
        const auto value = accumulate_digits<std::uint64_t>(in.string_view(), std::numeric_limits<std::uint32_t>::max());
        // Returning false makes the rule itself fail, so a number out of range looks to the
        // grammar like text that does not match.
        if (!value) return false;
        tokens.count = static_cast<std::uint32_t>(*value);
        return true;
    }
};

template <>
struct action<signed_number> {
    template <typename ActionInput>
    static bool apply(const ActionInput& in, Tokens& tokens) {
        std::string_view text = in.string_view();
        bool negative = false;
        if (text.front() == '+' || text.front() == '-') {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        // The negative side reaches one further, so -2147483648 is representable.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
        const auto magnitude = accumulate_digits<std::uint64_t>(text, limit);
        if (!magnitude) return false;
        // Negates in unsigned arithmetic and keeps the low 32 bits: magnitude 2147483648 becomes
        // 0x80000000, which is the lowest int32.
        const auto bits = static_cast<std::uint32_t>(negative ? 0 - *magnitude : *magnitude);
        tokens.number = static_cast<std::int32_t>(bits);
        return true;
    }
};

template <>
struct action<bonus_sign> {
    template <typename ActionInput>
    static void apply(const ActionInput& in, Tokens& tokens) {
        tokens.bonus_negative = in.peek_char() == '-';
    }
};

template <>
struct action<bonus_digits> {
    template <typename ActionInput>
    static bool apply(const ActionInput& in, Tokens& tokens) {
        // The limit is the same for both signs, so negating the magnitude later cannot overflow; a
        // bonus of -2147483648 is refused.
        const auto magnitude = accumulate_digits<std::uint64_t>(in.string_view(), std::numeric_limits<std::int32_t>::max());
        if (!magnitude) return false;
        tokens.bonus_magnitude = static_cast<std::int32_t>(*magnitude);
        return true;
    }
};

// Tries one form at `text`; on a match returns the tokens and how much text it took.
template <typename Form>
std::optional<std::pair<Tokens, std::size_t>> match_form(std::string_view text) {
    peg::memory_input<peg::tracking_mode::lazy> in(text.data(), text.data() + text.size(), "dice");
    // Each form gets new tokens and a new input, so values stored by a failed attempt do not leak
    // into the next.
    Tokens tokens;
    if (!peg::parse<Form, action>(in, tokens)) return std::nullopt;
    return std::pair{tokens, static_cast<std::size_t>(in.current() - text.data())};
}

std::string_view skip_blanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return text.substr(i);
}

// `seen` is the text from the point of failure on: "2d6x" gives Error(Error { input: "x", code:
// Eof }).
DiceParseError invalid_format(std::string_view seen, std::string_view code) {
    std::string diagnostic = "Error(Error { input: ";
    append_debug_quoted(diagnostic, seen);
    diagnostic += ", code: ";
    diagnostic += code;
    diagnostic += " })";
    return DiceParseError{DiceParseError::Kind::InvalidFormat, std::move(diagnostic)};
}

}  // namespace

std::variant<Dice, DiceParseError> dice_parse_variant(std::string_view text) {
    // Judged by Unicode spaces, unlike skip_blanks: a lone no-break space counts as empty input,
    // but one before "2d6" is an invalid format.
    if (is_unicode_white_space_only(text)) return DiceParseError{DiceParseError::Kind::EmptyInput, {}};

    const std::string_view start = skip_blanks(text);
    Dice dice;
    std::size_t used = 0;
    // Forms are tried longest first; the first that matches is final, even if text is left after it.
    if (auto bonus = match_form<bonus_form>(start)) {
        const Tokens& t = bonus->first;
        const std::int32_t bonus_value = t.bonus_negative ? -t.bonus_magnitude : t.bonus_magnitude;
        dice = Dice::Bonus{t.number, t.count, bonus_value};
        used = bonus->second;
    } else if (auto plain = match_form<plain_form>(start)) {
        dice = Dice::Random{plain->first.number, plain->first.count};
        used = plain->second;
    } else if (auto fixed = match_form<static_form>(start)) {
        dice = Dice::Static{fixed->first.number};
        used = fixed->second;
    } else {
        return invalid_format(start, "Digit");
    }

    const std::string_view rest = skip_blanks(start.substr(used));
    // An out-of-range number can show up here as leftover text: "2d6+9999999999" fails as a bonus,
    // matches as 2d6, and leaves "+9999999999" to be reported with code Eof.
    if (!rest.empty()) return invalid_format(rest, "Eof");
    return dice;
}

}  // namespace norrick_dice
