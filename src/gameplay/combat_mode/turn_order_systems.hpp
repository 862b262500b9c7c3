#pragma once
// Keeping the turn order of a fight: filling the queue, enrolling latecomers, dropping the dead,
// advancing once a turn is spent, and the turn-start refresh of action points and mana.

#include "engine/app/time.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/movement/processing.hpp"

namespace duskmere::gameplay::combat_mode::turn_order {

// The shortest time from one turn start to the next, so that turns stay readable.
inline constexpr float TURN_PACING_SECS = 0.55f;

struct TurnPacing {
    // Starts finished: the first turn of the first fight starts at once.
    engine::app::Timer timer = [] {
        auto t = engine::app::Timer::from_seconds(TURN_PACING_SECS, engine::app::TimerMode::Once);
        t.tick(t.duration());
        return t;
    }();
};

using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::ManaStat;
using TurnStartedReader = engine::ecs::MessageReader<manager::TurnStarted>;

void build_turn_queue(
    manager::CombatManager manager,
    engine::ecs::Query<engine::ecs::Entity, const TurnOrder&, engine::ecs::With<Combatant>> ordered);
void enroll_new_combatants(manager::CombatManager manager,
                           engine::ecs::Query<engine::ecs::Entity, engine::ecs::Added<Combatant>> joined);
void remove_dead_from_turn_order(manager::CombatManager manager,
                                 engine::ecs::RemovedComponents<Combatant> removed);
void advance_turn(
    manager::CombatManager manager, engine::ecs::Res<engine::app::Time> time,
    engine::ecs::ResMut<TurnPacing> pacing,
    engine::ecs::Query<const ActionPointState&, engine::ecs::With<Combatant>> points,
    engine::ecs::Query<engine::ecs::Entity,
                       engine::ecs::Or<engine::ecs::With<gameplay::movement::processing::MovementPath>,
                                       engine::ecs::With<gameplay::movement::processing::MovementTarget>,
                                       engine::ecs::With<gameplay::movement::processing::IsMoving>>>
        walking);
// Starts the turn `advance_turn` made due, once the frame's end check has had its say.
void start_next_turn(manager::CombatManager manager);

void reset_action_points_on_turn_start(
    TurnStartedReader turns,
    engine::ecs::Query<const ActionPoints&, engine::ecs::Mut<ActionPointState>, engine::ecs::With<Combatant>>
        points);
void regen_mana_on_turn_start(TurnStartedReader turns, engine::ecs::Query<engine::ecs::Mut<ManaStat>> mana);

} // namespace duskmere::gameplay::combat_mode::turn_order
