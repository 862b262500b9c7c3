/*
 * Reads one dice value from JSON: integers become fixed amounts directly, while strings go through
 * dice_parse and then a cap on the number of dice. `out` is assigned only on success, so a refused
 * value leaves it as it was.
 */
#include "engine/json/value.hpp"
#include "libs/dice/dice.hpp"

#include <fmt/format.h>

namespace norrick_dice {

namespace {

// A fixed amount counts as 0 dice, so it passes the cap whatever its size.
std::uint32_t dice_count(const Dice& dice) {
    if (const auto* r = std::get_if<Dice::Random>(&dice.kind)) return r->amount;
    if (const auto* b = std::get_if<Dice::Bonus>(&dice.kind)) return b->amount;
    return 0;
}

}  // namespace

engine::json::Result read_json(const engine::json::Value& value, Dice& out) {
    using engine::json::Type;
    switch (value.type()) {
        case Type::Int: out = dice_from_json_integer(value.as_int()); return {};
        case Type::UInt: out = dice_from_json_integer(value.as_uint()); return {};
        case Type::String: {
            auto parsed = dice_parse(value.as_string());
            if (!parsed) return std::unexpected(engine::json::custom(parsed.error().message()).at(value));
            // The cap is on dice, not on sides or bonus: 10000d6 loads, 10001d6 is refused.
            if (dice_count(*parsed) > MAX_DATA_DICE) {
                std::string message;
                engine::json::append_quoted(message, value.as_string());
                message += fmt::format(" asks for {} dice; a data file may ask for at most {}", dice_count(*parsed),
                                       MAX_DATA_DICE);
                return std::unexpected(engine::json::custom(message).at(value));
            }
            out = *parsed;
            return {};
        }
        default: return std::unexpected(engine::json::invalid_type(value, DICE_JSON_EXPECTED));
    }
}

}  // namespace norrick_dice
