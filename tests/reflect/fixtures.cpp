/*
 * Supplies the bodies and generated code that the fixture header only declares: the JSON reader
 * for dice, the debug text for a colour and the reflection of two movement types. The dice reader
 * handles integers first and then walks a string from front to back with a small integer parser. A
 * string that leaves the walk early ends at one shared error.
 */
#include "tests/reflect/fixtures.hpp"

#include <charconv>
#include <cstdio>

namespace fixture::dice {

namespace {
// Drops the characters it used from the front of s, so repeated calls walk along a string. When it
// fails, including on overflow of 64 bits, s and out keep their values.
bool parse_int(std::string_view& s, std::int64_t& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || p == s.data())
        return false;
    s.remove_prefix(static_cast<std::size_t>(p - s.data()));
    return true;
}
} // namespace

// Writes out only on the paths that succeed, so a refused value leaves it as it was.
engine::json::Result read_json(const engine::json::Value& value, Dice& out) {
    using engine::json::Type;
    if (value.type() == Type::UInt || value.type() == Type::Int) {
        std::uint64_t bits =
            value.type() == Type::UInt ? value.as_uint() : static_cast<std::uint64_t>(value.as_int());
        out.kind = Dice::Static{static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))};
        return {};
    }
    if (!value.is_string())
        return std::unexpected(
            engine::json::invalid_type(value, "an integer or a dice string (e.g., '2d6', '2d6+5')"));
    std::string_view s = value.as_string();
    std::int64_t count = 0, sides = 0, bonus = 0;
    // The error message needs the whole string, so only this second view is shortened.
    std::string_view rest = s;
    if (parse_int(rest, count)) {
        if (rest.empty()) {
            out.kind = Dice::Static{static_cast<std::int32_t>(count)};
            return {};
        }
        if (rest[0] == 'd') {
            rest.remove_prefix(1);
            if (parse_int(rest, sides)) {
                if (rest.empty()) {
                    // The sides come first in the record: "2d6" has count 2 and sides 6 and gives
                    // value 6, amount 2.
                    out.kind =
                        Dice::Random{static_cast<std::int32_t>(sides), static_cast<std::uint32_t>(count)};
                    return {};
                }
                // std::from_chars takes a minus but no plus, so the plus has to go first; "2d6-1"
                // keeps its sign and gives a bonus of -1.
                if (rest[0] == '+')
                    rest.remove_prefix(1);
                if (parse_int(rest, bonus) && rest.empty()) {
                    out.kind =
                        Dice::Bonus{static_cast<std::int32_t>(sides), static_cast<std::uint32_t>(count),
                                    static_cast<std::int32_t>(bonus)};
                    return {};
                }
            }
        }
    }
    // Reached, for instance, by "d6", which has no count, and by "2d6+5x", which has text left
    // over.
    return std::unexpected(engine::json::custom("Invalid dice format: " + std::string(s)).at(value));
}

} // namespace fixture::dice

namespace fixture::abilities::actions {

bool write_debug(engine::reflect::Formatter& f, const Rgb& colour) {
    // Holds '#', six hex digits and the terminator; each 8-bit channel fills exactly two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return f.write(text);
}

DUSKMERE_REFLECT_ENUM_DEFINE(CasterMoveMode, TowardTarget, AlongAbilityLine, ToSelectedTile, DashPattern)
DUSKMERE_REFLECT_DEFINE(MoveCasterAction, mode, max_distance, stop_on_collision)

} // namespace fixture::abilities::actions
