/*
 * Spawns short-lived effect sprites and starts the fades of arriving and leaving entities. Each
 * function only queues commands; tween entities aimed at the target then do the work, changing
 * ComputedTreeOpacity, which the opacity module carries to the target's children, and for summons
 * the scale too. Where the target has to go, its opacity tween also carries the despawn request,
 * so the fade's length is the target's remaining life. The opacity components are queued before
 * the tween that needs them.
 */
#include "src/graphics/vfx/vfx.hpp"

#include "engine/anim/anim.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/components.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/graphics/tweens/tweens.hpp"
#include "src/graphics/y_sort.hpp"

#include <cmath>
#include <optional>

namespace duskmere::graphics::vfx {

namespace {

constexpr std::string_view log_target = "duskmere::graphics::vfx";

using engine::app::Duration;
using engine::ecs::Entity;
using norrick_tween::EaseKind;
using norrick_tween::components::DESPAWN_ON_COMPLETE;
using norrick_tween::components::Tween;
using norrick_tween::components::TweenMode;
using norrick_tween::components::TweenTarget;

// The three assets one effect needs, all registered under the same key.
struct EffectSet {
    engine::asset::Handle<engine::asset::Image> image;
    engine::asset::Handle<engine::asset::TextureAtlasLayout> layout;
    engine::asset::Handle<engine::anim::AnimationSet> animations;
};

std::optional<EffectSet> find_effect_set(const assets::setup::AssetHandles& handles, std::string_view key) {
    auto image = handles.try_get_image(key);
    auto layout = handles.try_get_atlas(key);
    auto animations = handles.try_get_animation(key);
    // One missing asset rejects the whole set, so a sprite is never spawned without its layout or
    // animations.
    if (!image || !layout || !animations)
        return std::nullopt;
    return EffectSet{std::move(*image), std::move(*layout), std::move(*animations)};
}

void warn_unknown_effect(std::string_view key) {
    engine::log::warn(log_target,
                      "No effect is registered under '{}' (image, atlas layout and animation set); "
                      "nothing is drawn",
                      key);
}

// A lifetime from data or code that is not a finite, non-negative number ends the effect at once.
Duration lifetime_of(float seconds) {
    // Both tests are needed: infinity would pass the comparison alone, while NaN and negative
    // numbers fail it.
    return std::isfinite(seconds) && seconds > 0.0f ? Duration::from_secs_f32(seconds) : Duration::zero();
}

void spawn_effect(engine::ecs::Commands& commands, const EffectSet& set, engine::math::Vec2 position,
                  float lifetime) {
    auto sprite =
        engine::render::Sprite::from_atlas_image(set.image, engine::render::TextureAtlas{set.layout, 0});
    // ComputedTreeOpacity is what the tween writes, and the source makes the sprite a root from
    // its first frame. With YSort and no parent, the sprite also has its z replaced by
    // apply_y_sort, so VFX_DEPTH is only its starting depth.
    const auto effect =
        commands.spawn(std::move(sprite), engine::anim::AnimationSetHandle{set.animations},
                       engine::anim::AnimationStatus::named("idle"),
                       engine::ecs::Transform::from_xyz(position.x, position.y, VFX_DEPTH),
                       engine::render::Visibility::Inherited, opacity::ComputedTreeOpacity{1.0f},
                       opacity::TreeOpacitySource{1.0f}, y_sort::YSort{},
                       // Only drawn: a click on the tile beneath goes to its marker or the map.
                       engine::picking::Pickable::IGNORE);
    // The fade is slow at first: halfway through, the eased fraction is 0.25 and the opacity still
    // 0.75. A lifetime of zero leaves the tween nothing to play before it completes.
    commands.spawn(
        Tween<opacity::TweenTreeOpacity>::between(1.0f, 0.0f, lifetime_of(lifetime), EaseKind::QuadraticIn)
            .with_user_data(DESPAWN_ON_COMPLETE),
        TweenMode::Once, TweenTarget{effect.id()});
}

// The entity becomes the root of a fading tree at `opacity`. Queued ahead of the tweens: an opacity
// tween whose target has no opacity is dropped unreported, and a leaving summon would then stay.
void make_fading_root(engine::ecs::Commands& commands, Entity entity, float opacity) {
    // Both components get the same value in one insert, so the propagation can use it without
    // waiting for propagate_tree_opacity to copy it.
    commands.entity(entity).insert(opacity::ComputedTreeOpacity{opacity},
                                   opacity::TreeOpacitySource{opacity});
}

} // namespace

void spawn_vfx_sprite(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                      std::string_view key, engine::math::Vec2 position, float lifetime) {
    auto set = find_effect_set(handles, key);
    if (!set) {
        warn_unknown_effect(key);
        return;
    }
    spawn_effect(commands, *set, position, lifetime);
    engine::log::debug(log_target, "Effect '{}' shown", key);
}

// Returns true on every path, so the result does not tell whether anything was drawn.
bool spawn_vfx_on_tiles(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                        const engine::ldtk::ActiveLevel* active, std::string_view key,
                        std::span<const engine::math::IVec2> tiles) {
    if (!active)
        return true;
    // Checked ahead of the lookup, so an empty tile list gives no warning even when the key is
    // unknown.
    if (tiles.empty())
        return true;
    // Looked up once for all tiles, which also keeps an unknown key to a single warning.
    auto set = find_effect_set(handles, key);
    if (!set) {
        warn_unknown_effect(key);
        return true;
    }
    // Read once, so all tiles of this call use the same size. With a size of 32, tile (2, 3) has
    // its centre at (80, 112).
    const float t = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
    for (const engine::math::IVec2 tile : tiles) {
        // Tile coordinates span the whole 32-bit range in data; the centre is computed in double.
        const engine::math::Vec2 centre{static_cast<float>(double(tile.x) * t + t / 2.0),
                                        static_cast<float>(double(tile.y) * t + t / 2.0)};
        spawn_effect(commands, *set, centre, VFX_ON_TILES_SECONDS);
    }
    engine::log::debug(log_target, "Effect '{}' shown on {} tile(s)", key, tiles.size());
    return true;
}

void scale_in_tween(engine::ecs::Commands& commands, Entity entity, float opacity) {
    // Starting at 0 keeps the summon from showing at full opacity before the tween's first tick.
    make_fading_root(commands, entity, 0.0f);
    const Duration length = Duration::from_secs_f32(SUMMON_SCALE_SECONDS);
    // No despawn request here: the summon stays when both tweens are done. They write different
    // components, so they can run side by side on one entity.
    commands.spawn(Tween<opacity::TweenTreeOpacity>::between(0.0f, opacity, length, EaseKind::QuadraticOut),
                   TweenMode::Once, TweenTarget{entity});
    commands.spawn(Tween<tweens::TweenTransformScale>::between(0.4f, 1.0f, length, EaseKind::BackOut),
                   TweenMode::Once, TweenTarget{entity});
}

void scale_out_tween(engine::ecs::Commands& commands, Entity entity, float opacity) {
    make_fading_root(commands, entity, opacity);
    const Duration length = Duration::from_secs_f32(SUMMON_SCALE_SECONDS);
    // Only this tween carries the despawn request. The scale tween has the same length, so the
    // shrinking fills the whole fade.
    commands.spawn(Tween<opacity::TweenTreeOpacity>::between(opacity, 0.0f, length, EaseKind::QuadraticOut)
                       .with_user_data(DESPAWN_ON_COMPLETE),
                   TweenMode::Once, TweenTarget{entity});
    // Back-in first moves the wrong way: an eased fraction of -0.1 gives a scale of 1.06, so the
    // summon swells a little before it shrinks.
    commands.spawn(Tween<tweens::TweenTransformScale>::between(1.0f, 0.4f, length, EaseKind::BackIn),
                   TweenMode::Once, TweenTarget{entity});
}

} // namespace duskmere::graphics::vfx
