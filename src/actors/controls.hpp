#pragma once
// The player's two action sets and their default bindings.
#include "engine/app/fwd.hpp"
#include "engine/input/actions/input_map.hpp"
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <utility>

namespace duskmere::actors::controls {

// Exploration: Move is a dual axis, the rest are buttons.
enum class AdventureAction : std::uint8_t { Move = 0, Interact = 1, CycleTarget = 2, OpenInventory = 3 };
// Combat: Move is a dual axis, the rest are buttons.
enum class CombatAction : std::uint8_t { Move = 0, Select = 1, Cancel = 2 };
DUSKMERE_REFLECT_DECLARE(AdventureAction)
DUSKMERE_REFLECT_DECLARE(CombatAction)

// Fresh default maps: the explore map first, the combat map second.
std::pair<engine::input::InputMap<AdventureAction>, engine::input::InputMap<CombatAction>> default_input_bindings();

// The mapper for each set: combat first, explore second.
struct ActorsPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::actors::controls
