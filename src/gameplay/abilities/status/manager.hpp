#pragma once
// Every change to an entity's statuses goes through StatusManager: apply (stack or insert), tick and
// decay at turn start, and the control markers that follow the list.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/action_execution/damage_heal.hpp"
#include "src/gameplay/abilities/common.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace duskmere::gameplay::abilities::status::manager {

using components::ActiveStatus;
using engine::ecs::Entity;

// The colour of a status name floated on application.
inline constexpr engine::render::Color STATUS_APPLIED_COLOR =
    engine::render::Color::srgb(0.18f, 0.133f, 0.184f);
// The colour of "Stunned!" and "rooted".
inline constexpr engine::render::Color CONTROL_FEEDBACK_COLOR =
    engine::render::Color::srgb(0.976f, 0.761f, 0.169f);

using StatusDefs = engine::asset::Assets<def::StatusEffectDef>;

// Changes only the first entry of the id, or appends a new one with 1 stack. Additions saturate.
void stack_or_insert_status(std::vector<ActiveStatus>& list, std::string_view id, std::uint32_t duration,
                            const def::StackingPolicy& policy);
// One turn of wear; entries whose definition is gone are kept unchanged.
void decay_statuses(std::vector<ActiveStatus>& list, const StatusDefs& defs);

// The control markers the manager keeps in step with each entity's statuses.
using ControlMarkers =
    engine::ecs::Query<Entity, engine::ecs::Has<components::Stunned>, engine::ecs::Has<components::Silenced>,
                       engine::ecs::Has<components::Rooted>>;
// A rooted or stunned entity may not move.
bool is_movement_prevented(const ControlMarkers& markers, Entity entity);

// The lists this system run has already written. Queued writes become visible only after the run, so
// later applies and ticks of the same run build on these instead of the stale component.
struct PendingStatuses {
    engine::ecs::Tick run = 0;
    std::unordered_map<Entity, std::vector<ActiveStatus>> lists;
};

struct StatusManager {
    engine::ecs::Commands commands;
    engine::ecs::Query<Entity, const components::StatusEffects&> statuses;
    ControlMarkers markers;
    engine::ecs::Res<StatusDefs> defs;
    engine::ecs::MessageWriter<combat_mode::damage_indicator::CombatFeedbackText> feedback;
    engine::ecs::Local<PendingStatuses> pending;

    void apply_status(Entity entity, std::string_view id, std::uint32_t duration);
    void tick_entity_statuses(Entity entity, action_execution::damage_heal::DamageHealHandler& handler);
    void sync_control_markers(Entity entity, const std::vector<ActiveStatus>& list);
    bool is_cast_prevented(Entity entity, common::AbilityCategory category) const;
    bool is_movement_prevented(Entity entity) const;
    void show_feedback(Entity entity, std::string text, engine::render::Color color);

  private:
    // The entity's list as this run last left it; null when it has none.
    const std::vector<ActiveStatus>* current_list(Entity entity);
    void store(Entity entity, std::vector<ActiveStatus> list);
};
ENGINE_SYSTEM_PARAM(StatusManager, commands, statuses, markers, defs, feedback, pending)

using TurnStartedReader = engine::ecs::MessageReader<combat_mode::manager::TurnStarted>;

// Runs the ticks and decay of each combatant whose turn starts.
void tick_status_effects_system(TurnStartedReader turns, StatusManager statuses,
                                action_execution::damage_heal::DamageHealHandler handler);
// A combatant stunned at its turn start loses the turn.
void skip_stunned_turn_system(
    TurnStartedReader turns,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>,
                       engine::ecs::With<components::Stunned>>
        stunned,
    engine::ecs::Commands commands,
    engine::ecs::MessageWriter<combat_mode::damage_indicator::CombatFeedbackText> feedback);

} // namespace duskmere::gameplay::abilities::status::manager
