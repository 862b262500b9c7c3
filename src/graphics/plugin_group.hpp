#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::graphics {

// Lighting, debug drawing, the game's tween kinds, tree opacity and y-sorting.
struct GraphicsPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::graphics
