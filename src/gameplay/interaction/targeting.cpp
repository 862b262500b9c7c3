/*
 * Finds what the player can interact with and turns the interact key into a message.
 * update_targeting must run first: it rebuilds the candidate list and picks the current one in
 * InteractTarget, which dispatch_interaction then reads. Both systems go through single_player, so
 * without exactly one matching player there is neither a target nor a request.
 */
#include "src/gameplay/interaction/targeting.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace duskmere::gameplay::interaction {

using actors::controls::AdventureAction;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

namespace {

// The one player, or none when there are none or several.
template <class Players>
std::optional<std::pair<const GridArea*, const engine::input::ActionState<AdventureAction>*>>
single_player(Players& players) {
    std::optional<std::pair<const GridArea*, const engine::input::ActionState<AdventureAction>*>> found;
    for (auto [area, actions] : players) {
        // A second match makes the player ambiguous, so the result is none rather than whichever
        // the query yields first.
        if (found)
            return std::nullopt;
        // Stores pointers into the query's data, so the result must not outlive the calling
        // system's run.
        found.emplace(&area, &actions);
    }
    return found;
}

bool covers(const GridArea& area, std::int64_t x, std::int64_t y) {
    // Widened: a footprint at the edge of the 32-bit range must not wrap onto the far side.
    return x >= area.x && x < std::int64_t(area.x) + area.width && y >= area.y &&
           y < std::int64_t(area.y) + area.height;
}

} // namespace

std::vector<Entity>
find_candidates(const GridArea& player,
                engine::ecs::Query<Entity, const GridArea&,
                                   engine::ecs::With<items::interaction::Interactable>>& interactables) {
    // Widened before the neighbour offsets are added, so a player at the edge of the 32-bit range
    // cannot overflow.
    const std::int64_t px = player.x, py = player.y;
    // The player's own tile and its four direct neighbours; an area touching only a diagonal tile
    // is out of reach.
    const std::array<std::array<std::int64_t, 2>, 5> probes{
        {{px, py}, {px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}};
    std::vector<std::pair<std::int64_t, Entity>> found;
    for (auto [entity, area] : interactables) {
        const bool reached = std::any_of(probes.begin(), probes.end(),
                                         [&](const auto& p) { return covers(area, p[0], p[1]); });
        // Distance runs to the area's origin, not its closest tile. For a player at (5, 5), a 3x1
        // area at (3, 5) covers the player's tile but scores 2, behind a 1x1 area at (6, 5) that
        // scores 1.
        if (reached)
            found.emplace_back(std::max(std::llabs(px - area.x), std::llabs(py - area.y)), entity);
    }
    // Pairs sort by distance, then entity, so the result does not depend on the order in which the
    // query yields its matches.
    std::sort(found.begin(), found.end());
    std::vector<Entity> out;
    out.reserve(found.size());
    for (const auto& [distance, entity] : found)
        out.push_back(entity);
    return out;
}

std::optional<Entity> choose_current(const std::vector<Entity>& candidates, std::optional<Entity> previous,
                                     bool cycle) {
    if (candidates.empty())
        return std::nullopt;
    // A previous target that has left the candidates counts as no previous target: the first
    // candidate is chosen, even on a cycle press.
    const auto at = previous ? std::find(candidates.begin(), candidates.end(), *previous) : candidates.end();
    if (at == candidates.end())
        return candidates.front();
    if (!cycle)
        return *at;
    // Wraps at the end: with A, B, C and C selected the next is A, and a lone candidate stays
    // selected.
    return std::next(at) == candidates.end() ? candidates.front() : *std::next(at);
}

void update_targeting(
    ExplorePlayers players,
    engine::ecs::Query<Entity, const GridArea&, engine::ecs::With<items::interaction::Interactable>>
        interactables,
    engine::ecs::ResMut<InteractTarget> target) {
    const auto player = single_player(players);
    if (!player) {
        // Both fields are cleared together, so no stale target stays for dispatch or the prompt to
        // use.
        target->candidates.clear();
        target->current.reset();
        return;
    }
    std::vector<Entity> candidates = find_candidates(*player->first, interactables);
    const bool cycle = player->second->just_pressed(AdventureAction::CycleTarget);
    target->current = choose_current(candidates, target.get().current, cycle);
    // Has to follow choose_current, which still reads the local list that is moved away here.
    target->candidates = std::move(candidates);
}

void dispatch_interaction(ExplorePlayers players, engine::ecs::Res<InteractTarget> target,
                          engine::ecs::Query<const items::interaction::Interactable&> interactables,
                          engine::ecs::Commands commands) {
    const auto player = single_player(players);
    if (!player || !player->second->just_pressed(AdventureAction::Interact))
        return;
    if (!target->current)
        return;
    const auto interactable = interactables.get(*target->current);
    if (!interactable)
        return;
    // Label and kind are copied into the message, so a reactor can tell the request's kind without
    // looking the target up again.
    const items::interaction::Interactable& what = *interactable;
    commands.write_message(InteractionRequested{what.label, *target->current, what.kind});
}

} // namespace duskmere::gameplay::interaction
