/*
 * Builds the debug text of an error from its kind alone, except for `ActionFailed`, where `{:?}`
 * adds the message quoted and with special characters escaped.
 */
#include "src/gameplay/abilities/ability_error.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::abilities::ability_error {

std::string AbilityError::debug_text() const {
    switch (kind) {
    case Kind::AbilityNotFound:
        return "AbilityNotFound";
    case Kind::InvalidTarget:
        return "InvalidTarget";
    case Kind::InsufficientResources:
        return "InsufficientResources";
    case Kind::ActionFailed:
        return fmt::format("ActionFailed({:?})", message);
    }
    // Reached only when `kind` holds a value outside its enumerators.
    return "AbilityNotFound";
}

} // namespace duskmere::gameplay::abilities::ability_error
