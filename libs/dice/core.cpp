/*
 * Turns dice values and parse errors into text. Each stream operator writes exactly what the
 * matching text function returns, so both routes give the same wording.
 */
#include "libs/dice/core.hpp"

#include <ostream>

#include <fmt/core.h>

namespace norrick_dice {

std::string debug_text(const Dice& dice) {
    struct Visitor {
        std::string operator()(const Dice::Static& s) const { return fmt::format("Static({})", s.value); }
        std::string operator()(const Dice::Random& r) const {
            return fmt::format("Random {{ value: {}, amount: {} }}", r.value, r.amount);
        }
        std::string operator()(const Dice::Bonus& b) const {
            return fmt::format("Bonus {{ value: {}, amount: {}, bonus: {} }}", b.value, b.amount, b.bonus);
        }
    };
    // The visitor needs an overload for each alternative of Dice::Kind; adding an alternative
    // without one stops this line from compiling.
    return std::visit(Visitor{}, dice.kind);
}

std::ostream& operator<<(std::ostream& out, const Dice& dice) { return out << debug_text(dice); }

std::string DiceParseError::message() const {
    if (kind == Kind::EmptyInput) return "Empty input";
    return "Invalid dice format: " + diagnostic;
}

std::ostream& operator<<(std::ostream& out, const DiceParseError& error) { return out << error.message(); }

}  // namespace norrick_dice
