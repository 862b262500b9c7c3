#pragma once
// The rectangle of tiles an entity occupies.
#include "libs/gridcore/render.hpp"

#include <cstdint>
#include <tuple>

namespace norrick_gridcore::components {

// Corner tile (x, y) and size in tiles. Positive sizes grow towards larger x and y; zero and
// negative sizes are kept as they are (placement and tracking each give them a meaning).
struct GridArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // Every grid entity can be offset (and tweened) without its spawner having to remember it.
    using required = std::tuple<render::GridRenderOffset>;

    bool operator==(const GridArea&) const = default;
};

} // namespace norrick_gridcore::components
