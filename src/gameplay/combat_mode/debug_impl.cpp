/*
 * Two of these systems step in or draw: a key press flips between combat and exploring, and
 * pending casts of delayed abilities are outlined on the map. The rest turn component changes and
 * turn messages into log lines. Only the toggle alters the game. It starts a fight by sending a
 * message with the list of fighters, but ends one on the spot by stripping the combatants and then
 * writing the mode itself.
 */
#include "src/gameplay/combat_mode/debug_impl.hpp"

#include "engine/log/log.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/combat_mode/transition_systems.hpp"

#include <vector>

namespace duskmere::gameplay::combat_mode::debug_impl {

using namespace engine::ecs;
using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::ActionPointState;

namespace {
// Used both for the log lines and for the filter test in debug_action_points; the two must agree,
// or the test would answer for another target.
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::debug_impl";
constexpr engine::render::Color TARGET_ORANGE = engine::render::Color::srgba(0.984f, 0.420f, 0.114f, 1.0f);
} // namespace

// The current mode decides the direction of the switch: in Combat the key leaves the fight, in any
// other mode it starts one.
void debug_toggle_combat_mode(Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                              ResMut<mode_manager::GameplayMode> mode,
                              Query<Entity, With<actors::tags::Player>> players,
                              Query<Entity, With<turn_order::Combatant>> combatants,
                              MessageWriter<transition::EnterCombat> enter, Commands commands) {
    if (!keys->just_pressed(engine::input::KeyCode::F2))
        return;
    if (mode.get().value == mode_manager::GameplayModeKind::Combat) {
        engine::log::info(LOG_TARGET, "DEBUG: Switching to Explore mode (F2)");
        // The action in progress goes too: left behind it would hold up the next fight.
        for (Entity e : combatants)
            transition::strip_combat_components(commands, e);
        mode->value = mode_manager::GameplayModeKind::Explore;
        return;
    }
    engine::log::info(LOG_TARGET, "DEBUG: Switching to Combat mode (F2)");
    std::vector<Entity> list;
    // Without a player the list stays empty, yet the message still goes out and the log reports 0
    // entities.
    if (auto player = players.single()) {
        list.push_back(*player);
        // Full and current points go on together, so the fight opens at 3/3 and not with one half
        // missing.
        commands.entity(*player).insert(ActionPoints{3}, ActionPointState{3});
    }
    // Logged before the list is moved into the message, since its size means nothing afterwards.
    engine::log::info(LOG_TARGET, "DEBUG: Starting combat with {} entities", list.size());
    // The mode is not touched on this path; entering the fight is left to the message.
    enter.write(transition::EnterCombat{std::move(list)});
}

void render_pending_ability_targets(
    Res<abilities::components::PendingAbilities> pending,
    std::optional<Res<assets::setup::AssetHandles>> handles,
    std::optional<Res<engine::asset::Assets<abilities::ability_def::AbilityDef>>> defs,
    std::optional<ResMut<engine::render::Gizmos>> gizmos) {
    // Assets, definitions and gizmos are optional parameters, so this can be called before they
    // exist and then draws nothing.
    if (!handles || !defs || !gizmos || pending->empty())
        return;
    // Read once, so that every mark of this pass uses the same tile size.
    const float tile = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
    for (const auto& cast : pending->records()) {
        const auto handle = assets::setup::fetch((*handles)->abilities, cast.ability_id);
        if (!handle)
            continue;
        const auto* def = (*defs)->get(*handle);
        if (!def || !std::holds_alternative<abilities::execution::DelayedAbilityDef>(def->execution.value))
            continue;
        // The cached area wins over the single chosen tile. A cast with neither leaves the list
        // empty and draws nothing.
        std::vector<engine::math::IVec2> tiles;
        if (cast.targeting.cached_affected_tiles)
            tiles = *cast.targeting.cached_affected_tiles;
        else if (cast.targeting.selected_tile)
            tiles.push_back(*cast.targeting.selected_tile);
        for (const auto& t : tiles) {
            // Half a tile is added to get from the tile's corner to its middle: with a tile size
            // of 16, column 3 gives 3 * 16 + 8 = 56.
            const engine::render::Vec2 centre{static_cast<float>(t.x) * tile + tile / 2.0f,
                                              static_cast<float>(t.y) * tile + tile / 2.0f};
            // Shorter than the circle's radius of 0.45 tiles, so the cross stays inside the ring.
            const float arm = 0.35f * tile;
            (*gizmos)->circle_2d(centre, 0.45f * tile, TARGET_ORANGE, 32);
            (*gizmos)->line_2d({centre.x - arm, centre.y}, {centre.x + arm, centre.y}, TARGET_ORANGE);
            (*gizmos)->line_2d({centre.x, centre.y - arm}, {centre.x, centre.y + arm}, TARGET_ORANGE);
        }
    }
}

// The Changed filter keeps this to one line per change instead of one per frame for an ongoing
// animation.
void debug_animation_states(
    Query<Entity, With<actions::ExecutingAction>, Changed<animation::IsAnimatingAction>> animating) {
    for (Entity e : animating)
        engine::log::debug(LOG_TARGET, "Animation State - Entity: {} is animating an action", e);
}

void debug_action_points(
    Query<Entity, const ActionPointState&, const ActionPoints*, Changed<ActionPointState>> changed) {
    // The walk only feeds debug lines; with those filtered out it would visit every combatant each
    // frame for nothing.
    if (!engine::log::filter().enabled(engine::log::Level::Debug, LOG_TARGET))
        return;
    for (auto [e, left, full] : changed) {
        // The maximum is optional: an entity with 2 points left logs "2/3" when its ActionPoints
        // say 3, and "2/None" when it has none.
        if (full)
            engine::log::debug(LOG_TARGET, "AP Change - Entity: {}, Current: {}/{}", e, left.value,
                               full->value);
        else
            engine::log::debug(LOG_TARGET, "AP Change - Entity: {}, Current: {}/None", e, left.value);
    }
}

void log_turn_ended(MessageReader<manager::TurnEnded> turns) {
    turns.for_each([](const manager::TurnEnded& turn) {
        engine::log::info(LOG_TARGET, "Turn ended for entity: {}", turn.entity);
    });
}

namespace turn_logging {
void log_turn_started(MessageReader<manager::TurnStarted> turns) {
    turns.for_each([](const manager::TurnStarted& turn) {
        // A target of its own, so that turn starts can be filtered apart from the other lines
        // here.
        engine::log::info("duskmere::gameplay::combat_mode::debug_impl::turn_logging",
                          "Turn started for entity: {}", turn.entity);
    });
}
} // namespace turn_logging

} // namespace duskmere::gameplay::combat_mode::debug_impl
