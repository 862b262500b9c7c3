#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::assets {

// Asset set-up and the game's own asset loaders.
struct AssetsPluginGroup {
    engine::app::PluginGroupBuilder build();
};

} // namespace duskmere::assets
