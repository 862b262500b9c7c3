/*
 * Turns the InteractTarget resource into what the player sees: a prompt line and a marker sprite.
 * Both systems only read the target, so they show whatever targeting last stored, and both treat a
 * target that no longer matches their query as no target.
 */
#include "src/gameplay/interaction/prompt.hpp"

#include "engine/app/state.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/assets/setup.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::interaction {

using engine::ecs::Entity;
using items::interaction::Interactable;

std::optional<std::string>
interact_prompt_text(const InteractTarget& target,
                     engine::ecs::Query<const Interactable&, const engine::ecs::Name*>& targets) {
    if (!target.current)
        return std::nullopt;
    const auto found = targets.get(*target.current);
    if (!found)
        return std::nullopt;
    // The name is an optional part of the query, so an unnamed interactable still gets a prompt,
    // just without a name in it.
    const auto& [interactable, name] = *found;
    return interface::components::tools::interact_prompt_manager::format_interact_prompt(
        interactable.verb, name ? std::optional<std::string_view>(name->value) : std::nullopt,
        target.candidates.size() > 1);
}

void update_interact_prompt(
    engine::ecs::Res<InteractTarget> target,
    engine::ecs::Query<const Interactable&, const engine::ecs::Name*> targets,
    interface::components::tools::interact_prompt_manager::InteractPromptManager prompt) {
    // Called with none as well, which replaces an old prompt once nothing is in reach.
    prompt.set_prompt(interact_prompt_text(target.get(), targets));
}

void update_interact_marker(engine::ecs::Res<InteractTarget> target,
                            engine::ecs::Query<Entity, engine::ecs::With<InteractMarker>> markers,
                            engine::ecs::Query<const norrick_gridcore::components::GridArea&> areas,
                            engine::ecs::Res<assets::setup::AssetHandles> assets,
                            engine::ecs::Commands commands) {
    // Old markers go before the target is checked, so an early return below also leaves none
    // behind.
    for (Entity marker : markers)
        commands.entity(marker).despawn();
    if (!target->current)
        return;
    const auto area = areas.get(*target->current);
    if (!area)
        return;
    const float tile = static_cast<float>(norrick_gridcore::TILE_SIZE.load(std::memory_order_relaxed));
    // Centre of the area's origin tile: with a tile size of 32, tile 3 gives 3 * 32 + 16 = 112. A
    // larger footprint is still marked at its origin.
    const float x = static_cast<float>(area->x) * tile + tile / 2.0f;
    const float y = static_cast<float>(area->y) * tile + tile / 2.0f;
    commands.spawn(InteractMarker{},
                   engine::render::Sprite::from_image(assets->get_image("tile_indicator_small")),
                   engine::ecs::Transform::from_translation({x, y, 150.0f}),
                   engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame});
}

} // namespace duskmere::gameplay::interaction
