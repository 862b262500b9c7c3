#include "src/gameplay/combat_mode/plugin.hpp"

#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/abilities/systems/multi_turn.hpp"
#include "src/gameplay/abilities/systems/phases.hpp"
#include "src/gameplay/combat_mode/action_systems.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/completion.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/debug_impl.hpp"
#include "src/gameplay/combat_mode/hazards.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/transition_systems.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement_markers.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::combat_mode {

using namespace engine::app;

namespace {

// Casts in flight belong to the fight on this map; a game left mid-fight must not carry them into
// the next. The counter stays, so ids are never reused.
void clear_pending_abilities(engine::ecs::ResMut<abilities::components::PendingAbilities> pending) {
    if (!pending.get().empty())
        pending->clear();
}

// The player's choices, the end of every action, hits and deaths, and summon lifetimes.
void add_player_side_systems(App& app) {
    // Written by the in-game screen's bar.
    app.add_message<interface::combat_actions::SelectCombatActionEvent>();

    using namespace combat_resolution;
    app.add_systems(Update, systems(hold_player_death_frame, despawn_death));
    // A summon's last turn is counted as it ends, and the summon leaves in that frame: it is out of
    // the turn order and off the grid before the next fighter starts its turn and chooses. The exit
    // also runs outside a fight, for the expiries its end announces.
    app.add_systems(Update, SystemConfigs(summons::tick_summon_lifetimes)
                                .after(turn_order::advance_turn)
                                .in_set(CombatSet::TurnAdvancement));
    app.add_systems(Update, SystemConfigs(summons::despawn_expired_summons)
                                .after(summons::tick_summon_lifetimes)
                                .before(transition::check_combat_end_conditions));

    using namespace player_turn;
    // The stunned-turn skip takes the waiting mark off a stunned player again.
    app.add_systems(Update, SystemConfigs(player_turn_start)
                                .before(abilities::status::manager::skip_stunned_turn_system)
                                .in_set(CombatSet::TurnStart));
    app.add_systems(Update,
                    systems(spawn_player_movement, handle_player_turn_stub, handle_player_movement_event,
                            handle_player_skill_event, translate_ui_events, handle_ability_grid_selection)
                        .in_set(CombatSet::TurnDecisions));
    app.add_systems(Update, SystemConfigs(movement::start_combat_move)
                                .after(actions::execute_queued_actions)
                                .in_set(CombatSet::ActionExecution));
    // Deaths are resolved once every blow of the frame has landed (casts in the execution set,
    // basic attacks as their animation ends) and before the turn moves on, so a fighter killed in a
    // frame is gone from that frame on: the turn order drops it before it could be given a turn,
    // and no later frame can target it.
    app.add_systems(Update, SystemConfigs(handle_death)
                                .after(abilities::systems::multi_turn::handle_interrupted_abilities_system)
                                .before(turn_order::remove_dead_from_turn_order)
                                .in_set(CombatSet::TurnAdvancement));
    app.add_systems(Update, SystemConfigs(completion::bind_skill_action_casts)
                                .after(abilities::systems::initiation::create_pending_ability_system)
                                .in_set(CombatSet::AbilityInitiation));
    app.add_systems(Update, chain(completion::complete_skill_actions, completion::end_turn_on_parked_cast)
                                .after(abilities::systems::initiation::execute_complete_phase_system)
                                .in_set(CombatSet::AbilityExecution));
    app.add_systems(Update, systems(animation::track_animation_start, animation::on_animation_complete_event,
                                    movement::on_combat_move_complete, completion::on_action_complete,
                                    animation::block_turn_advancement_during_animation)
                                .in_set(CombatSet::AnimationTracking));
    // A basic attack's blow lands in the frame its animation ends, ahead of that frame's turn
    // advance: the turn never moves on with a blow still to land.
    app.add_systems(Update, SystemConfigs(handle_combat_resolution)
                                .after(animation::on_animation_complete_event)
                                .in_set(CombatSet::AnimationTracking));
    // A pick made in one game must not come back in the next.
    app.add_systems(OnExit(system::state::GameState::InGame), remove_selected_ability);
}

} // namespace

// Someone waits for a turn besides the fighter whose turn is about to start.
bool combat_has_queued_turns(engine::ecs::Res<transition::CombatState> state) {
    return state->turn_queue.size() > (state->turn_to_start ? 1u : 0u);
}

namespace {

// The player's character has fallen on its own turn. The fight ends in defeat then even with
// nobody left waiting for a turn, as when the player falls with its last foe: a fallen player takes
// no more input, so its turn would never end.
bool fallen_player_holds_the_turn(
    engine::ecs::Res<transition::CombatState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<combat_resolution::Defeated>>
        fallen) {
    return state->current_turn && fallen.contains(*state->current_turn);
}

bool a_foe_left(engine::ecs::Res<transition::CombatState> state) {
    return state->foe_left;
}

} // namespace

void plugin(App& app) {
    app.add_plugins(damage_indicator::DamageIndicatorPlugin{}, combat_log::plugin);

    app.insert_resource(transition::CombatState{});
    app.insert_resource(abilities::components::PendingAbilities{});
    app.insert_resource(abilities::components::AbilityExecutionContext{});
    app.insert_resource(turn_order::TurnPacing{});

    app.add_message<transition::EnterCombat>();
    app.add_message<transition::ExitCombat>();
    app.add_message<movement::CombatActionComplete>();
    app.add_message<manager::TurnStarted>();
    app.add_message<manager::TurnEnded>();
    app.add_message<animation::AttackExecuted>();
    app.add_message<summons::SummonExpired>();
    // Written by the status tick of a turn start (a stunned combatant's "Stunned!").
    app.add_message<damage_indicator::CombatFeedbackText>();

    // Fights begin and end after the frame's combat sets have run, so no combat system runs on a
    // fight that has already been left, or sees half of a fight's start. The turn a frame's advance
    // made due starts only after that: a fight won or lost in the frame starts no further turn.
    using namespace transition;
    app.add_systems(
        Update,
        chain(on_enter_combat,
              SystemConfigs(check_combat_end_conditions)
                  .run_if(and_(Condition(mode_manager::is_combat_mode),
                               or_(Condition(combat_has_queued_turns),
                                   or_(Condition(fallen_player_holds_the_turn), Condition(a_foe_left))))),
              on_exit_combat, complete_casts_on_exit_combat,
              SystemConfigs(turn_order::start_next_turn).run_if(mode_manager::is_combat_mode))
            .after(CombatSet::TurnAdvancement));
    app.add_systems(Update, SystemConfigs(clear_selectors_outside_combat)
                                .run_if(not_(Condition(mode_manager::is_combat_mode)))
                                .after(selectors::movement::spawn_movement_selector_set)
                                .after(selectors::skill::spawn_skill_selector_set));

    app.configure_sets(Update, chain_sets(CombatSet::TurnInitialization, CombatSet::TurnStart,
                                          CombatSet::TurnDecisions, CombatSet::AbilityInitiation,
                                          CombatSet::ActionExecution, CombatSet::AbilityExecution,
                                          CombatSet::AnimationTracking, CombatSet::TurnAdvancement)
                                   .run_if(mode_manager::is_combat_mode));

    using namespace turn_order;
    app.add_systems(Update,
                    systems(build_turn_queue, enroll_new_combatants).in_set(CombatSet::TurnInitialization));
    app.add_systems(
        Update,
        systems(reset_action_points_on_turn_start, regen_mana_on_turn_start).in_set(CombatSet::TurnStart));
    using abilities::status::manager::skip_stunned_turn_system;
    using abilities::status::manager::tick_status_effects_system;
    app.add_systems(Update, chain(skip_stunned_turn_system, tick_status_effects_system)
                                .after(reset_action_points_on_turn_start)
                                .in_set(CombatSet::TurnStart));
    app.add_systems(Update, chain(hazards::tick_hazard_lifetimes_on_turn_start,
                                  hazards::apply_hazard_effects_on_turn_start)
                                .after(tick_status_effects_system)
                                .in_set(CombatSet::TurnStart));
    app.add_systems(Update, systems(ai::ai_decision_system).in_set(CombatSet::TurnDecisions));

    using namespace abilities::systems::initiation;
    app.add_systems(Update, chain(validate_ability_usage_system, create_pending_ability_system,
                                  items::use_item::consume_item_on_cast_accepted,
                                  items::use_item::cleanup_item_source_on_failed_cast,
                                  apply_ability_costs_system, start_caster_animation_system)
                                .in_set(CombatSet::AbilityInitiation));
    app.add_systems(Update, chain(actions::execute_queued_actions).in_set(CombatSet::ActionExecution));
    app.add_systems(Update,
                    chain(remove_dead_from_turn_order, advance_turn).in_set(CombatSet::TurnAdvancement));

    // Casts carried across turns: countdowns at turn starts, re-checks before resolution, and
    // interruptions once the turn's actions are done.
    app.add_message<manager::TurnStarted>();
    app.add_message<manager::TurnEnded>();
    app.add_message<damage_indicator::CombatFeedbackText>();
    {
        using namespace abilities::systems::multi_turn;
        app.add_systems(Update, chain(tick_cooldowns_system, advance_pending_abilities_system,
                                      process_sustain_phase_system, check_completion_triggers_system)
                                    .in_set(CombatSet::TurnStart));
        app.add_systems(Update, chain(revalidate_targets_system, handle_failed_abilities_system)
                                    .in_set(CombatSet::AbilityInitiation));
        app.add_systems(Update,
                        chain(check_interruption_conditions_system, handle_interrupted_abilities_system)
                            .in_set(CombatSet::TurnAdvancement));
    }
    // Ordered after the initiation set in its own right as well: the set chain links neighbouring
    // sets only, and an empty set between them would leave the casts' new components unapplied.
    app.add_systems(Update, execution_system_set()
                                .chain()
                                .in_set(CombatSet::AbilityExecution)
                                .after(CombatSet::AbilityInitiation));

    using namespace debug_impl;
    app.add_systems(Update, systems(debug_action_points, debug_animation_states, debug_combat_transition,
                                    render_pending_ability_targets)
                                .run_if(mode_manager::is_combat_mode));
    app.add_systems(Update, systems(ai::debug_ai_decisions).run_if(mode_manager::is_combat_mode));
    app.add_systems(Last, systems(turn_logging::log_turn_started, log_turn_ended));
    // Outside a game there is nobody to fight, and a switch to combat would only lock explore input.
    // Ahead of the entry so that the points it gives the player are in place when the player enrols.
    app.add_systems(Update, SystemConfigs(debug_toggle_combat_mode)
                                .run_if(in_state(system::state::GameState::InGame))
                                .before(on_enter_combat));

    app.add_systems(OnExit(system::state::GameState::InGame), reset_combat_state);
    app.add_systems(OnExit(system::state::GameState::InGame), clear_pending_abilities);

    add_player_side_systems(app);
}

} // namespace duskmere::gameplay::combat_mode
