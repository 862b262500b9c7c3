#pragma once
// The switches of the developer overlays.
#include "engine/ecs/storage.hpp"

namespace duskmere::graphics::debugging {

// On: the navigation overlay is drawn. F4 flips it.
struct NavDebug {
    bool value = false;
};

// While the player carries it, the tiles it can reach are outlined. It comes and goes with the
// pointer, so it lives apart from the player's table.
struct ShouldRenderPlayerVisuals {
    static constexpr auto storage = engine::ecs::StorageType::SparseSet;
};

} // namespace duskmere::graphics::debugging
