#pragma once
// Until creatures think for themselves: every creature holding the turn waits, so fights keep
// turning. The player chooses for itself.

#include "engine/ecs/ecs.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/manager.hpp"

namespace duskmere::gameplay::combat_mode::ai {

void ai_decision_system(manager::CombatManager manager,
                        engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<turn_order::Combatant>,
                                           engine::ecs::Without<actions::QueuedAction>,
                                           engine::ecs::Without<actions::ExecutingAction>,
                                           engine::ecs::Without<actors::tags::Player>>
                            deciders,
                        engine::ecs::Commands commands);

} // namespace duskmere::gameplay::combat_mode::ai
