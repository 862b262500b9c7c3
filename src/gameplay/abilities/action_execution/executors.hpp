#pragma once
// The five handlers an ability phase hands its actions to, bundled in one parameter.

#include "src/gameplay/abilities/action_execution/damage_heal.hpp"
#include "src/gameplay/abilities/action_execution/movement.hpp"
#include "src/gameplay/abilities/action_execution/spawning.hpp"
#include "src/gameplay/abilities/action_execution/status.hpp"
#include "src/gameplay/abilities/action_execution/utility.hpp"

namespace duskmere::gameplay::abilities::action_execution::executors {

struct ActionHandler {
    damage_heal::DamageHealHandler damage_heal;
    movement::MovementHandler movement;
    spawning::SpawningHandler spawning;
    status::StatusHandler status;
    utility::UtilityHandler utility;
};
ENGINE_SYSTEM_PARAM(ActionHandler, damage_heal, movement, spawning, status, utility)

} // namespace duskmere::gameplay::abilities::action_execution::executors
