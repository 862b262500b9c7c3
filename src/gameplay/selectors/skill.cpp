/*
 * Lays out the target tiles of a skill request as children of one set entity and reports the tile
 * the player clicks. A request first clears the owner's earlier sets, then spawns the invalid
 * markers, the valid ones and, if asked, the unit marks. Only valid markers carry `SkillSelector`
 * and pointer handlers, and that component is also how the hover code picks out the markers to
 * recolour. A click triggers removal on the owner and writes the chosen tile as a message.
 */
#include "src/gameplay/selectors/skill.hpp"

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/reflect/engine_types.hpp"
#include "engine/render/sprite.hpp"
#include "libs/tween/tween.hpp"
#include "src/system/state.hpp"

#include <algorithm>
#include <unordered_set>

namespace duskmere::gameplay::selectors::skill {

using namespace engine::ecs;
using engine::app::Duration;
using engine::math::Vec2;
using engine::math::Vec3;
using engine::picking::Click;
using engine::picking::Out;
using engine::picking::Over;
using engine::picking::Pickable;
using engine::picking::Pointer;
using engine::render::Sprite;
using norrick_gridcore::components::GridArea;

DUSKMERE_REFLECT_DEFINE(SkillSelector, tile)
DUSKMERE_REFLECT_DEFINE(SkillSelectorSet, tiles, color)
DUSKMERE_REFLECT_DEFINE(TargetReticle)
DUSKMERE_REFLECT_DEFINE(SpawnSkillSelector, entity, valid, invalid, color, mark_units)
DUSKMERE_REFLECT_DEFINE(SkillSelectorSelected, source, selector, location)

Color hover_color(const Color& set_color) {
    // The factor is applied to linear values, where it scales the light itself; on sRGB values the
    // same factor would give a different brightening. A linear channel of 0.5 becomes 0.6, and 0.9
    // becomes 1.08.
    const auto l = set_color.to_linear();
    return Color::linear_rgba(l.r * 1.2f, l.g * 1.2f, l.b * 1.2f, l.a * 1.2f);
}

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::selectors::skill";

// Only x and y take the scale; z stays at 1, matching the start of the grow-in tween when the
// spawner passes 0.
Transform marker_transform(Vec3 at, float scale_xy) {
    Transform t = Transform::from_translation(at);
    t.scale = Vec3{scale_xy, scale_xy, 1.0f};
    return t;
}

// The middle of an entity's rectangle in pixels, whichever way its size points.
Vec2 area_centre(const GridArea& a, float t) {
    // The size is added in 64 bits so that a large position plus size cannot overflow a 32-bit
    // sum. With t = 16 and x = 2, a width of 3 gives edges 32 and 80 and centre 56; a width of -2
    // gives edges 32 and 0 and centre 16.
    const float x0 = float(a.x) * t, x1 = float(std::int64_t(a.x) + a.width) * t;
    const float y0 = float(a.y) * t, y1 = float(std::int64_t(a.y) + a.height) * t;
    return {(std::min(x0, x1) + std::max(x0, x1)) / 2.0f, (std::min(y0, y1) + std::max(y0, y1)) / 2.0f};
}

// Hovering one tile recolours all valid markers of its set, while invalid markers and unit marks
// keep their colour. The end colour comes from the colour stored in the set, not from the sprite,
// so repeated hovering cannot brighten it further and further.
void fade_siblings(Entity tile, Commands& commands, const Query<const ChildOf&>& parents,
                   const Query<const SkillSelectorSet&>& sets, const SelectorQuery<SkillSelector>& selectors,
                   bool hovered) {
    const auto parent = parents.get(tile);
    if (!parent)
        return;
    const auto set = sets.get(parent->parent);
    if (!set)
        return;
    const Color end = hovered ? hover_color(set->color) : set->color;
    norrick_tween::TweenCommands tweens{commands};
    for (Entity e : selectors.sibling_selectors(tile))
        tweens.update_tween(norrick_tween::UpdateTween<norrick_tween::TweenSpriteColour>{
            e, norrick_tween::UserDataUpdate::keep(), end, Duration::from_secs_f32(0.2f),
            norrick_tween::EaseKind::Linear});
}

} // namespace

void spawn_skill_selector_set(MessageReader<SpawnSkillSelector> requests, Commands commands,
                              Res<assets::setup::AssetHandles> assets,
                              Res<norrick_gridcore::tracking::GridTracker> tracker,
                              Query<const GridArea&> areas) {
    for (const SpawnSkillSelector* request : requests.read()) {
        // Queued before the new set so that the removal reaches only earlier ones. It runs for
        // empty tile lists too: such a request clears the old markers and leaves a set without
        // children.
        commands.trigger_targets(DespawnSelector{request->entity}, request->entity);
        const auto image = assets->get_image("tile_indicator_small");
        // The set keeps the identity transform because its children are placed in world pixels by
        // `tile_centre`; moving the set would shift every marker.
        const Entity set =
            commands
                .spawn(Transform{}, SelectorTarget{request->entity},
                       SkillSelectorSet{request->valid, request->color},
                       engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame})
                .id();
        ChildSpawner children(commands, set);
        for (const IVec2& tile : request->invalid) {
            Sprite sprite = Sprite::from_image(image);
            sprite.color = INVALID_TILE_COLOR;
            // With no `SkillSelector` and with picking ignored, this marker is neither clickable
            // nor part of the hover fade.
            const Entity marker = children
                                      .spawn(marker_transform(tile_centre(tile, MARKER_Z), 0.0f),
                                             std::move(sprite), Pickable::IGNORE)
                                      .id();
            spawn_appear_tween(commands, marker);
        }
        for (const IVec2& tile : request->valid) {
            Sprite sprite = Sprite::from_image(image);
            sprite.color = request->color;
            // The tile is stored on the marker because `on_select` reports it from there.
            EntityCommands marker =
                children.spawn(marker_transform(tile_centre(tile, MARKER_Z), 0.0f), std::move(sprite),
                               Pickable{}, tile_picking_area(), SkillSelector{tile});
            spawn_appear_tween(commands, marker.id());
            marker.observe(&on_mouse_over).observe(&on_mouse_out).observe(&on_select);
        }
        if (!request->mark_units)
            continue;
        const float t = tile_pixels();
        std::unordered_set<Entity> marked;
        for (const IVec2& tile : request->valid)
            for (Entity e : tracker->entities_at(tile.x, tile.y)) {
                // An entity that covers several valid tiles can turn up once per tile. A unit
                // found on four of them still gets a single mark.
                if (!marked.insert(e).second)
                    continue;
                const auto area = areas.get(e);
                // An entity without a `GridArea` is marked at the middle of the tile it was found
                // on.
                const Vec2 centre = area ? area_centre(*area, t)
                                         : Vec2{t * float(tile.x) + t / 2.0f, t * float(tile.y) + t / 2.0f};
                // The mark sits 12 pixels off the centre in y and at a higher z than the markers.
                // Being a child of the set, it is removed with it.
                children.spawn(Transform::from_xyz(centre.x, centre.y + 12.0f, RETICLE_Z),
                               Sprite::sized(Vec2{6.0f, 6.0f}, RETICLE_COLOR), Pickable::IGNORE,
                               TargetReticle{});
            }
    }
}

void on_mouse_over(On<Pointer<Over>> event, Commands commands, Query<const ChildOf&> parents,
                   Query<const SkillSelectorSet&> sets, SelectorQuery<SkillSelector> selectors) {
    fade_siblings(event.entity(), commands, parents, sets, selectors, true);
}

void on_mouse_out(On<Pointer<Out>> event, Commands commands, Query<const ChildOf&> parents,
                  Query<const SkillSelectorSet&> sets, SelectorQuery<SkillSelector> selectors) {
    fade_siblings(event.entity(), commands, parents, sets, selectors, false);
}

void on_select(On<Pointer<Click>> event, Commands commands, Query<const ChildOf&> parents,
               Query<const SelectorTarget&> targets, Query<const SkillSelector&> selectors) {
    const Entity tile = event.entity();
    const auto parent = parents.get(tile);
    if (!parent)
        return;
    const auto selector = selectors.get(tile);
    if (!selector)
        return;
    const auto target = targets.get(parent->parent);
    // Without an owner there is no one to report the pick for, so the click is logged and the
    // markers stay.
    if (!target) {
        engine::log::warn(LOG_TARGET, "Skill marker {} clicked, but its set names no owner", tile);
        return;
    }
    const Entity source = target->entity;
    // Aimed at the owner, this removes all of its sets, movement markers included. The message
    // below still names the marker entity, which is despawned once the set has shrunk, so a late
    // reader should rely on `location`.
    commands.trigger_targets(DespawnSelector{source}, source);
    commands.write_message(SkillSelectorSelected{source, tile, selector->tile});
}

} // namespace duskmere::gameplay::selectors::skill
