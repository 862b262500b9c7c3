#pragma once
// The components one cast passes through on its caster: the request, then the verdict of
// validation (accepted with the definition found, or refused with a reason).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asset/handle.hpp"
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"

namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}

namespace duskmere::gameplay::abilities::cast_request {

using engine::ecs::Entity;
using engine::math::IVec2;

// What the caster aims at.
struct RequestedTargeting {
    std::optional<Entity> target_entity;
    std::optional<IVec2> target_tile;
    // An aiming direction as a grid offset.
    std::optional<IVec2> direction;
    friend bool operator==(const RequestedTargeting&, const RequestedTargeting&) = default;
};

struct AbilityCastRequest {
    std::string ability_id;
    RequestedTargeting targeting;
    // Every producer writes 0; nothing reads it.
    std::uint32_t priority = 0;
    friend bool operator==(const AbilityCastRequest&, const AbilityCastRequest&) = default;
};

// Debug texts in the usual derived form, e.g. RequestedTargeting { target_entity: None,
// target_tile: Some(IVec2(3, 4)), direction: None }.
std::string debug_text(const RequestedTargeting& targeting);
std::string debug_text(const AbilityCastRequest& request);

struct ValidatedCastRequest {
    std::string ability_id;
    engine::asset::Handle<ability_def::AbilityDef> definition;
};

// Why validation refused a cast.
enum class CastFailureReason : std::uint8_t {
    AbilityNotFound,
    InsufficientActionPoints,
    InsufficientMana,
    InsufficientStamina,
    InsufficientHealth,
    OnCooldown,
    InvalidTarget,
    OutOfRange,
    NoLineOfSight,
    PathBlocked,
    Silenced,
};

// The value's name, as the validation log writes it ("OutOfRange").
std::string_view name(CastFailureReason reason);
// The word floated over the caster ("out of range"); none for `AbilityNotFound`.
std::optional<std::string_view> word(CastFailureReason reason);

struct FailedCastRequest {
    std::string ability_id;
    CastFailureReason reason = CastFailureReason::AbilityNotFound;
};

} // namespace duskmere::gameplay::abilities::cast_request
