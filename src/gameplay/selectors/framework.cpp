/*
 * Gives selector markers their shared placement, appearance and removal. Adding SelectorTarget or
 * SelectorSets to an entity attaches an observer to it, and a DespawnSelector triggered on that
 * entity then starts the removal. An owner of sets passes the request on to each set, while a set
 * shrinks its children and is despawned by a deferred timer.
 */
#include "src/gameplay/selectors/framework.hpp"

#include "engine/app/time.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/reflect/engine_types.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/tween.hpp"
#include "src/system/defer.hpp"

namespace duskmere::gameplay::selectors {

using namespace engine::ecs;
using engine::app::Duration;
using engine::math::Vec3;
using norrick_tween::TweenTransformScale;

DUSKMERE_REFLECT_TUPLE_DEFINE(SelectorTarget, entity)
DUSKMERE_REFLECT_TUPLE_DEFINE(SelectorSets, entities)
DUSKMERE_REFLECT_TUPLE_DEFINE(SelectorCost, value)

float tile_pixels() {
    return static_cast<float>(norrick_gridcore::TILE_SIZE.load());
}

Vec3 tile_centre(IVec2 tile, float z) {
    const float t = tile_pixels();
    // Half a tile moves the point from the tile's corner to its middle: with 16-pixel tiles, tile
    // (2, 0) gives x = 32 + 8 = 40 and y = 8.
    return {t * float(tile.x) + t / 2.0f, t * float(tile.y) + t / 2.0f, z};
}

// Grows the marker from nothing in x and y; z scale stays 1 throughout. The tween is an entity of
// its own that points at the marker.
void spawn_appear_tween(Commands& commands, Entity marker) {
    commands.spawn(norrick_tween::Tween<TweenTransformScale>::between(
                       Vec3{0.0f, 0.0f, 1.0f}, Vec3{1.0f, 1.0f, 1.0f}, Duration::from_secs_f32(0.3f)),
                   norrick_tween::TweenTarget{marker});
}

engine::picking::PickingArea tile_picking_area() {
    return {{tile_pixels(), tile_pixels()}};
}

void attach_selector_despawn_observer(On<OnAdd<SelectorTarget>> added, Commands commands) {
    commands.entity(added.entity()).observe(&on_despawn_selector_set);
}

void attach_linked_selector_despawn_observer(On<OnAdd<SelectorSets>> added, Commands commands) {
    commands.entity(added.entity()).observe(&on_despawn_linked_selector_sets);
}

void on_despawn_selector_set(On<DespawnSelector> event, Commands commands, Query<const Children&> children,
                             Query<Entity, With<RemovingSelectorSet>> removing) {
    const Entity set = event.entity();
    // Only the first request counts; the mark is in place before any later trigger is applied.
    if (removing.contains(set))
        return;
    commands.entity(set).insert(RemovingSelectorSet{});
    // Queued before the children are looked up, so a set without children is still despawned.
    commands.spawn(system::defer::DeferTarget{set},
                   system::defer::Defer{
                       engine::app::Timer(Duration::from_millis(SHRINK_MILLIS), engine::app::TimerMode::Once),
                       system::defer::DESPAWN_CODE});
    const auto list = children.get(set);
    if (!list)
        return;
    norrick_tween::TweenCommands tweens{commands};
    for (Entity child : list->entities) {
        // A shrinking marker must no longer take pointer input while it waits for the despawn.
        commands.entity(child).insert(engine::picking::Pickable::IGNORE);
        // The shrink lasts as long as the set's despawn timer, so the markers reach zero scale
        // about when the set goes.
        tweens.update_tween(norrick_tween::UpdateTween<TweenTransformScale>{
            child, norrick_tween::UserDataUpdate::keep(), Vec3{0.0f, 0.0f, 0.0f},
            Duration::from_millis(SHRINK_MILLIS), norrick_tween::EaseKind::Linear});
    }
}

void on_despawn_linked_selector_sets(On<DespawnSelector> event, Commands commands,
                                     Query<const SelectorSets&> sets) {
    const auto owned = sets.get(event.entity());
    if (!owned)
        return;
    // Each set runs its own observer, whose RemovingSelectorSet check drops the request if that
    // set is already shrinking.
    for (Entity set : owned->entities)
        commands.trigger_targets(DespawnSelector{set}, set);
}

} // namespace duskmere::gameplay::selectors
