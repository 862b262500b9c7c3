#pragma once
// Until creatures think for themselves: every turn holder waits, so fights keep turning.

#include "engine/ecs/ecs.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/manager.hpp"

namespace duskmere::gameplay::combat_mode::ai {

void ai_decision_system(manager::CombatManager manager,
                        engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<turn_order::Combatant>,
                                           engine::ecs::Without<actions::QueuedAction>,
                                           engine::ecs::Without<actions::ExecutingAction>>
                            deciders,
                        engine::ecs::Commands commands);

} // namespace duskmere::gameplay::combat_mode::ai
