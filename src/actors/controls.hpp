#pragma once
// The player's two action sets and their default bindings.
#include "engine/app/fwd.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/actions/input_map.hpp"
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <utility>

namespace duskmere::actors::controls {

// Exploration: Move is a dual axis, the rest are buttons. The item screens open over exploration and
// read its set too: rows and tabs, take all and close, with Interact as their take or use.
enum class AdventureAction : std::uint8_t {
    Move = 0,
    Interact = 1,
    CycleTarget = 2,
    OpenInventory = 3,
    ListUp = 4,
    ListDown = 5,
    PreviousTab = 6,
    NextTab = 7,
    TakeAll = 8,
    CloseScreen = 9,
};
// Combat: Move is a dual axis, the rest are buttons.
enum class CombatAction : std::uint8_t { Move = 0, Select = 1, Cancel = 2 };
DUSKMERE_REFLECT_DECLARE(AdventureAction)
DUSKMERE_REFLECT_DECLARE(CombatAction)

// Fresh default maps: the explore map first, the combat map second.
std::pair<engine::input::InputMap<AdventureAction>, engine::input::InputMap<CombatAction>> default_input_bindings();

// Whether the explore action was just pressed on the one entity that carries the explore set (the
// player); with none or several, nothing is pressed.
using AdventureActions = engine::ecs::Query<const engine::input::ActionState<AdventureAction>&>;
bool adventure_just_pressed(const AdventureActions& actions, AdventureAction action);

// The mapper for each set: combat first, explore second.
struct ActorsPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::actors::controls
