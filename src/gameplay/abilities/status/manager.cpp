/*
 * Applies statuses to entities, ticks and decays them at turn starts, and answers whether a bearer
 * may cast or move. Both changing paths take a copy of the entity's current list, alter it,
 * recompute the control markers from the result and store it. Component writes go through deferred
 * commands, so the new list is also kept in a pending map, where later calls in the same system
 * run find it. The cast and movement checks read only the markers, not the lists.
 */
#include "src/gameplay/abilities/status/manager.hpp"

#include <limits>

#include "engine/log/log.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"

namespace duskmere::gameplay::abilities::status::manager {

using namespace components;
using action_execution::damage_heal::DamageHealHandler;
using action_execution::modifier_manager::find_status_def;
using combat_mode::damage_indicator::CombatFeedbackText;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::status::manager";

// Compares against max - b, which cannot wrap, instead of testing the sum, which could. With b = 1
// and a already at the maximum, the result stays at the maximum.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    return a > max - b ? max : a + b;
}

} // namespace

// Changes the one entry with this id, or appends a new one with a single stack, which keeps the
// list in order of first application.
void stack_or_insert_status(std::vector<ActiveStatus>& list, std::string_view id, std::uint32_t duration,
                            const def::StackingPolicy& policy) {
    for (ActiveStatus& entry : list) {
        if (entry.id != id)
            continue;
        std::visit(
            [&](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, def::StackingPolicy::Refresh>) {
                    entry.remaining = duration;
                } else if constexpr (std::is_same_v<P, def::StackingPolicy::Stack>) {
                    // With max_stacks 3, a status at 2 stacks goes to 3 and then stays there,
                    // while each application still restarts the duration.
                    entry.stacks = std::min(p.max_stacks, saturating_add(entry.stacks, 1));
                    entry.remaining = duration;
                } else {
                    // Extending adds to what is left and keeps the stacks: 2 turns remaining plus
                    // a duration of 3 gives 5.
                    entry.remaining = saturating_add(entry.remaining, duration);
                }
            },
            policy.value);
        return;
    }
    list.push_back(ActiveStatus{std::string(id), duration, 1});
}

// Survivors are moved into a new list in their old order. Persistent statuses and ids without a
// definition are kept unchanged.
void decay_statuses(std::vector<ActiveStatus>& list, const StatusDefs& defs) {
    std::vector<ActiveStatus> kept;
    kept.reserve(list.size());
    for (ActiveStatus& entry : list) {
        const def::StatusEffectDef* d = find_status_def(defs, entry.id);
        if (d) {
            if (d->decay == def::DecayPolicy::Duration) {
                // Tested before the decrement, so an unsigned 0 never wraps. A status with 2 turns
                // left drops to 1 at this turn start and is removed at the next.
                if (entry.remaining <= 1)
                    continue;
                --entry.remaining;
            } else if (d->decay == def::DecayPolicy::PerTurnStack) {
                // Here the stacks alone decide when the status ends; the remaining turns are not
                // looked at.
                if (entry.stacks <= 1)
                    continue;
                --entry.stacks;
            }
        }
        kept.push_back(std::move(entry));
    }
    list = std::move(kept);
}

// Returns a pointer into the pending map or the component, or null when the entity has neither.
// Callers copy the list before they change and store it.
const std::vector<ActiveStatus>* StatusManager::current_list(Entity entity) {
    engine::ecs::Tick run = statuses.context().this_run;
    // Pending lists only bridge the gap until deferred inserts land, so those left from another
    // run are dropped and the component counts again.
    if (pending->run != run) {
        pending->run = run;
        pending->lists.clear();
    }
    if (auto it = pending->lists.find(entity); it != pending->lists.end())
        return &it->second;
    auto own = statuses.get(entity);
    return own ? &std::get<1>(*own).list : nullptr;
}

void StatusManager::store(Entity entity, std::vector<ActiveStatus> list) {
    // The component gets its copy first, because the next line moves the list away. An emptied
    // list is stored as an empty component, not removed.
    commands.entity(entity).insert(StatusEffects{list});
    pending->lists[entity] = std::move(list);
}

void StatusManager::apply_status(Entity entity, std::string_view id, std::uint32_t duration) {
    // Stacking policy, control flags and display name all come from the definition, so an unknown
    // id changes nothing beyond the warning.
    const def::StatusEffectDef* d = find_status_def(*defs, id);
    if (!d) {
        engine::log::warn(LOG_TARGET, "ApplyStatus references unknown status '{}'", id);
        return;
    }
    const std::vector<ActiveStatus>* current = current_list(entity);
    std::vector<ActiveStatus> list = current ? *current : std::vector<ActiveStatus>{};
    stack_or_insert_status(list, id, duration, d->stacking);
    sync_control_markers(entity, list);
    store(entity, std::move(list));
    show_feedback(entity, d->name, STATUS_APPLIED_COLOR);
}

// Tick actions run before the decay, so a status on its last turn still acts once more before it
// is removed.
void StatusManager::tick_entity_statuses(Entity entity, DamageHealHandler& handler) {
    const std::vector<ActiveStatus>* current = current_list(entity);
    if (!current)
        return;
    std::vector<ActiveStatus> list = *current;
    for (const ActiveStatus& entry : list) {
        const def::StatusEffectDef* d = find_status_def(*defs, entry.id);
        if (!d || entry.stacks == 0 || d->tick.empty())
            continue;
        // The whole action list repeats for each stack: 3 stacks of a status with 2 tick actions
        // make 6 runs, each damage or heal with its own forked random source.
        for (std::uint32_t stack = 0; stack < entry.stacks; ++stack) {
            for (const actions::AbilityAction& action : d->tick) {
                // A tick's outcome is not reported: a bearer without health simply takes nothing.
                if (const auto* damage = action.get_if<actions::DamageAction>()) {
                    auto random = norrick_dice::fork_random_source();
                    (void)handler.apply_damage(entity, std::nullopt,
                                               entity_stats::combat_stats::CombatStats{}, *damage, random);
                } else if (const auto* heal = action.get_if<actions::HealAction>()) {
                    auto random = norrick_dice::fork_random_source();
                    (void)handler.heal_target(entity, std::nullopt, *heal, random);
                } else {
                    engine::log::warn(
                        LOG_TARGET,
                        "Status '{}' tick action Discriminant({}) unsupported as a tick; skipping", entry.id,
                        action.index());
                }
            }
        }
    }
    decay_statuses(list, *defs);
    // Uses the decayed list, so a status that has just run out no longer holds its marker.
    sync_control_markers(entity, list);
    store(entity, std::move(list));
}

// Recomputes the flags from the full list instead of undoing one status, so a marker stays as long
// as another active status still implies it.
void StatusManager::sync_control_markers(Entity entity, const std::vector<ActiveStatus>& list) {
    def::ControlFlags flags;
    for (const ActiveStatus& entry : list) {
        if (const def::StatusEffectDef* d = find_status_def(*defs, entry.id)) {
            flags.prevents_action |= d->control.prevents_action;
            flags.prevents_casting |= d->control.prevents_casting;
            flags.prevents_movement |= d->control.prevents_movement;
        }
    }
    auto e = commands.entity(entity);
    if (flags.prevents_action)
        e.insert(Stunned{});
    else
        e.remove<Stunned>();
    if (flags.prevents_casting)
        e.insert(Silenced{});
    else
        e.remove<Silenced>();
    if (flags.prevents_movement)
        e.insert(Rooted{});
    else
        e.remove<Rooted>();
}

// Being stunned blocks every category, being silenced all but Attack. An entity the marker query
// does not match is not prevented.
bool StatusManager::is_cast_prevented(Entity entity, common::AbilityCategory category) const {
    auto m = markers.get(entity);
    if (!m)
        return false;
    auto [e, stunned, silenced, rooted] = *m;
    return stunned || (silenced && category != common::AbilityCategory::Attack);
}

bool is_movement_prevented(const ControlMarkers& markers, Entity entity) {
    auto m = markers.get(entity);
    if (!m)
        return false;
    auto [e, stunned, silenced, rooted] = *m;
    return stunned || rooted;
}

bool StatusManager::is_movement_prevented(Entity entity) const {
    // The qualification is needed: inside the member, the plain name would find this one-argument
    // method and not the free function.
    return manager::is_movement_prevented(markers, entity);
}

void StatusManager::show_feedback(Entity entity, std::string text, engine::render::Color color) {
    feedback.write(CombatFeedbackText{entity, std::move(text), color});
}

void tick_status_effects_system(TurnStartedReader turns, StatusManager statuses, DamageHealHandler handler) {
    turns.for_each([&](const combat_mode::manager::TurnStarted& turn) {
        statuses.tick_entity_statuses(turn.entity, handler);
    });
}

// Takes the turn from a stunned entity by zeroing its action points and ending the wait for player
// input. Entities without the Stunned marker or without action points are passed over.
void skip_stunned_turn_system(
    TurnStartedReader turns,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>,
                       engine::ecs::With<components::Stunned>>
        stunned,
    engine::ecs::Commands commands, engine::ecs::MessageWriter<CombatFeedbackText> feedback) {
    turns.for_each([&](const combat_mode::manager::TurnStarted& turn) {
        auto points = stunned.get(turn.entity);
        if (!points)
            return;
        (*points)->value = 0;
        commands.entity(turn.entity).remove<combat_mode::player_turn::AwaitingPlayerInput>();
        feedback.write(CombatFeedbackText{turn.entity, "Stunned!", CONTROL_FEEDBACK_COLOR});
    });
}

} // namespace duskmere::gameplay::abilities::status::manager
