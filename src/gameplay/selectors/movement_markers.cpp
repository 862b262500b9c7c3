/*
 * Turns requests for movement markers into a set entity with one child marker per candidate tile,
 * then answers the pointer on those markers. The spawner stores the candidates and the reach map
 * in the set, so hovering and clicking rebuild a path from that snapshot without a new search. The
 * hover and click handlers climb from the marker to its parent set and read the owner from the
 * set's `SelectorTarget`. Removal is only requested here, by triggering `DespawnSelector` on the
 * owner; a click writes messages and triggers no removal itself.
 */
#include "src/gameplay/selectors/movement_markers.hpp"

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/sprite.hpp"
#include "libs/tween/tween.hpp"
#include "src/system/state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace duskmere::gameplay::selectors::movement {

using namespace engine::ecs;
using engine::app::Duration;
using engine::math::Vec3;
using engine::picking::Click;
using engine::picking::Out;
using engine::picking::Over;
using engine::picking::Pointer;
using engine::render::Sprite;
using gameplay::movement::path_manager::TargetConstraints;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::selectors::movement";

// Shared by the hover and leave handlers, so lighting a path and clearing it both take 0.2 s at an
// even rate.
void fade_to(Commands& commands, Entity marker, Color end) {
    norrick_tween::TweenCommands{commands}.update_tween(
        norrick_tween::UpdateTween<norrick_tween::TweenSpriteColour>{
            marker, norrick_tween::UserDataUpdate::keep(), end, Duration::from_secs_f32(0.2f),
            norrick_tween::EaseKind::Linear});
}

} // namespace

Color cost_color(std::uint64_t ap_cost) {
    static const Color colors[3] = {Color::srgb(0.859f, 0.788f, 0.706f), Color::srgb(0.922f, 0.784f, 0.655f),
                                    Color::srgb(0.827f, 0.627f, 0.518f)};
    // Costs 0 and 1 are split off first because 0 - 1 would wrap around in unsigned arithmetic. A
    // cost of 2 gives index 1; a cost of 5 gives min(4, 2) = 2, the last colour.
    const std::uint64_t index = ap_cost <= 1 ? 0 : std::min<std::uint64_t>(ap_cost - 1, 2);
    return colors[index];
}

Color path_highlight_color() {
    return Color::srgb(0.282f, 0.533f, 0.522f);
}

std::uint32_t step_budget(std::uint64_t action_points, std::int32_t speed) {
    const std::uint64_t ap =
        std::min<std::uint64_t>(action_points, std::numeric_limits<std::uint32_t>::max());
    // Both factors fit in 32 bits by now, so the 64-bit product cannot overflow. 3 points at speed
    // 4 give 12 steps; a larger product is cut to the 32-bit maximum on return.
    const std::uint64_t steps = ap * static_cast<std::uint64_t>(std::max(speed, 0));
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(steps, std::numeric_limits<std::uint32_t>::max()));
}

// Follows the `prev` links back from `tile` and reverses what it collected. If C was reached from
// B and B from the start A, asking for C collects C, B, A and returns A, B, C, so the start tile
// is part of the result.
std::vector<IVec2> path_to(const MovementSelectorSet& set, IVec2 tile) {
    std::vector<IVec2> path;
    std::optional<IVec2> at = tile;
    // A reach map is a tree, but a set read from elsewhere need not be: never walk more tiles
    // than the map holds.
    while (at && path.size() <= set.reachable.size()) {
        const auto it = set.reachable.find(*at);
        // At the first step this leaves the path empty, which is how callers learn that `tile` was
        // not reached.
        if (it == set.reachable.end())
            break;
        path.push_back(*at);
        at = it->second.prev;
    }
    std::ranges::reverse(path);
    return path;
}

void spawn_movement_selector_set(Commands commands, MessageReader<SpawnMoveSelector> requests,
                                 Res<assets::setup::AssetHandles> assets,
                                 gameplay::movement::path_manager::PathManager paths, Movers movers) {
    for (const SpawnMoveSelector* request : requests.read()) {
        const auto mover = movers.get(request->entity);
        // An entity that lacks one of the components `Movers` asks for is skipped before the
        // removal below, so markers it already has stay in place.
        if (!mover)
            continue;
        const auto& [entity, area, speed, points] = *mover;
        const IVec2 centre{area.x, area.y};
        const std::uint32_t ap = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(points.value, std::numeric_limits<std::uint32_t>::max()));
        // Without the floor at 0, the cast would turn a speed of -1 into 4294967295.
        const std::uint32_t steps = static_cast<std::uint32_t>(std::max(speed.value, 0));
        const TargetConstraints k{entity, steps, ap, 0, 0, 0, 0, 2};
        const auto candidates =
            gameplay::movement::path_manager::collect_movement_candidates(paths, centre, centre, k);
        // The candidates say where markers go and what they cost; this second search, over the
        // whole step budget, supplies the `prev` links that `path_to` follows.
        const auto reach = gameplay::movement::path_manager::compute_reachable_tiles(
            paths, centre, k, step_budget(ap, speed.value));

        MovementSelectorSet set;
        set.centre = centre;
        for (const auto& [tile, entry] : reach)
            set.reachable.emplace(tile, entry.node);
        set.candidates.reserve(candidates.size());
        for (const auto& c : candidates)
            set.candidates.push_back(MovementCandidate{c.tile, c.path_cost, c.ap_cost});

        // The removal has to be queued before the new set is spawned. Triggered afterwards, it
        // would find the new set in the owner's `SelectorSets` and shrink it together with the old
        // ones.
        commands.trigger_targets(DespawnSelector{entity}, entity);
        const float t = tile_pixels();
        const auto image = assets->get_image("tile_indicator_small");
        // The set stands in the middle of the mover's tile: with 16-pixel tiles, a centre x of 3
        // gives 3 * 16 + 8 = 56.
        const Entity set_entity =
            commands
                .spawn(Transform::from_xyz(float(centre.x) * t + t / 2.0f, float(centre.y) * t + t / 2.0f,
                                           SET_Z),
                       SelectorTarget{entity}, std::move(set),
                       engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame})
                .id();
        ChildSpawner markers(commands, set_entity);
        for (const auto& c : candidates) {
            Sprite sprite = Sprite::from_image(image);
            sprite.color = cost_color(c.ap_cost);
            // Marker positions are relative to the set, which already includes the half tile. A
            // tile two columns right of the centre therefore gets x = 2 * t.
            Transform at =
                Transform::from_xyz(float(c.tile.x - centre.x) * t, float(c.tile.y - centre.y) * t, 0.0f);
            at.scale = Vec3{0.0f, 0.0f, 1.0f};
            // The cost is stored on the marker as well as in the set's candidates, so leaving and
            // clicking can read it without a search.
            EntityCommands marker =
                markers.spawn(actors::tags::UiTile{}, at, std::move(sprite), tile_picking_area(),
                              SelectorCost{c.ap_cost}, MovementSelector{c.tile});
            spawn_appear_tween(commands, marker.id());
            marker.observe(&on_mouse_over).observe(&on_mouse_out).observe(&on_select);
        }
    }
}

// Only turns ended by an entity with the `Player` tag clear markers here; other turns are read and
// passed over.
void despawn_player_movement_selector(Commands commands, MessageReader<combat_mode::manager::TurnEnded> turns,
                                      Query<Entity, With<actors::tags::Player>> players) {
    for (const auto* turn : turns.read())
        if (players.contains(turn->entity))
            commands.trigger_targets(DespawnSelector{turn->entity}, turn->entity);
}

void log_spawn_move_selector(MessageReader<SpawnMoveSelector> requests) {
    for (const auto* request : requests.read())
        engine::log::debug(LOG_TARGET, "Movement selector requested for {} (range {})", request->entity,
                           request->range);
}

void on_mouse_over(On<Pointer<Over>> event, Commands commands, Query<const ChildOf&> parents,
                   SetsAndOwners sets, SelectorQuery<MovementSelector> selectors,
                   Query<const entity_stats::combat_stats::GridSpeed&> speeds,
                   interface::components::tools::tooltip_manager::TooltipManager tooltip) {
    const Entity marker = event.entity();
    const auto parent = parents.get(marker);
    if (!parent)
        return;
    const auto found = sets.get(parent->parent);
    const auto selector = selectors.selectors.get(marker);
    if (!found || !selector)
        return;
    const auto& [set, owner] = *found;
    // A mover with no speed component, or a speed of 0 or less, gets neither tooltip nor
    // highlight.
    const auto speed = speeds.get(owner.entity);
    if (!speed || speed->value <= 0)
        return;
    const auto path = path_to(set, selector->tile);
    // Path tiles that carry no marker simply drop out here, so the path may be longer than the
    // list of lit markers.
    const auto on_path = selectors.sibling_selectors_at(marker, path);
    std::uint64_t cost = 1;
    // The cost of 1 is a fallback for a tile that is not among the candidates. Markers made by the
    // spawner come from that same list and find their entry.
    for (const auto& c : set.candidates)
        if (c.destination == selector->tile) {
            cost = c.ap_cost;
            break;
        }
    tooltip.show_tooltip(fmt::format("{} AP", cost), marker);
    for (Entity e : on_path)
        fade_to(commands, e, path_highlight_color());
}

void on_mouse_out(On<Pointer<Out>> event, Commands commands, Query<const SelectorCost&> costs,
                  SelectorQuery<MovementSelector> selectors,
                  interface::components::tools::tooltip_manager::TooltipManager tooltip) {
    // Every marker of the set is faded back, not just the lit path, so the path need not be worked
    // out again.
    const auto markers = selectors.sibling_selectors(event.entity());
    tooltip.hide_tooltip();
    for (Entity e : markers) {
        const auto cost = costs.get(e);
        // A marker without a stored cost counts as 0 and gets the first colour.
        fade_to(commands, e, cost_color(cost ? cost->value : 0));
    }
}

void on_select(On<Pointer<Click>> event, Commands commands, Query<const ChildOf&> parents, SetsAndOwners sets,
               Query<const SelectorCost&> costs, SelectorQuery<MovementSelector> selectors) {
    const Entity marker = event.entity();
    const auto parent = parents.get(marker);
    if (!parent)
        return;
    const auto selector = selectors.selectors.get(marker);
    const auto found = sets.get(parent->parent);
    const auto cost = costs.get(marker);
    // Nothing is written unless the tile, the set with its owner and the cost are all found.
    if (!selector || !found || !cost)
        return;
    const auto& [set, owner] = *found;
    auto path = path_to(set, selector->tile);
    // `path_to` begins with the mover's own tile, while the message starts at the first step: A,
    // B, C is sent as B, C. The check matters because erasing from an empty vector is undefined.
    if (!path.empty())
        path.erase(path.begin());
    const Entity mover = owner.entity;
    commands.write_message(DespawnLinkedSelectors{mover});
    // `cost` is in action points, taken from the marker; it is not the number of tiles in `path`.
    commands.write_message(MoveSelectorPathSelected{mover, marker, std::move(path), cost->value});
}

} // namespace duskmere::gameplay::selectors::movement
