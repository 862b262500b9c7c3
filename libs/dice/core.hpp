#pragma once

// Dice amounts of the game data: a fixed number, or tabletop notation such as "2d6" or "2d6+5".
// The engine-free core of the library; game code includes "libs/dice/dice.hpp".

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#if __has_include(<expected>)
#include <expected>
#endif

namespace norrick_dice {

struct Dice {
    // The alternatives carry no member initialisers: with them, g++ judges them not
    // default-constructible while Dice is still incomplete. Value-initialisation ({}) zeroes them.

    // A fixed amount.
    struct Static {
        std::int32_t value;
        friend constexpr bool operator==(const Static&, const Static&) = default;
    };
    // The sum of `amount` dice of `value` sides each.
    struct Random {
        std::int32_t value;
        std::uint32_t amount;
        friend constexpr bool operator==(const Random&, const Random&) = default;
    };
    // The same sum plus `bonus`.
    struct Bonus {
        std::int32_t value;
        std::uint32_t amount;
        std::int32_t bonus;
        friend constexpr bool operator==(const Bonus&, const Bonus&) = default;
    };

    // Alternatives in this order: their index is the variant index seen by reflection.
    using Kind = std::variant<Static, Random, Bonus>;
    Kind kind;

    constexpr Dice() : kind(Static{}) {}
    constexpr Dice(Static s) : kind(s) {}
    constexpr Dice(Random r) : kind(r) {}
    constexpr Dice(Bonus b) : kind(b) {}

    constexpr std::size_t index() const { return kind.index(); }

    friend constexpr bool operator==(const Dice&, const Dice&) = default;
};

// Debug text, e.g. `Static(5)`, `Random { value: 6, amount: 2 }`, `Bonus { value: 6, amount: 2, bonus: 5 }`.
std::string debug_text(const Dice& dice);
std::ostream& operator<<(std::ostream& out, const Dice& dice);

struct DiceParseError {
    enum class Kind : std::uint8_t { EmptyInput, InvalidFormat };
    Kind kind = Kind::EmptyInput;
    // The parser's diagnostic; empty for EmptyInput.
    std::string diagnostic;

    // "Empty input", or "Invalid dice format: " followed by the diagnostic.
    std::string message() const;

    friend bool operator==(const DiceParseError&, const DiceParseError&) = default;
};
std::ostream& operator<<(std::ostream& out, const DiceParseError& error);

// The parser proper. It is kept free of std::expected so that the fuzzing build (clang 14, which
// cannot compile libstdc++'s <expected>) can reach it; everyone else calls dice_parse.
std::variant<Dice, DiceParseError> dice_parse_variant(std::string_view text);

#if defined(__cpp_lib_expected)
inline std::expected<Dice, DiceParseError> dice_parse(std::string_view text) {
    auto result = dice_parse_variant(text);
    if (auto* dice = std::get_if<Dice>(&result)) return *dice;
    return std::unexpected(std::get<DiceParseError>(std::move(result)));
}
#endif

// JSON integers become fixed amounts reduced to their low 32 bits (two's complement); data never
// fails to load over the width of a number.
constexpr Dice dice_from_json_integer(std::int64_t value) {
    return Dice::Static{static_cast<std::int32_t>(static_cast<std::uint32_t>(value))};
}
constexpr Dice dice_from_json_integer(std::uint64_t value) {
    return Dice::Static{static_cast<std::int32_t>(static_cast<std::uint32_t>(value))};
}

// The most dice one amount read from a data file may roll. Rolling is one draw per die, so a
// count such as 4294967295 from a typo or a hostile file would stall the game for seconds per roll;
// the dice library itself still takes any count from code.
inline constexpr std::uint32_t MAX_DATA_DICE = 10'000;

// What the JSON reader names as expected when a dice value is neither an integer nor a string.
inline constexpr std::string_view DICE_JSON_EXPECTED = "an integer or a dice string (e.g., '2d6', '2d6+5')";

}  // namespace norrick_dice
