#include "engine/json/value.hpp"
#include "libs/dice/dice.hpp"

namespace norrick_dice {

engine::json::Result read_json(const engine::json::Value& value, Dice& out) {
    using engine::json::Type;
    switch (value.type()) {
        case Type::Int: out = dice_from_json_integer(value.as_int()); return {};
        case Type::UInt: out = dice_from_json_integer(value.as_uint()); return {};
        case Type::String: {
            auto parsed = dice_parse(value.as_string());
            if (!parsed) return std::unexpected(engine::json::custom(parsed.error().message()).at(value));
            out = *parsed;
            return {};
        }
        default: return std::unexpected(engine::json::invalid_type(value, DICE_JSON_EXPECTED));
    }
}

}  // namespace norrick_dice
