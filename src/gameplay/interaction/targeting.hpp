#pragma once
// Choosing the interaction target around the player, and turning the interact key into a request.
#include "engine/ecs/ecs.hpp"
#include "engine/input/actions/action_state.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/interaction/target.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace duskmere::gameplay::interaction {

using ExplorePlayers =
    engine::ecs::Query<const norrick_gridcore::components::GridArea&,
                       const engine::input::ActionState<actors::controls::AdventureAction>&,
                       engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>>;

// Interactables covering the player's tile or one of its four neighbours, nearest origin first
// (Chebyshev distance), ties in entity order.
std::vector<engine::ecs::Entity>
find_candidates(const norrick_gridcore::components::GridArea& player,
                engine::ecs::Query<engine::ecs::Entity, const norrick_gridcore::components::GridArea&,
                                   engine::ecs::With<items::interaction::Interactable>>& interactables);

// The new current target: a cycle press steps to the next candidate, otherwise the old target stays
// selected while in reach.
std::optional<engine::ecs::Entity> choose_current(const std::vector<engine::ecs::Entity>& candidates,
                                                  std::optional<engine::ecs::Entity> previous, bool cycle);

void update_targeting(ExplorePlayers players,
                      engine::ecs::Query<engine::ecs::Entity, const norrick_gridcore::components::GridArea&,
                                         engine::ecs::With<items::interaction::Interactable>>
                          interactables,
                      engine::ecs::ResMut<InteractTarget> target);

void dispatch_interaction(ExplorePlayers players, engine::ecs::Res<InteractTarget> target,
                          engine::ecs::Query<const items::interaction::Interactable&> interactables,
                          engine::ecs::Commands commands);

} // namespace duskmere::gameplay::interaction
