#pragma once
// A cast in flight: the record kept from acceptance until the cast has run its phases, been
// interrupted or failed, with the targets frozen when it was accepted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/execution.hpp"

namespace duskmere::gameplay::abilities::runtime {

using engine::ecs::Entity;
using engine::math::IVec2;

// Whether the targets stay as locked, are checked again, or are recomputed when the cast resolves.
// Creation never picks `RecomputeAtResolve`.
enum class TargetLockMode : std::uint8_t { LockedAtCast, RevalidateAtResolve, RecomputeAtResolve };
DUSKMERE_REFLECT_DECLARE(TargetLockMode)

// When the cast's values are taken; every cast is `SnapshotAtCast` and nothing reads it yet.
enum class SnapshotPolicy : std::uint8_t { SnapshotAtCast, SnapshotAtResolution, SnapshotPerPhase };
DUSKMERE_REFLECT_DECLARE(SnapshotPolicy)

// Carried for tools; no system creates or reads it.
enum class ForcedActionKind : std::uint8_t { CompleteCast, ContinueChannel, ReleaseCharge };
DUSKMERE_REFLECT_DECLARE(ForcedActionKind)

enum class FailureReason : std::uint8_t {
    TargetInvalid,
    TargetOutOfRange,
    NoSpawnSpace,
    DestinationBlocked,
    SourceDead,
    ConsumedResourceMissing
};
DUSKMERE_REFLECT_DECLARE(FailureReason)

enum class InterruptReason : std::uint8_t {
    Stunned,
    Silenced,
    Moved,
    Damaged,
    LostLineOfSight,
    ManualCancel,
    SourceInvalid
};
DUSKMERE_REFLECT_DECLARE(InterruptReason)

// Where a cast stands. Its debug text is the variant name, with the reason in parentheses for the
// last two: Interrupted(Stunned), Failed(ConsumedResourceMissing).
struct PendingAbilityState {
    struct Charging {
        friend bool operator==(const Charging&, const Charging&) = default;
    };
    struct Channeling {
        friend bool operator==(const Channeling&, const Channeling&) = default;
    };
    struct AwaitingResolution {
        friend bool operator==(const AwaitingResolution&, const AwaitingResolution&) = default;
    };
    struct Resolving {
        friend bool operator==(const Resolving&, const Resolving&) = default;
    };
    struct Completed {
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Interrupted {
        InterruptReason reason;
        friend bool operator==(const Interrupted&, const Interrupted&) = default;
    };
    struct Failed {
        FailureReason reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Charging, Channeling, AwaitingResolution, Resolving, Completed, Interrupted, Failed> value;

    static PendingAbilityState charging() { return {Charging{}}; }
    static PendingAbilityState channeling() { return {Channeling{}}; }
    static PendingAbilityState awaiting_resolution() { return {AwaitingResolution{}}; }
    static PendingAbilityState completed() { return {Completed{}}; }
    static PendingAbilityState interrupted(InterruptReason reason) { return {Interrupted{reason}}; }
    static PendingAbilityState failed(FailureReason reason) { return {Failed{reason}}; }

    template <class V> bool is() const { return std::holds_alternative<V>(value); }
    friend bool operator==(const PendingAbilityState&, const PendingAbilityState&) = default;
};
DUSKMERE_REFLECT_DECLARE(PendingAbilityState)

struct LockedTargeting {
    std::optional<Entity> primary_target;
    std::optional<IVec2> selected_tile;
    // The aiming direction as a tile offset.
    std::optional<IVec2> selected_direction;
    // The tiles the effect covers, once computed; absent at creation.
    std::optional<std::vector<IVec2>> cached_affected_tiles;
    TargetLockMode target_lock_mode = TargetLockMode::LockedAtCast;
    friend bool operator==(const LockedTargeting&, const LockedTargeting&) = default;
};
DUSKMERE_REFLECT_DECLARE(LockedTargeting)

struct AbilityProgress {
    // Turns until a charging cast is ready; counted down at the caster's turn starts, never below 0.
    std::uint32_t turns_remaining = 0;
    std::size_t current_phase_index = 0;
    friend bool operator==(const AbilityProgress&, const AbilityProgress&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityProgress)

// Carried for tools; no system creates or reads it.
struct ForcedActionRequirement {
    Entity actor = Entity::PLACEHOLDER;
    std::string pending_ability;
    ForcedActionKind kind = ForcedActionKind::CompleteCast;
    friend bool operator==(const ForcedActionRequirement&, const ForcedActionRequirement&) = default;
};
DUSKMERE_REFLECT_DECLARE(ForcedActionRequirement)

struct PendingAbility {
    // "pending_{n}"; also its key in `PendingAbilities`.
    std::string instance_id;
    std::string ability_id;
    Entity caster = Entity::PLACEHOLDER;
    PendingAbilityState state;
    LockedTargeting targeting;
    std::uint32_t created_on_turn = 0;
    // Absent for channelled casts.
    std::optional<std::uint32_t> resolve_on_turn;
    execution::InterruptionRules interruption;
    execution::RevalidationRules revalidation;
    AbilityProgress progress;
    SnapshotPolicy snapshot_policy = SnapshotPolicy::SnapshotAtCast;
    friend bool operator==(const PendingAbility&, const PendingAbility&) = default;
};
DUSKMERE_REFLECT_DECLARE(PendingAbility)

} // namespace duskmere::gameplay::abilities::runtime
