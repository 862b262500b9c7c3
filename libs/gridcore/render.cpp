#include "libs/gridcore/render.hpp"

#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <cmath>

namespace norrick_gridcore::render {

engine::math::Vec2 grid_translation(const components::GridArea& area, GridRenderOffset offset, std::uint32_t tile_size) {
    const float t = static_cast<float>(tile_size);
    const float x0 = static_cast<float>(area.x) * t;
    const float y0 = static_cast<float>(area.y) * t;
    const float x1 = static_cast<float>(area.width) * t + x0;
    const float y1 = static_cast<float>(area.height) * t + y0;
    // A negative size spans the other side of the corner, so take the rectangle the corners span.
    const float cx = (std::max(x0, x1) + std::min(x0, x1)) * 0.5f;
    const float cy = (std::max(y0, y1) + std::min(y0, y1)) * 0.5f;
    // Sum first, round once (halves away from zero): sub-half-pixel offsets must not move the sprite.
    return {std::round(cx + offset.x), std::round(cy + offset.y)};
}

void sync_grid_position(engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, const components::GridArea&,
                                           const GridRenderOffset*>
                            entities) {
    const std::uint32_t tile_size = TILE_SIZE.load(std::memory_order_relaxed);
    for (auto [transform, area, offset] : entities) {
        const auto at = grid_translation(area, offset ? *offset : GridRenderOffset{}, tile_size);
        // Written unconditionally: later readers count on every grid transform being fresh each frame.
        transform->translation.x = at.x;
        transform->translation.y = at.y;
    }
}

} // namespace norrick_gridcore::render
