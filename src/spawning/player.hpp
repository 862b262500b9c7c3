#pragma once
// The player character, spawned on every level with the light that follows it: from fixed starting
// values in a new game, then with what it carried out of the last level.
#include "engine/ecs/ecs.hpp"
#include "src/spawning/spawnable.hpp"

#include <string>
#include <vector>

namespace duskmere::spawning::player {

// The abilities the player starts with, in order.
const std::vector<std::string>& starting_abilities();

engine::ecs::Entity spawn_player_start(const PlayerSpawn& request, SpawnManager& manager);
// A light child of the player whose radius swings between 6.5 and 6 tiles.
void attach_player_light(engine::ecs::EntityCommands& player);

} // namespace duskmere::spawning::player
