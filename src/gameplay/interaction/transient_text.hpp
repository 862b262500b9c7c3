#pragma once
// A short line floating up in the world (a character's bark), fading out over its lifetime.
#include "engine/app/time.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/render/text/text2d.hpp"

namespace duskmere::gameplay::interaction {

inline constexpr float TRANSIENT_TEXT_SECONDS = 2.0f;

struct TransientText {
    engine::app::Timer timer =
        engine::app::Timer::from_seconds(TRANSIENT_TEXT_SECONDS, engine::app::TimerMode::Once);
};

// Rises 20 units a second, stays opaque for 60 % of its life, then fades and is despawned.
void animate_transient_text(
    engine::ecs::Res<engine::app::Time> time,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<engine::ecs::Transform>,
                       engine::ecs::Mut<TransientText>, engine::ecs::Mut<engine::render::TextColor>>
        texts,
    engine::ecs::Commands commands);

} // namespace duskmere::gameplay::interaction
