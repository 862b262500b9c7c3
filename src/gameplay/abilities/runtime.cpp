/*
 * Supplies the reflection definitions for the record of a cast in flight and the types it is built
 * from, which the header only declares. Enums are described by their values, structs by their
 * fields, and the cast state as a variant whose alternatives are plain units except the last two,
 * which carry a reason.
 */
#include "src/gameplay/abilities/runtime.hpp"

#include "engine/reflect/engine_types.hpp"

namespace duskmere::gameplay::abilities::runtime {

// These lists are written by hand beside the header's declarations, so a value, alternative or
// field that is added, renamed or removed there has to be changed here as well.
DUSKMERE_REFLECT_ENUM_DEFINE(TargetLockMode, LockedAtCast, RevalidateAtResolve, RecomputeAtResolve)
DUSKMERE_REFLECT_ENUM_DEFINE(SnapshotPolicy, SnapshotAtCast, SnapshotAtResolution, SnapshotPerPhase)
DUSKMERE_REFLECT_ENUM_DEFINE(ForcedActionKind, CompleteCast, ContinueChannel, ReleaseCharge)
DUSKMERE_REFLECT_ENUM_DEFINE(FailureReason, TargetInvalid, TargetOutOfRange, NoSpawnSpace, DestinationBlocked,
                             SourceDead, ConsumedResourceMissing)
DUSKMERE_REFLECT_ENUM_DEFINE(InterruptReason, Stunned, Silenced, Moved, Damaged, LostLineOfSight,
                             ManualCancel, SourceInvalid)
DUSKMERE_REFLECT_VARIANT_DEFINE(PendingAbilityState, value, UNIT(Charging), UNIT(Channeling),
                                UNIT(AwaitingResolution), UNIT(Resolving), UNIT(Completed),
                                TUPLE(Interrupted, reason), TUPLE(Failed, reason))
DUSKMERE_REFLECT_DEFINE(LockedTargeting, primary_target, selected_tile, selected_direction,
                        cached_affected_tiles, target_lock_mode)
DUSKMERE_REFLECT_DEFINE(AbilityProgress, turns_remaining, current_phase_index)
DUSKMERE_REFLECT_DEFINE(ForcedActionRequirement, actor, pending_ability, kind)
DUSKMERE_REFLECT_DEFINE(PendingAbility, instance_id, ability_id, caster, state, targeting, created_on_turn,
                        resolve_on_turn, interruption, revalidation, progress, snapshot_policy)

} // namespace duskmere::gameplay::abilities::runtime
