#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::system {

// Game states, camera, deferred countdowns and the debug gallery.
struct SystemPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::system
