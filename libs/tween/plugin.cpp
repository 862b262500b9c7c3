/*
 * Hooks the tween systems into the frame. Ticks run in Update and write their reports there; the
 * despawn systems wait in Last, so a completion reported by a tick has been written before they
 * read it.
 */
#include "libs/tween/plugin.hpp"

#include "engine/app/app.hpp"
#include "libs/tween/systems.hpp"
#include "libs/tween/tweenables.hpp"

namespace norrick_tween {

void TweenPlugin::build(engine::app::App& app) {
    using engine::app::Last;
    using engine::app::Update;
    // One line per kind, because each instantiation queries only its own Tween type; a kind
    // without a tick never advances.
    app.add_systems(Update, &systems::tick_tweens<TweenImageNodeColour>);
    app.add_systems(Update, &systems::tick_tweens<TweenSpriteColour>);
    app.add_systems(Update, &systems::tick_tweens<TweenTextColour>);
    app.add_systems(Update, &systems::tick_tweens<TweenTransformTranslation>);
    app.add_systems(Update, &systems::tick_tweens<TweenTransformScale>);
    app.add_message<TweenComplete>();
    app.add_message<TweenLooped>();
    app.add_systems(
        Last, engine::app::systems(&systems::despawn_on_complete, &systems::despawn_ancestors_on_complete));
}

} // namespace norrick_tween
