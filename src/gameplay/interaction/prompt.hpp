#pragma once
// Showing the current interaction target: the prompt line and a marker on the target's tile.
#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/components.hpp"
#include "src/gameplay/interaction/target.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"

#include <optional>
#include <string>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::gameplay::interaction {

// The tile indicator under the current target; replaced every frame.
struct InteractMarker {};

// "[E] Open • Chest" for the current target, or none without one.
std::optional<std::string> interact_prompt_text(
    const InteractTarget& target,
    engine::ecs::Query<const items::interaction::Interactable&, const engine::ecs::Name*>& targets);

void update_interact_prompt(
    engine::ecs::Res<InteractTarget> target,
    engine::ecs::Query<const items::interaction::Interactable&, const engine::ecs::Name*> targets,
    interface::components::tools::interact_prompt_manager::InteractPromptManager prompt);

void update_interact_marker(
    engine::ecs::Res<InteractTarget> target,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InteractMarker>> markers,
    engine::ecs::Query<const norrick_gridcore::components::GridArea&> areas,
    engine::ecs::Res<assets::setup::AssetHandles> assets, engine::ecs::Commands commands);

} // namespace duskmere::gameplay::interaction
