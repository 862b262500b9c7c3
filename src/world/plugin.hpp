#pragma once
// The world plugin: the level flow through LevelTransition and the spawning of the active level.
#include "engine/app/fwd.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::world {

// Entry of Preload: requests the level project under "duskmere".
void register_level_project(assets::AssetHandlesLoader loader);

void plugin(engine::app::App& app);

} // namespace duskmere::world
