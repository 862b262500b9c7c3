#pragma once
// The answers to an interaction request, one per kind: a container opens the transfer screen, a
// character says its first bark.
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "src/gameplay/interaction/target.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::gameplay::interaction::reactors {

// The transfer screen decides what to show for the target; nothing is checked here.
void on_open_container(engine::ecs::MessageReader<InteractionRequested> requests,
                       engine::ecs::Commands commands);

// Each request floats its own text above the speaker, so a quick second press shows two.
void on_talk(engine::ecs::MessageReader<InteractionRequested> requests,
             engine::ecs::Res<assets::setup::AssetHandles> assets,
             engine::ecs::Query<const engine::ecs::Transform&, const items::interaction::Barks&> speakers,
             engine::ecs::Commands commands);

} // namespace duskmere::gameplay::interaction::reactors
