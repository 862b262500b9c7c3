#pragma once

// The dice library as the game uses it: the value and its parser, rolling, and the engine hooks
// (the JSON reader of data files and the run-time type description).

#include "engine/json/error.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/dice/core.hpp"
#include "libs/dice/roll.hpp"

namespace norrick_dice {

// A dice value in a data file: a JSON integer (a fixed amount) or a dice string. Found by the
// engine's JSON reader through argument-dependent lookup, ahead of the reflected reader.
engine::json::Result read_json(const engine::json::Value& value, Dice& out);

DUSKMERE_TYPE_PATH(Dice, "norrick_dice::Dice")
DUSKMERE_REFLECT_VARIANT(Dice, kind,
                         TUPLE(Static, value),
                         STRUCT(Random, value, amount),
                         STRUCT(Bonus, value, amount, bonus))

}  // namespace norrick_dice
