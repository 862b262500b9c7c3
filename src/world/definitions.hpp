#pragma once
// The road from "a level is wanted" to "that level is active": the pending request, the markers of
// what a spawned level is made of, and the systems that move the game through LevelTransition.
#include "engine/ecs/ecs.hpp"
#include "engine/app/state.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/reflect/declare.hpp"
#include "src/system/state.hpp"

#include <optional>
#include <string>

namespace duskmere::world::definitions {

// The identifier of the level to load next; consumed on entering LevelTransition.
struct NextLevel {
    std::string value;
};
DUSKMERE_REFLECT_DECLARE(NextLevel)

// The location name at which the player appears in the next level. Kept after use.
struct TargetSpawn {
    std::string value;
};
DUSKMERE_REFLECT_DECLARE(TargetSpawn)

// The one root of the spawned level; its children are the tile sprites.
struct LevelRoot {};
DUSKMERE_REFLECT_DECLARE(LevelRoot)

// Level entities that are not children of the root (transition areas); they carry the root's
// state scope as well.
struct LevelLinked {};
DUSKMERE_REFLECT_DECLARE(LevelLinked)

using engine::app::NextState;
using system::state::GameState;

void next_level_responder(engine::ecs::ResMut<NextState<GameState>> next);
void level_transition_handler(std::optional<engine::ecs::Res<NextLevel>> next_level,
                              engine::ecs::ResMut<NextState<GameState>> next, engine::ecs::Commands commands);
bool no_existing_roots(engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<LevelRoot>> roots);

} // namespace duskmere::world::definitions
