#pragma once
// The entrance of the cast pipeline, run as one chain in combat: validation of cast requests,
// creation of the cast in flight, payment with the cooldown, and the caster's cast animation. A
// request accepted in a frame is a paid, animated cast in flight by the end of that frame.

#include "engine/anim/anim.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/gameplay/abilities/managers.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::gameplay::abilities::systems::initiation {

using engine::ecs::Changed;
using engine::ecs::Entity;
using engine::ecs::Has;
using engine::ecs::Query;
using engine::ecs::Res;
using norrick_gridcore::tracking::GridTracker;

using CastRequests = Query<Entity, const cast_request::AbilityCastRequest&>;
using ControlMarkers = Query<Entity, Has<status::components::Stunned>, Has<status::components::Silenced>>;
using NewCasts = Query<Entity, const components::CastingAbility&, Changed<components::CastingAbility>>;

// Accepts (ValidatedCastRequest) or refuses (FailedCastRequest, the request removed) the request of
// the combatant whose turn it is; other requests wait untouched.
void validate_ability_usage_system(CastRequests requests, managers::AbilityManager abilities,
                                   Res<combat_mode::transition::CombatState> combat, Res<GridTracker> grid,
                                   ControlMarkers markers);

// Turns every accepted request into a cast in flight and takes the request components away.
void create_pending_ability_system(
    Query<Entity, const cast_request::AbilityCastRequest&, const cast_request::ValidatedCastRequest&>
        accepted,
    managers::AbilityManager abilities, Res<combat_mode::transition::CombatState> combat);

// Pays for every cast whose `CastingAbility` was inserted since the last run (a cast started over one
// still in flight included) and starts its cooldown. A cast that can no longer pay is failed.
void apply_ability_costs_system(NewCasts casts, managers::AbilityManager abilities);

// Turns each new caster toward its target and starts its cast animation, which holds back the
// cast's complete phase until it has played. Failed casts are left alone.
void start_caster_animation_system(engine::ecs::Commands commands, NewCasts casts,
                                   Res<components::PendingAbilities> pending,
                                   Res<assets::setup::AssetHandles> assets,
                                   Res<managers::AbilityDefs> ability_assets,
                                   Res<engine::asset::Assets<engine::anim::AnimationSet>> animation_sets,
                                   Query<const engine::anim::AnimationSetHandle&> set_handles,
                                   Res<GridTracker> grid,
                                   Query<engine::ecs::Mut<engine::anim::Facing>> facings);

// The number the cast animation's override carries.
inline constexpr engine::anim::AnimationData CAST_ANIMATION_DATA = 333333;

} // namespace duskmere::gameplay::abilities::systems::initiation
