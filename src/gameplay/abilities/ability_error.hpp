#pragma once
// Why an operation on a cast in flight did not go through.

#include <cstdint>
#include <string>

namespace duskmere::gameplay::abilities::ability_error {

struct AbilityError {
    enum class Kind : std::uint8_t { AbilityNotFound, InvalidTarget, InsufficientResources, ActionFailed };
    Kind kind = Kind::AbilityNotFound;
    // The handler's message; only `ActionFailed` carries one.
    std::string message;

    static AbilityError not_found() { return {Kind::AbilityNotFound, {}}; }
    static AbilityError action_failed(std::string message) {
        return {Kind::ActionFailed, std::move(message)};
    }

    // The variant name, and for `ActionFailed` the quoted message after it:
    // ActionFailed("No target for TowardTarget movement").
    std::string debug_text() const;
    friend bool operator==(const AbilityError&, const AbilityError&) = default;
};

} // namespace duskmere::gameplay::abilities::ability_error
