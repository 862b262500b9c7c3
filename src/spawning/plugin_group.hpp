#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::spawning {

// The spawn-template files and the level areas.
struct SpawningPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::spawning
