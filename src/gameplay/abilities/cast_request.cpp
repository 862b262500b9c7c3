/*
 * Turns cast requests and the reasons for refusing them into text. One table serves both the log
 * name and the floating word of a reason, and the debug text of a request contains that of its
 * targeting.
 */
#include "src/gameplay/abilities/cast_request.hpp"

#include <array>

#include <fmt/format.h>

#include "engine/json/error.hpp"

namespace duskmere::gameplay::abilities::cast_request {

namespace {

struct ReasonText {
    std::string_view name;
    std::string_view word;
};
// Looked up by the enumerator's value, so the rows must stay in the order of CastFailureReason:
// OutOfRange is 7 and finds the eighth row. A reason added to the enumeration without a row here
// makes at() throw.
constexpr std::array<ReasonText, 11> REASONS{{
    {"AbilityNotFound", ""},
    {"InsufficientActionPoints", "too tired"},
    {"InsufficientMana", "exhausted"},
    {"InsufficientStamina", "winded"},
    {"InsufficientHealth", "too weak"},
    {"OnCooldown", "on cooldown"},
    {"InvalidTarget", "invalid target"},
    {"OutOfRange", "out of range"},
    {"NoLineOfSight", "no sight"},
    {"PathBlocked", "blocked"},
    {"Silenced", "silenced"},
}};

// Serves for directions as well as tiles, since both are optional grid vectors.
std::string tile_text(const std::optional<IVec2>& tile) {
    return tile ? fmt::format("Some(IVec2({}, {}))", tile->x, tile->y) : "None";
}

} // namespace

std::string_view name(CastFailureReason reason) {
    return REASONS.at(static_cast<std::size_t>(reason)).name;
}

// AbilityNotFound is answered before the table is consulted, so callers must handle a missing
// word.
std::optional<std::string_view> word(CastFailureReason reason) {
    if (reason == CastFailureReason::AbilityNotFound)
        return std::nullopt;
    return REASONS.at(static_cast<std::size_t>(reason)).word;
}

std::string debug_text(const RequestedTargeting& t) {
    std::string entity = t.target_entity ? fmt::format("Some({})", t.target_entity->to_string()) : "None";
    // Doubled braces are how fmt writes a literal brace.
    return fmt::format("RequestedTargeting {{ target_entity: {}, target_tile: {}, direction: {} }}", entity,
                       tile_text(t.target_tile), tile_text(t.direction));
}

std::string debug_text(const AbilityCastRequest& request) {
    std::string id;
    engine::json::append_quoted(id, request.ability_id);
    return fmt::format("AbilityCastRequest {{ ability_id: {}, targeting: {}, priority: {} }}", id,
                       debug_text(request.targeting), request.priority);
}

} // namespace duskmere::gameplay::abilities::cast_request
