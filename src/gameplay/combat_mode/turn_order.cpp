/*
 * Runs the turn order of a fight on the CombatState shared through CombatManager. Fighters are
 * queued by initiative, latecomers join at the back, and those who lose their Combatant mark are
 * taken out. A turn changes in two steps: advance_turn ends the spent one and marks the next as
 * due, then start_next_turn takes the front of the queue, leaving room between them for the end
 * check. The TurnStarted message written there drives the refill of action points and the mana
 * regeneration.
 */
#include "src/gameplay/combat_mode/turn_order.hpp"

#include "engine/log/log.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace duskmere::gameplay::combat_mode {

namespace turn_order {

DUSKMERE_REFLECT_DEFINE(Combatant)
DUSKMERE_REFLECT_DEFINE(TurnOrder, initiative)

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::combat_mode::turn_order";
}

using namespace engine::ecs;

void build_turn_queue(manager::CombatManager manager,
                      Query<Entity, const TurnOrder&, With<Combatant>> ordered) {
    if (!manager.state.get().turn_queue.empty())
        return;
    std::vector<std::pair<Entity, std::int32_t>> pairs;
    for (auto [entity, order] : ordered)
        pairs.emplace_back(entity, order.initiative);
    if (pairs.empty())
        return;
    // Highest initiative first, ties in query order: 5, 18, 5 becomes 18, the first 5, the second
    // 5. Initiative counts only here; afterwards the queue simply rotates.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    auto& queue = manager.state->turn_queue;
    for (const auto& [entity, initiative] : pairs)
        queue.push_back(entity);
}

void enroll_new_combatants(manager::CombatManager manager, Query<Entity, Added<Combatant>> joined) {
    for (Entity entity : joined) {
        const auto& state = manager.state.get();
        // An empty queue is left to build_turn_queue, which picks up every combatant. Pushing a
        // latecomer here would make the queue non-empty and keep the others from being added.
        if (state.turn_queue.empty())
            continue;
        // Fighters queued by build_turn_queue may be newly marked too; without this test they
        // would get a second place.
        if (state.current_turn == entity ||
            std::find(state.turn_queue.begin(), state.turn_queue.end(), entity) != state.turn_queue.end())
            continue;
        // A latecomer acts after everyone now waiting, whatever its initiative.
        manager.state->turn_queue.push_back(entity);
    }
}

// Taking out the fighter whose turn it is leaves no current turn, so advance_turn skips its
// walking and point checks and makes the next turn due once the pacing timer has finished.
void remove_dead_from_turn_order(manager::CombatManager manager, RemovedComponents<Combatant> removed) {
    for (Entity entity : removed.read())
        if (manager.state.get().holds_or_awaits_turn(entity))
            manager.state->remove_fighter(entity);
}

void advance_turn(manager::CombatManager manager, Res<engine::app::Time> time, ResMut<TurnPacing> pacing,
                  Query<const ActionPointState&, With<Combatant>> points,
                  Query<Entity, Or<With<gameplay::movement::processing::MovementPath>,
                                   With<gameplay::movement::processing::MovementTarget>,
                                   With<gameplay::movement::processing::IsMoving>>>
                      walking) {
    // Ticks before the animation test, so time spent on an action counts towards the pause: after
    // a 0.6 s action the 0.55 s are already over.
    pacing->timer.tick(time->delta);
    if (manager.state.get().waiting_for_animation)
        return;
    if (!pacing.get().timer.finished())
        return;
    if (const auto current = manager.state.get().current_turn) {
        // Points may be spent while the last step is still under way; the turn lasts until the
        // walk is done.
        if (walking.contains(*current))
            return;
        if (auto left = points.get(*current)) {
            if (left->value != 0)
                return;
        } else {
            // A fighter without the component could never spend its way to zero, so the turn moves
            // on instead of stalling the fight.
            engine::log::warn(LOG_TARGET, "Current turn entity {} has no ActionPointState! Advancing.",
                              *current);
        }
    }
    // Only ends the turn. Calling advance() here would start the next one before the end check had
    // looked.
    manager.end_turn();
    pacing->timer.reset();
}

void start_next_turn(manager::CombatManager manager) {
    if (manager.state.get().turn_to_start)
        manager.start_next_turn();
}

void reset_action_points_on_turn_start(
    TurnStartedReader turns, Query<const ActionPoints&, Mut<ActionPointState>, With<Combatant>> points) {
    turns.for_each([&](const manager::TurnStarted& turn) {
        auto found = points.get(turn.entity);
        // A fighter that has lost its Combatant mark by now is passed over. The refill below sets
        // the full value, so unspent points are not carried over: 2 left of 6 becomes 6, not 8.
        if (!found)
            return;
        auto [full, left] = *found;
        left->value = full.value;
        engine::log::info(LOG_TARGET, "Reset action points for {} to {}", turn.entity, full.value);
    });
}

void regen_mana_on_turn_start(TurnStartedReader turns, Query<Mut<ManaStat>> mana) {
    turns.for_each([&](const manager::TurnStarted& turn) {
        if (auto found = mana.get(turn.entity))
            entity_stats::combat_stats::regenerate_mana(*found);
    });
}

} // namespace turn_order

namespace manager {

namespace {
constexpr std::string_view MANAGER_TARGET = "duskmere::gameplay::combat_mode::manager";
}

void CombatManager::advance() {
    end_turn();
    start_next_turn();
}

// With A acting and B, C waiting, the queue becomes B, C, A and nobody holds the turn until
// start_next_turn picks B. With no current turn, no TurnEnded is written, but the count still
// rises and the next turn is still made due.
void CombatManager::end_turn() {
    const std::optional<engine::ecs::Entity> ending = state.get().current_turn;
    if (ending) {
        engine::log::info(MANAGER_TARGET, "Ending turn for entity {}", *ending);
        turn_ended.write(TurnEnded{*ending});
    }
    auto& s = *state;
    // Counts turns for display and cast timing only; wrapping after four billion turns is harmless.
    s.turn_count += 1u;
    if (ending)
        s.turn_queue.push_back(*ending);
    s.current_turn.reset();
    s.turn_to_start = true;
}

void CombatManager::start_next_turn() {
    auto& s = *state;
    // Cleared even when the queue turns out empty, so the request is used up; a later end_turn
    // raises it again.
    s.turn_to_start = false;
    if (s.turn_queue.empty())
        return;
    const engine::ecs::Entity next = s.turn_queue.front();
    s.turn_queue.pop_front();
    s.current_turn = next;
    engine::log::info(MANAGER_TARGET, "=== Starting turn for entity {}", next);
    turn_started.write(TurnStarted{next});
}

} // namespace manager

} // namespace duskmere::gameplay::combat_mode
