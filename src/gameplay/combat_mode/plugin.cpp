#include "src/gameplay/combat_mode/plugin.hpp"

#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/abilities/systems/multi_turn.hpp"
#include "src/gameplay/abilities/systems/phases.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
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

} // namespace

void plugin(App& app) {
    app.insert_resource(transition::CombatState{});
    app.insert_resource(abilities::components::PendingAbilities{});
    app.insert_resource(abilities::components::AbilityExecutionContext{});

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

    app.add_systems(OnExit(system::state::GameState::InGame), clear_pending_abilities);
}

} // namespace duskmere::gameplay::combat_mode
