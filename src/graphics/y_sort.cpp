/*
 * Turns an entity's height on the map into its drawing depth. The level's height is stored in
 * YSortBounds when the active level changes, and every frame apply_y_sort overwrites the z of
 * parentless YSort entities from it, so a z set elsewhere on them does not last.
 */
#include "src/graphics/y_sort.hpp"

#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <cstdint>

namespace duskmere::graphics::y_sort {

float y_sort_depth(float y, float bounds) {
    // Before a level is known every height above 1 counts as the top.
    const float divisor = bounds > 1.0f ? bounds : 1.0f;
    float r = y / divisor;
    // Clamping keeps entities above or below the level inside the depth range.
    r = std::max(0.0f, r);
    r = std::min(1.0f, r);
    // In a level 320 high, y = 80 gives r = 0.25 and a depth of 0.75 * 148 + 201 = 312; y = 0
    // gives 349.
    return (1.0f - r) * (Y_SORT_NEAREST - Y_SORT_FARTHEST) + Y_SORT_FARTHEST;
}

void refresh_y_sort_bounds(engine::ldtk::MapQuery map, engine::ecs::ResMut<YSortBounds> bounds) {
    const engine::ldtk::Level* level = map.active_level();
    if (!level) {
        bounds->value = 0.0f;
        return;
    }
    const float tile = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
    const auto tile_px = static_cast<std::int64_t>(tile);
    // A tile size below 1 truncates to 0 and would divide by zero below.
    if (tile_px == 0) {
        bounds->value = 0.0f;
        return;
    }
    // The integer division drops a partial tile: 330 pixels with tiles of 32 give 10 tiles, so
    // 320.
    bounds->value = tile * static_cast<float>(std::int64_t{level->px_hei} / tile_px);
}

void apply_y_sort(engine::ecs::Res<YSortBounds> bounds,
                  engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::With<YSort>,
                                     engine::ecs::Without<engine::ecs::ChildOf>>
                      sorted) {
    const float h = bounds->value;
    for (engine::ecs::Mut<engine::ecs::Transform> transform : sorted)
        transform->translation.z = y_sort_depth(transform.get().translation.y, h);
}

void plugin(engine::app::App& app) {
    app.init_resource<YSortBounds>();
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&refresh_y_sort_bounds)
                        .run_if(engine::app::resource_exists_and_changed<engine::ldtk::ActiveLevel>()));
    // Runs in Last so that movement made in Update counts in the same frame.
    app.add_systems(engine::app::Last, &apply_y_sort);
}

} // namespace duskmere::graphics::y_sort
