// libFuzzer target: no input may crash the dice parser, and what it accepts must roll sanely.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "libs/dice/core.hpp"
#include "libs/dice/roll.hpp"

namespace {

using norrick_dice::Dice;
using norrick_dice::DiceParseError;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Rolls stay between the lowest and highest face sums; checked only where the sums cannot wrap.
void check_rolls(const Dice& dice, std::uint64_t seed) {
    std::int64_t sides = 0, amount = 0, bonus = 0;
    if (const auto* r = std::get_if<Dice::Random>(&dice.kind)) sides = r->value, amount = r->amount;
    else if (const auto* b = std::get_if<Dice::Bonus>(&dice.kind)) sides = b->value, amount = b->amount, bonus = b->bonus;
    else return;
    if (amount > 64) return;  // big piles of dice are legal but slow; the bounds are what matter here
    const std::int64_t dice_count = amount == 0 ? 1 : amount;
    const std::int64_t unit = sides >= 0 ? 1 : -1;
    const std::int64_t lo = (sides < unit ? sides : unit) * dice_count + bonus;
    const std::int64_t hi = (sides < unit ? unit : sides) * dice_count + bonus;
    if (lo < INT32_MIN || hi > INT32_MAX) return;

    norrick_dice::RandomSource source(seed);
    for (int i = 0; i < 8; ++i) {
        const std::int32_t value = norrick_dice::roll(dice, source);
        require(value >= lo && value <= hi);
    }
}

std::string canonical(const Dice& dice) {
    if (const auto* s = std::get_if<Dice::Static>(&dice.kind)) return std::to_string(s->value);
    if (const auto* r = std::get_if<Dice::Random>(&dice.kind)) {
        return std::to_string(r->amount) + "d" + std::to_string(r->value);
    }
    const auto& b = std::get<Dice::Bonus>(dice.kind);
    const std::string sign = b.bonus < 0 ? "-" : "+";
    const std::int64_t magnitude = b.bonus < 0 ? -std::int64_t{b.bonus} : b.bonus;
    return std::to_string(b.amount) + "d" + std::to_string(b.value) + sign + std::to_string(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = norrick_dice::dice_parse_variant(text);

    if (const auto* dice = std::get_if<Dice>(&result)) {
        require(!norrick_dice::debug_text(*dice).empty());
        (void)norrick_dice::dice_average(*dice);
        check_rolls(*dice, size);
        // Writing an accepted value back in plain notation parses to the same value.
        auto again = norrick_dice::dice_parse_variant(canonical(*dice));
        require(std::holds_alternative<Dice>(again) && std::get<Dice>(again) == *dice);
        return 0;
    }

    const auto& error = std::get<DiceParseError>(result);
    const std::string message = error.message();
    if (error.kind == DiceParseError::Kind::EmptyInput) {
        require(message == "Empty input");
        return 0;
    }
    require(message.starts_with("Invalid dice format: Error(Error { input: \""));
    require(message.ends_with(", code: Digit })") || message.ends_with(", code: Eof })"));
    // The quoted input is escaped: no raw control characters reach a log line.
    for (const char c : message) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    return 0;
}
