#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::gameplay::entity_stats {

// Registers the stat components' descriptions and the player's stat-bar systems.
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::entity_stats
