#pragma once
// Top-level sprites whose depth follows their height on the map: lower on the screen is drawn in
// front. Their depths lie in [201, 349], between the level's tile layers and its "above" layers.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"

namespace engine::ldtk {
struct MapQuery;
}

namespace duskmere::graphics::y_sort {

struct YSort {};

// The active level's height in world units, rounded down to whole tiles; 0 without a level.
struct YSortBounds {
    float value = 0.0f;
};

inline constexpr float Y_SORT_NEAREST = 349.0f;
inline constexpr float Y_SORT_FARTHEST = 201.0f;

// The depth of a y-sorted entity at height `y` in a level `bounds` high.
float y_sort_depth(float y, float bounds);

void refresh_y_sort_bounds(engine::ldtk::MapQuery map, engine::ecs::ResMut<YSortBounds> bounds);
void apply_y_sort(engine::ecs::Res<YSortBounds> bounds,
                  engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::With<YSort>,
                                     engine::ecs::Without<engine::ecs::ChildOf>>
                      sorted);

void plugin(engine::app::App& app);

} // namespace duskmere::graphics::y_sort
