/*
 * Turns held directions and pointer presses into a MovementTarget on the player, and turns the
 * walk's own messages into the ones the rest of the game hears. The two inputs are told apart by
 * their InputSource: a held direction writes Immediate and takes it back on release, a press
 * writes Defer. An open inventory or transfer screen blocks both inputs and strips a walk under
 * way before movement processing runs in the same frame.
 */
#include "src/gameplay/explore_mode/input.hpp"

#include "engine/app/app.hpp"

#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskmere::gameplay::explore_mode {

using actors::controls::AdventureAction;
using movement::processing::InputSource;
using movement::processing::MovementPath;
using movement::processing::MovementTarget;

std::int32_t axis_step(float value) {
    if (std::isnan(value) || std::abs(value) <= 0.002f)
        return 0;
    return value < 0.0f ? -1 : 1;
}

namespace {
std::int32_t saturate_floor(float v) {
    if (std::isnan(v))
        return 0;
    // Floor rather than truncation: with a tile size of 32, x = -8 gives -0.25 and belongs to tile
    // -1, where a plain cast would give 0.
    const float f = std::floor(v);
    // Casting a float outside the 32-bit range is undefined, so both limits are tested first; 2^31
    // is already too large, while -2^31 still fits.
    if (f >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (f < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}
} // namespace

IVec2 tile_at(engine::math::Vec2 world, float tile_size) {
    return {saturate_floor(world.x / tile_size), saturate_floor(world.y / tile_size)};
}

void handle_action_input(
    engine::ecs::Query<Entity, const GridArea&, const engine::input::ActionState<AdventureAction>&,
                       const MovementTarget*, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>>
        players,
    engine::ecs::Commands commands) {
    // With no direction held, only an Immediate target is dropped. A Defer target stays, or a walk
    // to a pressed tile would end on the next frame.
    for (auto [entity, area, actions, target] : players) {
        const auto axis = actions.axis_pair(AdventureAction::Move);
        // Each axis is judged alone, so a hold of (0.7, -0.7) gives (1, -1) and targets the
        // diagonal neighbour.
        const std::int32_t sx = axis_step(axis.x), sy = axis_step(axis.y);
        if (sx != 0 || sy != 0) {
            // Widened: a player at the edge of the 32-bit range targets the edge, not the far side.
            auto clamp = [](std::int64_t v) {
                return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
            };
            // This replaces a target set by a press, so a held direction takes over from that
            // walk. From (5, 3), holding right targets (6, 3).
            commands.entity(entity).insert(
                MovementTarget{InputSource::Immediate,
                               {clamp(std::int64_t(area.x) + sx), clamp(std::int64_t(area.y) + sy)}});
        } else if (target && target->source == InputSource::Immediate) {
            // The step under way keeps its IsMoving until its tween ends, so a quick re-press cannot
            // start a second step over it.
            commands.entity(entity).remove<MovementTarget, MovementPath>();
        }
    }
}

// Decides without changing anything; handle_mouse_input applies the result. A null mode refuses
// the press, while a null screen state counts as closed.
std::optional<std::pair<Entity, IVec2>>
press_target(const mode_manager::GameplayMode* mode,
             const items::interaction::InventoryScreenState* inventory,
             const items::interaction::TransferScreenState* transfer, const PressablePlayers& players,
             std::optional<engine::math::Vec2> world) {
    if (!mode || mode->value != mode_manager::GameplayModeKind::Explore)
        return std::nullopt;
    if ((inventory && inventory->open) || (transfer && transfer->container))
        return std::nullopt;
    // Exactly one player must match: with two the press is dropped rather than given to whichever
    // comes first.
    std::optional<std::pair<Entity, IVec2>> player;
    for (auto [entity, area] : players) {
        if (player)
            return std::nullopt;
        player.emplace(entity, IVec2{area.x, area.y});
    }
    if (!player || !world)
        return std::nullopt;
    // The tile size is read at each press, and relaxed order is enough because no other data
    // depends on this load.
    const IVec2 tile =
        tile_at(*world, static_cast<float>(norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed)));
    // Pressing the player's own tile gives nothing, so a target already set is not replaced.
    if (tile == player->second)
        return std::nullopt;
    return std::pair{player->first, tile};
}

void handle_mouse_input(engine::ecs::On<engine::picking::Pointer<engine::picking::Press>> press,
                        std::optional<engine::ecs::Res<mode_manager::GameplayMode>> mode,
                        std::optional<engine::ecs::Res<items::interaction::InventoryScreenState>> inventory,
                        std::optional<engine::ecs::Res<items::interaction::TransferScreenState>> transfer,
                        PressablePlayers players,
                        engine::ecs::Query<Entity, engine::ecs::With<engine::ui::Node>> ui_nodes,
                        system::camera::UnprojectManager unproject, engine::ecs::Commands commands) {
    if (press.target() != press.original_target())
        return;
    if (ui_nodes.contains(press.original_target()))
        return;
    if (!mode)
        return;
    const auto at = press.event().pointer_location.position;
    auto hit =
        press_target(&mode->get(), inventory ? &inventory->get() : nullptr,
                     transfer ? &transfer->get() : nullptr, players, unproject.screen_to_world(at.x, at.y));
    if (hit)
        commands.entity(hit->first).insert(MovementTarget{InputSource::Defer, hit->second});
}

void halt_walk_while_screen_open(
    std::optional<engine::ecs::Res<mode_manager::GameplayMode>> mode,
    std::optional<engine::ecs::Res<items::interaction::InventoryScreenState>> inventory,
    std::optional<engine::ecs::Res<items::interaction::TransferScreenState>> transfer,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Or<engine::ecs::With<MovementTarget>, engine::ecs::With<MovementPath>>>
        walkers,
    engine::ecs::Commands commands) {
    if (!mode || (*mode)->value != mode_manager::GameplayModeKind::Explore)
        return;
    if (items::interaction::no_screen_open(inventory, transfer))
        return;
    // The query matches a walker with either component, and both are removed together. IsMoving is
    // not touched, which lets the step in progress finish.
    for (Entity walker : walkers)
        commands.entity(walker).remove<MovementTarget, MovementPath>();
}

void translate_movement_events(
    engine::ecs::MessageReader<movement::processing::MovementSegmentCompleted> segments,
    engine::ecs::MessageReader<movement::processing::MovementReached> reached,
    engine::ecs::MessageWriter<MovedToTile> moved, engine::ecs::MessageWriter<MovementCompleted> completed) {
    // Messages are passed on one for one, and a run writes its tile entries before its
    // completions.
    for (const auto* s : segments.read())
        moved.write(MovedToTile{s->entity, s->tile});
    for (const auto* r : reached.read())
        completed.write(MovementCompleted{r->entity, r->tile});
}

void plugin(engine::app::App& app) {
    app.add_message<MovedToTile>();
    app.add_message<MovementCompleted>();
    // While a screen holds this system off, its release branch does not run either, so
    // halt_walk_while_screen_open is what clears a leftover Immediate target.
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&handle_action_input)
                        .run_if(mode_manager::explore_interaction_condition(
                            engine::app::Condition(&items::interaction::no_screen_open))));
    app.add_systems(engine::app::Update, &translate_movement_events);
    // Before the walk takes its next step in the same frame.
    app.add_systems(engine::app::PostUpdate, engine::app::SystemConfigs(&halt_walk_while_screen_open)
                                                 .before(&movement::processing::process_movement_target));
    // The observer is added without a run condition, so press_target makes the mode and screen
    // checks itself.
    app.add_observer(&handle_mouse_input);
}

} // namespace duskmere::gameplay::explore_mode
