#pragma once
#include "engine/app/app.hpp"

namespace duskmere::spawning {

// The spawn-template files and the level areas.
struct SpawningPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::spawning
