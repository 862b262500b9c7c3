/*
 * Turns the player's input into a QueuedAction on the player entity. AwaitingPlayerInput opens the
 * choice at the turn's start, and queuing an action takes it off again in the same chain of
 * commands. A move takes one step after its markers appear, the pick of a path; an ability takes
 * two, first the pick that asks for target markers and then a click on one of them. The
 * SelectedAbility resource links those two steps, so it is cleared whenever the choice is dropped.
 */
#include "src/gameplay/combat_mode/player_turn.hpp"

#include <cstdint>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"

namespace duskmere::gameplay::combat_mode::player_turn {

using namespace engine::ecs;
using actions::CombatActionType;
using actions::QueuedAction;
using damage_indicator::CombatFeedbackText;
using damage_indicator::TARGETING_YELLOW;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::GridSpeed;
using interface::combat_actions::CombatAction;

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::player_turn";
constexpr const char* NO_VALID_TARGETS = "No Valid Targets";
constexpr const char* NO_ITEM_LEFT = "No item left";

// The text floated over the player when a pick arms no markers; none when they were asked for or
// the ability is unknown.
const char* unarmed_text(TargetTilesOutcome outcome) {
    switch (outcome) {
    case TargetTilesOutcome::NoValidTargets:
        return NO_VALID_TARGETS;
    case TargetTilesOutcome::NoItemLeft:
        return NO_ITEM_LEFT;
    case TargetTilesOutcome::Requested:
    case TargetTilesOutcome::NotFound:
        break;
    }
    return nullptr;
}
} // namespace

// A caster without an ItemStore is not refused here; a null store is passed on, and the outcome
// tells the caller what came of the request.
TargetTilesOutcome AbilityTargeting::request_markers(Commands& commands, Entity caster,
                                                     std::string_view ability_id,
                                                     std::optional<std::string_view> item_id) const {
    const auto store = stores.get(caster);
    return interface::ability_target_tiles::compute_ability_target_tiles(
        commands, targeting, tracker.get(), handles.get(), definitions.get(), caster, ability_id, item_id,
        store ? &*store : nullptr);
}

// Shared by the End Turn button and the skip key, so both give up the turn through the same free
// action.
QueuedAction wait_action() {
    QueuedAction wait;
    wait.action_type = CombatActionType::Wait;
    wait.cost = 0;
    return wait;
}

void player_turn_start(MessageReader<manager::TurnStarted> turns, Commands commands,
                       Query<Entity, With<actors::tags::Player>> players) {
    for (const manager::TurnStarted* turn : turns.read()) {
        if (players.contains(turn->entity)) {
            commands.entity(turn->entity).insert(AwaitingPlayerInput{});
            // A pick left from an earlier turn would otherwise make spawn_player_movement ask for
            // its markers again instead of offering a move.
            commands.remove_resource<SelectedAbility>();
        } else {
            engine::log::debug(LOG_TARGET, "Turn started for non-player entity: {}", turn->entity);
        }
    }
}

// Acts on buttons only while the player is awaiting input and the turn is theirs. Move and Attack
// merely bring up markers and leave the player waiting; EndTurn alone queues an action.
void translate_ui_events(
    MessageReader<interface::combat_actions::SelectCombatActionEvent> choices,
    Res<transition::CombatState> state, Commands commands,
    Query<Entity, const GridSpeed&, With<actors::tags::Player>, With<AwaitingPlayerInput>> players,
    AbilityTargeting targeting, abilities::status::manager::ControlMarkers markers,
    MessageWriter<CombatFeedbackText> feedback) {
    std::optional<CombatAction> choice;
    // Every message is read but only the last counts: Attack followed by EndTurn in one batch just
    // ends the turn.
    for (const auto* message : choices.read())
        choice = message->action;
    if (!choice)
        return;
    const auto& current = state->current_turn;
    engine::log::info(LOG_TARGET, "Processing UI events: {} in turn {}",
                      interface::combat_actions::name(*choice),
                      current ? fmt::format("Some({})", *current) : std::string("None"));
    for (auto [player, speed] : players) {
        // With no current turn the optional is empty and equals no player, so the choice is
        // dropped.
        if (current != player)
            continue;
        switch (*choice) {
        case CombatAction::Move:
            // Cleared first, or spawn_player_movement would later bring back the ability's markers
            // instead of the move's.
            commands.remove_resource<SelectedAbility>();
            if (abilities::status::manager::is_movement_prevented(markers, player))
                feedback.write(CombatFeedbackText{player, "rooted", TARGETING_YELLOW});
            else
                commands.write_message(selectors::movement::SpawnMoveSelector{player, speed.value});
            break;
        case CombatAction::Attack:
            // A basic attack goes the same way as any ability, by a fixed id and with no item
            // behind it.
            if (const char* text =
                    unarmed_text(targeting.request_markers(commands, player, "basic_attack", std::nullopt)))
                feedback.write(CombatFeedbackText{player, text, TARGETING_YELLOW});
            break;
        // Nothing to do yet for these; the ability or item itself arrives as a SelectAbilityEvent
        // in handle_ability_grid_selection.
        case CombatAction::Abilities:
        case CombatAction::Spells:
        case CombatAction::Items:
            break;
        case CombatAction::EndTurn:
            // Input is closed together with the queuing, so a later button press finds no waiting
            // player.
            commands.entity(player).insert(wait_action()).remove<AwaitingPlayerInput>();
            break;
        }
    }
}

void handle_ability_grid_selection(
    MessageReader<interface::ability_grid::SelectAbilityEvent> picks, Res<transition::CombatState> state,
    Commands commands, Query<Entity, With<actors::tags::Player>, With<AwaitingPlayerInput>> players,
    AbilityTargeting targeting, MessageWriter<CombatFeedbackText> feedback) {
    const interface::ability_grid::SelectAbilityEvent* pick = nullptr;
    // As with the buttons, the last pick read wins.
    for (const auto* message : picks.read())
        pick = message;
    if (!pick)
        return;
    auto player = players.single();
    if (!player || state->current_turn != *player)
        return;
    // Only a view of the id held by the message, so it must not be kept beyond this call.
    std::optional<std::string_view> item;
    if (pick->item_id)
        item = *pick->item_id;
    // Queues nothing: on success the player goes on waiting until a marker is clicked.
    if (const char* text = unarmed_text(targeting.request_markers(commands, *player, pick->ability_id, item)))
        feedback.write(CombatFeedbackText{*player, text, TARGETING_YELLOW});
}

// Turns a click on a skill marker into a queued cast of the selected ability. Clicks are handled
// one by one, and one that fails a check is skipped without ending the player's input.
void handle_player_skill_event(MessageReader<selectors::skill::SkillSelectorSelected> clicks,
                               std::optional<Res<SelectedAbility>> selected,
                               Res<transition::CombatState> state, Commands commands,
                               Query<Entity, With<actors::tags::Player>> players,
                               Query<const items::item_store::ItemStore&> stores,
                               Res<norrick_gridcore::tracking::GridTracker> tracker,
                               MessageWriter<CombatFeedbackText> feedback) {
    for (const auto* click : clicks.read()) {
        const Entity source = click->source;
        const bool is_turn_player = players.contains(source) && state->current_turn == source;
        // The warning is kept for the player whose turn it is; for any other source a click
        // without a selection is dropped silently.
        if (!selected) {
            if (is_turn_player)
                engine::log::warn(LOG_TARGET, "Skill selector event but no ability selected");
            continue;
        }
        if (!is_turn_player) {
            engine::log::info(LOG_TARGET, "Skill marker pick for {} ignored: not its turn", source);
            continue;
        }
        const SelectedAbility& ability = selected->get();

        if (ability.item_source) {
            if (auto store = stores.get(source)) {
                // The stock is counted again at the click, since it may have changed after the
                // markers were asked for. With none left nothing is queued and the selection is
                // dropped, so the player can choose anew.
                if (items::item_store::count_in_store(*store, *ability.item_source) == 0) {
                    feedback.write(CombatFeedbackText{source, NO_ITEM_LEFT, TARGETING_YELLOW});
                    commands.remove_resource<SelectedAbility>();
                    continue;
                }
                // Put on the caster beside the action, because the cast request below names only
                // the ability.
                commands.entity(source).insert(items::use_item::ItemSource{*ability.item_source});
            } else {
                // The cast still goes ahead in this case, only without an ItemSource.
                engine::log::warn(LOG_TARGET,
                                  "handle_player_skill_event: no ItemStore on {}; item source \"{}\" skipped",
                                  source, *ability.item_source);
            }
        }

        // Clicked ground with nobody on it keeps these values: no target entity, and the clicked
        // tile itself.
        std::optional<Entity> target;
        IVec2 tile = click->location;
        if (auto here = tracker->entities_at(click->location.x, click->location.y); !here.empty()) {
            target = here.front();
            // For a target filling several cells the aim moves to the one nearest the caster's
            // first cell, counted in steps along the axes. With the caster at (2,2) and a target
            // on (4,2), (5,2), (4,3) and (5,3), a click on (5,3) gives distances 2, 3, 3 and 4, so
            // the tile becomes (4,2).
            const auto own = tracker->cells_of(source);
            const auto theirs = tracker->cells_of(*target);
            // If the tracker lacks cells for either side, the clicked tile stands.
            if (!own.empty() && !theirs.empty()) {
                std::int64_t best = -1;
                for (const auto& cell : theirs) {
                    // Widened to 64 bits before subtracting, so that coordinates far apart cannot
                    // overflow.
                    const std::int64_t d = std::llabs(std::int64_t(cell.x) - own.front().x) +
                                           std::llabs(std::int64_t(cell.y) - own.front().y);
                    // A negative best means no cell has been measured yet. The strict comparison
                    // leaves a tie with the cell listed first.
                    if (best < 0 || d < best) {
                        best = d;
                        tile = {cell.x, cell.y};
                    }
                }
            }
        }

        QueuedAction skill;
        skill.action_type = CombatActionType::Skill;
        skill.target = target;
        skill.cost = 0;
        // Carries both the entity and the adjusted tile; on empty ground the tile alone says where
        // to aim.
        skill.ability_request = abilities::cast_request::AbilityCastRequest{
            ability.ability_id, abilities::cast_request::RequestedTargeting{target, tile, std::nullopt}, 0};
        commands.entity(source).insert(std::move(skill)).remove<AwaitingPlayerInput>();
    }
}

// Skips the turn on Space. Unlike the EndTurn button it also empties the action points.
void handle_player_turn_stub(
    Res<engine::input::ButtonInput<engine::input::KeyCode>> keys, Res<transition::CombatState> state,
    Commands commands,
    Query<Entity, std::optional<Mut<ActionPointState>>, With<actors::tags::Player>, With<AwaitingPlayerInput>>
        players) {
    if (!keys->just_pressed(engine::input::KeyCode::Space))
        return;
    for (auto [player, points] : players) {
        if (state->current_turn != player)
            continue;
        engine::log::info(LOG_TARGET, "Player skipping turn");
        commands.entity(player).insert(wait_action()).remove<AwaitingPlayerInput>();
        // The points are optional in the query, so a player without ActionPointState can skip as
        // well.
        if (points)
            (*points)->value = 0;
    }
}

// Keeps a waiting player supplied with markers: those of the selected ability if they can be
// shown, otherwise those for moving. It also restores them after they have been cleared without an
// action being queued.
void spawn_player_movement(Commands commands,
                           Query<Entity, const GridSpeed&, With<actors::tags::Player>,
                                 With<AwaitingPlayerInput>, Without<actions::ExecutingAction>>
                               players,
                           Query<Entity, With<selectors::SelectorSets>> marked,
                           std::optional<Res<SelectedAbility>> selected, AbilityTargeting targeting,
                           abilities::status::manager::ControlMarkers held) {
    // Any entity still holding selector markers stops this, so repeated runs do not stack a second
    // set on the first.
    if (!marked.is_empty())
        return;
    for (auto [player, speed] : players) {
        if (selected) {
            const SelectedAbility& ability = selected->get();
            std::optional<std::string_view> item;
            if (ability.item_source)
                item = *ability.item_source;
            // Only Requested keeps the selection. Any other outcome drops it without a floating
            // text and falls through to the move markers.
            if (targeting.request_markers(commands, player, ability.ability_id, item) ==
                TargetTilesOutcome::Requested)
                continue;
            commands.remove_resource<SelectedAbility>();
        }
        // A rooted or stunned player has nowhere to walk.
        if (!abilities::status::manager::is_movement_prevented(held, player))
            commands.write_message(selectors::movement::SpawnMoveSelector{player, speed.value});
    }
}

// Unlike the button choices, every pick is looked at, and those not from the player whose turn it
// is are ignored.
void handle_player_movement_event(MessageReader<selectors::movement::MoveSelectorPathSelected> picks,
                                  Res<transition::CombatState> state, Commands commands,
                                  Query<Entity, With<actors::tags::Player>> players) {
    for (const auto* pick : picks.read()) {
        if (!players.contains(pick->source) || state->current_turn != pick->source)
            continue;
        QueuedAction move;
        move.action_type = CombatActionType::Move;
        // The path is copied back to front: a pick of (3,1), (2,1), (1,1) is queued as (1,1),
        // (2,1), (3,1).
        move.target_area = std::vector<IVec2>(pick->path.rbegin(), pick->path.rend());
        // The price comes from the pick itself and is not worked out again from the path.
        move.cost = pick->cost;
        commands.entity(pick->source).insert(std::move(move)).remove<AwaitingPlayerInput>();
    }
}

// Forgets the pick and nothing else: markers already shown and the player's waiting state are left
// as they are.
void remove_selected_ability(Commands commands) {
    commands.remove_resource<SelectedAbility>();
}

} // namespace duskmere::gameplay::combat_mode::player_turn
