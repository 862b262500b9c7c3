#pragma once
// Placement of grid entities in the world: the pixel offset and the per-frame sync system.
#include "engine/ecs/query.hpp"
#include "engine/ecs/transform.hpp"

namespace norrick_gridcore::components {
struct GridArea;
}

namespace norrick_gridcore::render {

// Pixels added to the drawn centre of a grid entity, so it can be drawn between tiles.
struct GridRenderOffset {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const GridRenderOffset&) const = default;
};

// Writes every grid entity's translation (x, y) from its area and offset, rounded to whole pixels.
void sync_grid_position(engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, const components::GridArea&,
                                           const GridRenderOffset*>
                            entities);

// The translation (x, y) that an area with an offset is drawn at, for a tile of `tile_size` pixels.
engine::math::Vec2 grid_translation(const components::GridArea& area, GridRenderOffset offset, std::uint32_t tile_size);

} // namespace norrick_gridcore::render
