#pragma once
// The player driven as a creature, for the headless runs that play whole fights (the first-fight
// test, the fight soak): whenever the game waits for the player's choice, the AI's own chooser picks
// it, as for an aggressive melee creature: its abilities, else a chase and a blow.
#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/ai/context.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"

#include <optional>
#include <utility>

namespace autopilot {

namespace detail {

namespace gameplay = duskmere::gameplay;
namespace stats = gameplay::entity_stats::combat_stats;

struct Call {
    engine::ecs::Entity player;
    std::optional<gameplay::combat_mode::actions::QueuedAction> out;
};

inline void decide(
    engine::ecs::In<Call*> call,
    engine::ecs::Query<engine::ecs::Entity, const stats::GridSpeed&, const stats::ActionPointState&,
                       const gameplay::abilities::components::AbilityInventory*, const stats::ManaStat*,
                       const gameplay::abilities::components::AbilityCooldowns*>
        players,
    gameplay::combat_mode::ai::CombatantQuery combatants, gameplay::movement::path_manager::PathManager paths,
    gameplay::abilities::action_execution::modifier_manager::ModifierManager modifiers,
    engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
    engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>> defs,
    gameplay::abilities::targeting_managers::TargetingManager targeting,
    gameplay::combat_mode::ai::CasterSummonsQuery summons, gameplay::combat_mode::ai::SummonLimitQuery limits,
    gameplay::abilities::status::manager::StatusManager statuses) {
    auto found = players.get((*call)->player);
    if (!found)
        return;
    const auto& [e, speed, points, inventory, mana, cooldowns] = *found;
    const gameplay::combat_mode::ai::DeciderState decider{
        e,           duskmere::spawning::template_file::BasicAiType::Melee,
        speed.value, points.value,
        inventory,   mana,
        cooldowns};
    auto ctx = gameplay::combat_mode::ai::build_decision_context(decider, combatants, summons, limits, paths,
                                                                 *handles, *defs);
    const gameplay::combat_mode::ai::targeting::ChooserServices services{modifiers, targeting, *tracker,
                                                                         &statuses};
    (*call)->out = gameplay::combat_mode::ai::decide_action(gameplay::combat_mode::ai::AIType::Aggressive,
                                                            ctx, services);
}

} // namespace detail

// Plays the player's turns: call `act` after every frame.
struct Autopilot {
    engine::ecs::Entity player = engine::ecs::Entity::PLACEHOLDER;
    // The last choice was a skill: if it is refused, the player waits instead of choosing it again.
    bool skill_pending = false;

    // Chooses when the game waits for the player and nothing is queued yet; true when it chose.
    bool act(engine::ecs::World& w) {
        using duskmere::gameplay::combat_mode::actions::CombatActionType;
        using duskmere::gameplay::combat_mode::actions::QueuedAction;
        using duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput;
        if (!w.get<AwaitingPlayerInput>(player) || w.get<QueuedAction>(player))
            return false;
        QueuedAction action;
        if (skill_pending && w.get<duskmere::gameplay::abilities::cast_request::FailedCastRequest>(player)) {
            action.action_type = CombatActionType::Wait;
        } else {
            detail::Call call{player, std::nullopt};
            (void)engine::ecs::run_system_cached_with(w, &detail::decide, &call);
            if (call.out)
                action = std::move(*call.out);
        }
        skill_pending = action.action_type == CombatActionType::Skill;
        w.insert(player, std::move(action));
        w.remove<AwaitingPlayerInput>(player);
        return true;
    }
};

} // namespace autopilot
