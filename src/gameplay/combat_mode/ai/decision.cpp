/*
 * Lets the AI combatant whose turn it is choose one action and queue it. The system first rules
 * out moments when a choice would be useless, then builds a fresh context, asks the ability
 * chooser and falls back on the behaviour of the AI type. The chosen action is only inserted as a
 * component; paying for it and starting it happen elsewhere.
 */
#include "src/gameplay/combat_mode/ai/decision.hpp"

#include "engine/log/log.hpp"
#include "engine/reflect/reflect.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::gameplay::combat_mode::ai {

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::ai";
}

actions::QueuedAction decide_action(AIType type, AiDecisionContext& ctx,
                                    const targeting::ChooserServices& services) {
    // Set before either path is taken, because both work from this context and the fallback plans
    // its moves by the flag. Without a status service the flag keeps the value it came with.
    if (services.statuses && services.statuses->is_movement_prevented(ctx.caster))
        ctx.held = true;
    if (auto chosen = targeting::choose_ai_ability(ctx, services))
        return std::move(*chosen);
    return decide_by_ai_type(type, ctx);
}

void ai_decision_system(engine::ecs::Res<transition::CombatState> combat, DeciderQuery deciders,
                        CombatantQuery combatants, gameplay::movement::path_manager::PathManager paths,
                        abilities::action_execution::modifier_manager::ModifierManager modifiers,
                        engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                        engine::ecs::Res<assets::setup::AssetHandles> handles,
                        engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> defs,
                        abilities::targeting_managers::TargetingManager targeting, CasterSummonsQuery summons,
                        SummonLimitQuery limits, abilities::status::manager::StatusManager statuses,
                        engine::ecs::Commands commands) {
    if (!combat->current_turn)
        return;
    // The query excludes players and anyone with a queued or executing action. The insert at the
    // end therefore shuts this combatant out until its action is gone, which keeps it to one
    // choice at a time.
    auto found = deciders.get(*combat->current_turn);
    if (!found || combat->waiting_for_animation)
        return;
    // Inventory, mana, cooldowns and health are optional and arrive as pointers that may be null;
    // a combatant without health skips the check for being felled.
    const auto& [entity, type, basic, speed, points, inventory, mana, cooldowns, health] = *found;
    // With no points left the turn is ending (the turn advance passes it on once its pacing delay
    // has run): a choice made meanwhile would only be dropped unpaid, frame after frame.
    if (points.value == 0)
        return;
    // Felled at its own turn start (a status's tick or a hazard): its death is resolved before the
    // turn moves on, and it does nothing meanwhile.
    if (health && health->value.current <= 0)
        return;
    const DeciderState decider{entity, basic, speed.value, points.value, inventory, mana, cooldowns};
    // Not const: the decision sets the held flag and fills the cache of reach maps in it.
    AiDecisionContext ctx =
        build_decision_context(decider, combatants, summons, limits, paths, *handles, *defs);

    const std::string type_name = engine::reflect::debug_text(type);
    engine::log::info(LOG_TARGET, "@@ AI {} selecting action for entity {}", type_name, entity);
    // Borrows the system's own parameters, so it is good for this call only.
    const targeting::ChooserServices services{modifiers, targeting, *tracker, &statuses};
    actions::QueuedAction action = decide_action(type, ctx, services);
    // Logged before the insert, which moves the action away.
    engine::log::info(LOG_TARGET, "@@ AI {} selected action: {}", type_name, actions::debug_text(action));
    commands.entity(entity).insert(std::move(action));
}

// Reports only changed actions, and of each just the action type, where the system above logs
// every field.
void debug_ai_decisions(engine::ecs::Query<Entity, const AIType&, const actions::QueuedAction&,
                                           engine::ecs::Changed<actions::QueuedAction>>
                            decided) {
    for (const auto& [entity, type, action] : decided)
        engine::log::debug(LOG_TARGET, "@@ AI Decision - Entity: {}, Type: {}, Action: {}", entity,
                           engine::reflect::debug_text(type),
                           engine::reflect::debug_text(action.action_type));
}

} // namespace duskmere::gameplay::combat_mode::ai
