#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::gameplay {

// Movement, exploration, stats, gameplay mode, combat, selectors, vision, definitions, items and
// interaction.
struct GameplayPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::gameplay
