#pragma once
// The end of an action: recognising when a skill action is over, and handing the turn back to the
// player (or to the AI's next decision) once any action completes.
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/transition.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::abilities {
namespace ability_def {
struct AbilityDef;
}
namespace components {
struct CastingAbility;
struct PendingAbilities;
} // namespace components
namespace cast_request {
struct FailedCastRequest;
}
} // namespace duskmere::gameplay::abilities
namespace duskmere::gameplay::entity_stats::combat_stats {
struct ActionPointState;
}

namespace duskmere::gameplay::combat_mode::completion {

// Ties a skill action to the cast its request has just created.
void bind_skill_action_casts(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, const abilities::components::CastingAbility&,
                       const actions::ExecutingAction&,
                       engine::ecs::Changed<abilities::components::CastingAbility>,
                       engine::ecs::Without<actions::ActionCast>>
        casts);

// A skill action's own cast that ended or released its caster, or a refused request, completes
// the action. A refused creature's turn ends: it would only decide the same refused cast again.
void complete_skill_actions(
    engine::ecs::ResMut<transition::CombatState> state, engine::ecs::Commands commands,
    engine::ecs::RemovedComponents<abilities::components::CastingAbility> ended,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Has<actors::tags::Player>,
                       std::optional<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>>,
                       engine::ecs::With<abilities::cast_request::FailedCastRequest>>
        refused,
    engine::ecs::Query<const actions::ExecutingAction&, const actions::ActionCast*,
                       const abilities::components::CastingAbility*>
        executing,
    engine::ecs::MessageWriter<movement::CombatActionComplete> complete);

// A new cast (a replacing one included) that is parked to resolve on a later turn ends the turn; a
// delayed one releases its caster.
void end_turn_on_parked_cast(
    engine::ecs::Commands commands, engine::ecs::ResMut<transition::CombatState> state,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>> points,
    engine::ecs::Res<abilities::components::PendingAbilities> pending,
    engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> definitions,
    engine::ecs::Query<engine::ecs::Entity, const abilities::components::CastingAbility&,
                       const actions::ExecutingAction&, const actions::ActionCast*,
                       engine::ecs::Changed<abilities::components::CastingAbility>>
        casts,
    engine::ecs::MessageWriter<movement::CombatActionComplete> complete);

// Clears the finished action and asks the player for the next one while its turn and points last.
void on_action_complete(engine::ecs::MessageReader<movement::CombatActionComplete> completions,
                        engine::ecs::Res<transition::CombatState> state, engine::ecs::Commands commands,
                        engine::ecs::Query<engine::ecs::Has<actors::tags::Player>,
                                           const entity_stats::combat_stats::ActionPointState*>
                            actors);

} // namespace duskmere::gameplay::combat_mode::completion
