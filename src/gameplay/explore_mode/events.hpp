#pragma once
// What the rest of the game hears of a walk: a tile entered and a walk finished.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"

namespace duskmere::gameplay::explore_mode {

struct MovedToTile {
    engine::ecs::Entity entity;
    engine::math::IVec2 tile;
};

struct MovementCompleted {
    engine::ecs::Entity entity;
    engine::math::IVec2 tile;
};

} // namespace duskmere::gameplay::explore_mode
