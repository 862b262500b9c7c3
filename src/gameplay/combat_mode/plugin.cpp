#include "src/gameplay/combat_mode/plugin.hpp"

#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/completion.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/system/state.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"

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
    // Written by the in-game screen's bar and ability grid.
    app.add_message<interface::combat_actions::SelectCombatActionEvent>();
    app.add_message<interface::ability_grid::SelectAbilityEvent>();

    using namespace combat_resolution;
    app.add_systems(Update, systems(hold_player_death_frame, despawn_death, summons::despawn_expired_summons));
    app.add_systems(Update, SystemConfigs(summons::tick_summon_lifetimes).run_if(mode_manager::is_combat_mode));

    using namespace player_turn;
    app.add_systems(Update, systems(player_turn_start).in_set(CombatSet::TurnStart));
    app.add_systems(Update, systems(spawn_player_movement, handle_player_turn_stub, handle_player_movement_event,
                                    handle_player_skill_event, translate_ui_events, handle_ability_grid_selection)
                                .in_set(CombatSet::TurnDecisions));
    app.add_systems(Update, chain(movement::start_combat_move, handle_combat_resolution, handle_death)
                                .in_set(CombatSet::ActionExecution));
    app.add_systems(Update, chain(completion::complete_skill_actions, completion::end_turn_on_parked_cast)
                                .in_set(CombatSet::AbilityExecution));
    app.add_systems(Update, systems(animation::track_animation_start, animation::on_animation_complete_event,
                                    movement::on_combat_move_complete, completion::on_action_complete,
                                    animation::block_turn_advancement_during_animation)
                                .in_set(CombatSet::AnimationTracking));
    // A pick made in one game must not come back in the next.
    app.add_systems(OnExit(system::state::GameState::InGame), remove_selected_ability);
}

} // namespace

void plugin(App& app) {
    app.add_plugins(damage_indicator::DamageIndicatorPlugin{}, combat_log::plugin);

    app.insert_resource(transition::CombatState{});
    app.insert_resource(abilities::components::PendingAbilities{});
    app.insert_resource(abilities::components::AbilityExecutionContext{});

    app.add_message<transition::EnterCombat>();
    app.add_message<transition::ExitCombat>();
    app.add_message<movement::CombatActionComplete>();
    app.add_message<manager::TurnStarted>();
    app.add_message<manager::TurnEnded>();
    app.add_message<animation::AttackExecuted>();
    app.add_message<summons::SummonExpired>();

    app.configure_sets(Update, chain_sets(CombatSet::TurnInitialization, CombatSet::TurnStart,
                                          CombatSet::TurnDecisions, CombatSet::AbilityInitiation,
                                          CombatSet::ActionExecution, CombatSet::AbilityExecution,
                                          CombatSet::AnimationTracking, CombatSet::TurnAdvancement)
                                   .run_if(mode_manager::is_combat_mode));

    using namespace abilities::systems::initiation;
    app.add_systems(Update, chain(validate_ability_usage_system, create_pending_ability_system,
                                  items::use_item::consume_item_on_cast_accepted,
                                  items::use_item::cleanup_item_source_on_failed_cast,
                                  apply_ability_costs_system, start_caster_animation_system)
                                .in_set(CombatSet::AbilityInitiation));

    app.add_systems(OnExit(system::state::GameState::InGame), clear_pending_abilities);

    add_player_side_systems(app);
}

} // namespace duskmere::gameplay::combat_mode
