#include "src/gameplay/combat_mode/plugin.hpp"

#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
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
}

} // namespace duskmere::gameplay::combat_mode
