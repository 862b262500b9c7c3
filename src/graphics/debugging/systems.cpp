/*
 * Draws debugging shapes straight from the current game state, so a shape lasts only as long as
 * the state behind it. Shapes placed by grid position go through tile_centre, which maps tiles to
 * world coordinates with the shared tile size. Two pieces of state steer the drawing: the NavDebug
 * flag, flipped by a key, and the ShouldRenderPlayerVisuals marker. The marker is added and
 * removed by two pointer observers, which configure_player_on_spawn attaches to each new player,
 * and render_player_debug draws only for entities that carry it.
 */
#include "src/graphics/debugging/systems.hpp"

#include "libs/dice/roll.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/world/interaction/navigation.hpp"

#include <cstdint>
#include <variant>

namespace duskmere::graphics::debugging {

using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::Res;
using engine::ecs::ResMut;
using engine::ecs::With;
using engine::input::KeyCode;
using engine::math::Vec2;
using engine::render::Color;

namespace {

// The lower alpha keeps walkable tiles faint, so that blocked ones stand out.
constexpr Color WALKABLE = Color::srgba(0.2f, 0.8f, 0.3f, 0.22f);
constexpr Color BLOCKED = Color::srgba(0.9f, 0.2f, 0.2f, 0.5f);
constexpr Color TRACKED = Color::srgba(1.0f, 0.6f, 0.0f, 0.9f);
constexpr Color PLAYER = Color::srgba(0.1f, 0.9f, 0.9f, 1.0f);
constexpr Color TRANSITION_AREA = Color::srgba(0.302f, 0.608f, 0.902f, 1.0f);
constexpr Color OTHER_AREA = Color::srgba(0.984f, 0.42f, 0.114f, 1.0f);
constexpr Color IN_REACH = Color::srgba(0.62f, 0.271f, 0.224f, 1.0f);
constexpr Color SPRITE_RING = Color::linear_rgba(1.0f, 1.0f, 1.0f, 1.0f);

// A fixed path cost handed to the navigation search; it is not read from the player's own
// movement.
constexpr std::int32_t REACH_LIMIT = 10;

// The drawing systems call this once before their loops, so all shapes of one run share the same
// scale.
float tile_size() {
    return static_cast<float>(norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed));
}

// Tile coordinates are widened so that areas at the edge of the 32-bit range still land somewhere.
Vec2 tile_centre(std::int64_t x, std::int64_t y, float t) {
    // Half a tile moves the point from the tile's corner to its middle: with t = 16, tile (2, 3)
    // gives (40, 56) and tile (-1, 0) gives (-8, 8).
    return {static_cast<float>(x) * t + t / 2.0f, static_cast<float>(y) * t + t / 2.0f};
}

void rounded_square(Gizmos& gizmos, Vec2 centre, float side, Color color) {
    gizmos.rounded_rect_2d(centre, {side, side}, color, side / 10.0f, 8);
}

} // namespace

void toggle_nav_debug(Res<engine::input::ButtonInput<KeyCode>> keys, ResMut<NavDebug> nav) {
    // just_pressed reports the press itself and not the held key, so holding F4 does not make the
    // overlay flicker.
    if (keys->just_pressed(KeyCode::F4))
        nav->value = !nav.get().value;
}

void render_nav_debug(
    Res<NavDebug> nav, ResMut<Gizmos> gizmos, engine::ldtk::MapQuery map,
    Res<norrick_gridcore::tracking::GridTracker> tracker,
    Query<const GridArea&, const engine::ecs::Transform&, With<actors::tags::Player>> players) {
    if (!nav->value)
        return;
    const float t = tile_size();
    const std::int64_t tile = norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed);
    // The tile size must be positive because it divides the level's pixel size below. Without an
    // active level this part is skipped, but the tracker cells and players are still drawn.
    if (const engine::ldtk::Level* level = map.active_level(); level && tile > 0) {
        // Integer division drops a partial tile at the edge: 250 pixels at 16 per tile give 15
        // columns.
        const std::int64_t w = std::int64_t(level->px_wid) / tile;
        const std::int64_t h = std::int64_t(level->px_hei) / tile;
        const world::interaction::navigation::NavigationMap navigation(level);
        for (std::int64_t x = 0; x < w; ++x)
            for (std::int64_t y = 0; y < h; ++y) {
                const bool walkable = world::interaction::navigation::is_walkable_tile(
                    navigation, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                gizmos->rect_2d(tile_centre(x, y, t), {t, t}, walkable ? WALKABLE : BLOCKED);
            }
    }
    // At 0.7 of a tile these outlines sit inside the walkability squares, so both stay readable on
    // the same tile.
    for (const auto& [cell, entities] : tracker->cell_entities)
        gizmos->rect_2d(tile_centre(cell.x, cell.y, t), {0.7f * t, 0.7f * t}, TRACKED);
    for (auto [area, transform] : players) {
        // Only the anchor tile is marked, whatever the size of the footprint.
        const Vec2 origin = tile_centre(area.x, area.y, t);
        gizmos->rect_2d(origin, {t, t}, PLAYER);
        gizmos->cross_2d(origin, t / 2.0f, PLAYER);
        // The ring follows the transform instead of the grid, so a gap between it and the cross
        // shows that sprite and tile disagree.
        gizmos->circle_2d({transform.translation.x, transform.translation.y}, 0.2f * t, SPRITE_RING, 32);
    }
}

void render_areas(ResMut<Gizmos> gizmos, Query<const GridArea&, const spawning::areas::AreaEffect&> areas) {
    const float t = tile_size();
    for (auto [area, effect] : areas) {
        const Color color = std::holds_alternative<spawning::areas::MapTransition>(effect.value)
                                ? TRANSITION_AREA
                                : OTHER_AREA;
        // Row by row from the corner, which is drawn before any bound is tested: an area without
        // width shows its column and one without height its corner tile.
        const std::int64_t x0 = area.x;
        // The sums are made in 64 bits, so an area near the 32-bit limit does not overflow.
        const std::int64_t x_end = x0 + area.width;
        const std::int64_t y_end = std::int64_t(area.y) + area.height;
        std::int64_t x = x0;
        std::int64_t y = area.y;
        // An area at (4, 2) with width 2 and height 2 has x_end 6 and y_end 4: it draws (4, 2),
        // (5, 2), (4, 3) and (5, 3), then y reaches 4 and the loop ends.
        do {
            rounded_square(*gizmos, tile_centre(x, y, t), 0.8f * t, color);
            if (x + 1 < x_end) {
                ++x;
            } else {
                x = x0;
                ++y;
            }
        } while (y < y_end);
    }
}

void render_player_debug(ResMut<Gizmos> gizmos, engine::ldtk::MapQuery map,
                         Query<const GridArea&, With<ShouldRenderPlayerVisuals>> marked) {
    // Leaves before the navigation view is built, which is pointless while nothing is marked.
    if (marked.is_empty())
        return;
    const float t = tile_size();
    const world::interaction::navigation::NavigationMap navigation(map);
    for (const GridArea& area : marked) {
        // The search starts from the anchor tile. Each marked entity is searched separately, so
        // tiles within reach of two of them are drawn twice.
        const auto reach =
            world::interaction::navigation::tiles_within_cost(navigation, {area.x, area.y}, REACH_LIMIT);
        for (const auto& tile : reach)
            rounded_square(*gizmos, tile_centre(tile.x, tile.y, t), 0.8f * t, IN_REACH);
    }
}

void configure_player_on_spawn(Commands commands,
                               Query<Entity, engine::ecs::Added<actors::tags::Player>> players) {
    // The Added filter picks up each player when its tag appears, so the observers are not
    // attached again on later frames.
    for (Entity player : players) {
        auto entity = commands.entity(player);
        entity.observe(&attach_player_debug);
        entity.observe(&detach_player_debug);
    }
}

void attach_player_debug(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> over,
                         Commands commands, Query<Entity, With<actors::tags::Player>> players) {
    // An entity without the Player tag stays unmarked even if it still carries this observer. The
    // marker is queued, so the reach is drawn only after the commands are applied.
    if (players.contains(over.entity()))
        commands.entity(over.entity()).insert(ShouldRenderPlayerVisuals{});
}

void detach_player_debug(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> out,
                         Commands commands, Query<Entity, With<actors::tags::Player>> players) {
    if (players.contains(out.entity()))
        commands.entity(out.entity()).remove<ShouldRenderPlayerVisuals>();
}

void set_health_percent(Res<engine::input::ButtonInput<KeyCode>> keys,
                        interface::components::tools::stat_bar_tweener::StatBarTweener bars) {
    if (!keys->just_pressed(KeyCode::F1))
        return;
    // The unit value is scaled to a percentage: 0.37 sends the bar to 37.
    bars.animate_bar("health_bar", norrick_dice::random_unit_float() * 100.0f);
}

} // namespace duskmere::graphics::debugging
