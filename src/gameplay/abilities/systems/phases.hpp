#pragma once
// The middle of the cast road: a cast's begin phase when it starts, and its complete phase once it
// is ready and its caster's cast animation has played, after which the cast is over.

#include "engine/anim/anim.hpp"
#include "engine/app/schedule.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"

namespace duskmere::gameplay::abilities::systems::initiation {

// Runs the begin phase of every cast whose `CastingAbility` was inserted since the last run, a cast
// started over one still in flight included. A cast that could not be paid is skipped.
void execute_begin_phase_system(managers::PendingAbilityManager manager,
                                engine::ecs::Query<engine::ecs::Entity, const components::CastingAbility&,
                                                   engine::ecs::Changed<components::CastingAbility>>
                                    started,
                                engine::ecs::Res<assets::setup::AssetHandles> assets);

// Runs the complete phase of every cast waiting for resolution whose caster plays no animation
// override, then ends the cast whatever the phase's outcome.
void execute_complete_phase_system(
    managers::PendingAbilityManager manager, engine::ecs::Res<assets::setup::AssetHandles> assets,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<engine::anim::AnimationOverride>> animating);

// The two phase systems as one group, begin before complete; the combat plugin chains it.
engine::app::SystemConfigs execution_system_set();

} // namespace duskmere::gameplay::abilities::systems::initiation
