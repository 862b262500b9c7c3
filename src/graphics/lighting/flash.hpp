#pragma once
// A flash of cold light that shrinks to nothing and takes its entity with it (summons arriving
// and leaving).
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"

namespace duskmere::graphics::lighting {

// How long a flash takes to shrink from its radius to nothing.
inline constexpr float FLASH_SECONDS = 1.216f;

// Spawns a point light at `position` whose radius goes from `radius` to 0 and which is despawned
// when it gets there.
void spawn_light_flash(engine::ecs::Commands& commands, engine::math::Vec3 position, float radius);

} // namespace duskmere::graphics::lighting
