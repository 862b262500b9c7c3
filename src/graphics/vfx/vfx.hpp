#pragma once
// One-shot effects that abilities and summons call: short sprite-sheet animations on the map, and
// the fade-and-scale with which a summon arrives and leaves. Every effect removes itself through
// its tween, so nothing here runs per frame.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"

#include <span>
#include <string_view>

namespace engine::ldtk {
struct ActiveLevel;
}
namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::graphics::vfx {

// Depth of effect sprites, just above the actors they play on.
inline constexpr float VFX_DEPTH = 200.5f;
// How long an effect played on tiles lasts, in seconds.
inline constexpr float VFX_ON_TILES_SECONDS = 0.5f;
// How long a summon takes to scale in or out, in seconds.
inline constexpr float SUMMON_SCALE_SECONDS = 0.76f;

// Plays the effect set `key` ("idle") at `position`, fading out over `lifetime` seconds and then
// despawning. The key comes from ability data: a set that is not registered draws nothing, with a
// warning naming it.
void spawn_vfx_sprite(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                      std::string_view key, engine::math::Vec2 position, float lifetime);

// One effect sprite at the centre of each tile, each for half a second; nothing without an active
// level. An unregistered key draws nothing and is reported once. Always reports success: a missing
// picture never fails the ability that asked for it.
bool spawn_vfx_on_tiles(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                        const engine::ldtk::ActiveLevel* active, std::string_view key,
                        std::span<const engine::math::IVec2> tiles);

// A summon arriving: fades in from 0 to `opacity` while growing from 0.4 to full size (back-out,
// so it overshoots a little before settling).
void scale_in_tween(engine::ecs::Commands& commands, engine::ecs::Entity entity, float opacity);

// A summon leaving: fades out from `opacity` while shrinking to 0.4, and is despawned when faded.
void scale_out_tween(engine::ecs::Commands& commands, engine::ecs::Entity entity, float opacity);

} // namespace duskmere::graphics::vfx
