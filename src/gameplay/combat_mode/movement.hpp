#pragma once
// Combat movement: the tile a combatant is to walk to, and the message that a combatant's action
// (a move or any other) is finished.
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/explore_mode/events.hpp"

namespace duskmere::gameplay::movement::processing {
struct MovementPath;
struct MovementTarget;
struct IsMoving;
} // namespace duskmere::gameplay::movement::processing

namespace duskmere::gameplay::combat_mode::movement {

// The destination of a combat move given as a tile; stays on while the combatant walks.
struct CombatMovementTarget {
    engine::math::IVec2 tile;
    friend bool operator==(const CombatMovementTarget&, const CombatMovementTarget&) = default;
};
DUSKMERE_REFLECT_DECLARE(CombatMovementTarget)

struct CombatActionComplete {
    engine::ecs::Entity entity;
    actions::CombatActionType action_type = actions::CombatActionType::Wait;
};

// A rooted or stunned mover does not walk, whether its move names a tile or a path: "rooted" floats
// over it and the move completes at once as a walk of no tiles, so the fight does not wait for it
// (the points stay paid). False, with nothing done, when the mover is free to walk.
bool refuse_held_move(engine::ecs::Entity mover, engine::ecs::Commands& commands,
                      abilities::status::manager::StatusManager& statuses,
                      engine::ecs::ResMut<transition::CombatState>& state,
                      engine::ecs::MessageWriter<CombatActionComplete>& complete);

// Starts the walk to each new destination tile, or refuses it for a rooted or stunned mover.
void start_combat_move(engine::ecs::Commands commands,
                       engine::ecs::Query<engine::ecs::Entity, const CombatMovementTarget&,
                                          engine::ecs::Added<CombatMovementTarget>>
                           targets,
                       abilities::status::manager::StatusManager statuses,
                       engine::ecs::ResMut<transition::CombatState> state,
                       engine::ecs::MessageWriter<CombatActionComplete> complete);

// A walk that ends in combat completes its walker's `Move`, once the walker has stopped walking.
// The end of any other walk (the step under way when the fight began) completes nothing.
void on_combat_move_complete(
    engine::ecs::MessageReader<explore_mode::MovementCompleted> walks, engine::ecs::Commands commands,
    engine::ecs::ResMut<transition::CombatState> state,
    engine::ecs::Query<const actions::ExecutingAction&> executing,
    engine::ecs::Query<engine::ecs::Entity,
                       engine::ecs::Or<engine::ecs::With<gameplay::movement::processing::MovementPath>,
                                       engine::ecs::With<gameplay::movement::processing::MovementTarget>,
                                       engine::ecs::With<gameplay::movement::processing::IsMoving>>>
        walking,
    engine::ecs::MessageWriter<CombatActionComplete> complete);

} // namespace duskmere::gameplay::combat_mode::movement
