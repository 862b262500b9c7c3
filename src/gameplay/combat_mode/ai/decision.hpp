#pragma once
// The AI's turn: when the combatant whose turn it is has nothing queued or running, it decides one
// action (an ability worth casting, else its AIType's behaviour) and queues it.
#include "engine/ecs/commands.hpp"
#include "engine/ecs/system.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/ai/movement.hpp"
#include "src/gameplay/combat_mode/ai/targeting.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::gameplay::combat_mode::ai {

// One decision: the chooser's pick, or the fallback of `type` when no ability is worth it. A rooted
// or stunned decider (by the services' statuses) plans no move.
actions::QueuedAction decide_action(AIType type, AiDecisionContext& ctx,
                                    const targeting::ChooserServices& services);

using DeciderQuery = engine::ecs::Query<
    Entity, const AIType&, const spawning::template_file::BasicAiType&,
    const entity_stats::combat_stats::GridSpeed&, const entity_stats::combat_stats::ActionPointState&,
    const abilities::components::AbilityInventory*, const entity_stats::combat_stats::ManaStat*,
    const abilities::components::AbilityCooldowns*, const entity_stats::combat_stats::HealthStat*,
    engine::ecs::With<turn_order::Combatant>,
    engine::ecs::Without<actors::tags::Player>, engine::ecs::Without<actions::QueuedAction>,
    engine::ecs::Without<actions::ExecutingAction>>;

void ai_decision_system(engine::ecs::Res<transition::CombatState> combat, DeciderQuery deciders,
                        CombatantQuery combatants, gameplay::movement::path_manager::PathManager paths,
                        abilities::action_execution::modifier_manager::ModifierManager modifiers,
                        engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                        engine::ecs::Res<assets::setup::AssetHandles> handles,
                        engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> defs,
                        abilities::targeting_managers::TargetingManager targeting, CasterSummonsQuery summons,
                        SummonLimitQuery limits, abilities::status::manager::StatusManager statuses,
                        engine::ecs::Commands commands);

// Logs each new decision of an AI combatant.
void debug_ai_decisions(engine::ecs::Query<Entity, const AIType&, const actions::QueuedAction&,
                                           engine::ecs::Changed<actions::QueuedAction>>
                            decided);

} // namespace duskmere::gameplay::combat_mode::ai
