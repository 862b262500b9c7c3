/*
 * Animates every floating text by elapsed time, so its speed does not depend on the frame rate.
 */
#include "src/gameplay/interaction/transient_text.hpp"

#include <algorithm>

namespace duskmere::gameplay::interaction {

void animate_transient_text(
    engine::ecs::Res<engine::app::Time> time,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<engine::ecs::Transform>,
                       engine::ecs::Mut<TransientText>, engine::ecs::Mut<engine::render::TextColor>>
        texts,
    engine::ecs::Commands commands) {
    const engine::app::Duration delta = time->delta;
    for (auto [entity, transform, text, colour] : texts) {
        transform->translation.y += delta.as_secs_f32() * 20.0f;
        text->timer.tick(delta);
        // Read after the tick so that it includes this frame. At 0.8 the alpha is 1 - 0.2 / 0.4 =
        // 0.5; up to 0.6 the colour is left alone.
        const float f = text.get().timer.fraction();
        if (f > 0.6f)
            colour->color.set_alpha(std::clamp(1.0f - (f - 0.6f) / 0.4f, 0.0f, 1.0f));
        if (text.get().timer.finished())
            commands.entity(entity).despawn();
    }
}

} // namespace duskmere::gameplay::interaction
