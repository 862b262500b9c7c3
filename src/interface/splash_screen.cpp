/*
 * Shows the logo on entering Splash and asks for the Loading state when the time is up or a key is
 * released after loading. The plugin spawns the screen once per entry and runs two Update systems
 * beside it, one ticking the root's SplashTimer and one reading the keyboard. Both end in the same
 * request on NextState, so their order does not matter. The fades are separate tween entities that
 * point at the logo.
 */
#include "src/interface/splash_screen.hpp"

#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "libs/tween/components.hpp"
#include "libs/tween/tweenables.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::interface::splash_screen {

using engine::app::Duration;
using engine::render::Color;
using norrick_tween::Tween;
using norrick_tween::TweenImageNodeColour;
using norrick_tween::TweenTarget;

void spawn_splash_screen(engine::ecs::Commands commands, engine::ecs::Res<AssetHandles> assets) {
    engine::ui::Node root_node;
    root_node.width = engine::ui::Val::percent(100.0f);
    root_node.height = engine::ui::Val::percent(100.0f);
    root_node.align_items = engine::ui::AlignItems::Center;
    root_node.justify_content = engine::ui::JustifyContent::Center;
    // The root carries both the timer and the exit marker; the logo has no marker of its own and
    // hangs under this root.
    auto root = commands.spawn(std::move(root_node), SplashTimer{},
                               engine::app::DespawnOnExit<GameState>{GameState::Splash});

    engine::ui::Node logo_node;
    logo_node.width = engine::ui::Val::percent(50.0f);
    logo_node.height = engine::ui::Val::automatic();
    engine::ui::ImageNode image = engine::ui::ImageNode::from_image(assets->get_image("splash_logo"));
    image.color = Color::WHITE;
    const engine::ecs::Entity logo =
        commands.spawn(std::move(logo_node), std::move(image), engine::ecs::ChildOf{root.id()}).id();

    // Transparent white rather than transparent black, so that the fade changes only the alpha and
    // the logo does not darken on the way.
    const Color clear = Color::WHITE.with_alpha(0.0f);
    const Duration second = Duration::from_secs_f32(1.0f);
    // Fades in from 0 to 1 s. The second tween waits 3 s and fades out until 4 s, which leaves the
    // last second of the 5 s timer without a visible logo. A change to SPLASH_SECONDS does not
    // move these times.
    commands.spawn(Tween<TweenImageNodeColour>::between(clear, Color::WHITE, second), TweenTarget{logo});
    // Starts once the logo has stood fully visible for two seconds.
    commands.spawn(Tween<TweenImageNodeColour>::between(Color::WHITE, clear, second)
                       .with_delay(Duration::from_secs_f32(3.0f)),
                   TweenTarget{logo});
}

void update_splash_screen(engine::ecs::Res<engine::app::Time> time,
                          engine::ecs::Query<engine::ecs::Mut<SplashTimer>> timers,
                          engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    for (engine::ecs::Mut<SplashTimer> splash : timers) {
        // The timer runs once, so just_finished() holds only on the tick that reaches the end and
        // Loading is requested a single time from here.
        splash->timer.tick(time->delta);
        if (splash.get().timer.just_finished())
            next->set(GameState::Loading);
    }
}

void skip_splash_screen(engine::ecs::Res<AssetHandles> assets,
                        engine::ecs::Res<engine::asset::AssetServer> server,
                        engine::ecs::MessageReader<engine::input::KeyboardInput> keys,
                        engine::ecs::ResMut<engine::app::NextState<GameState>> next) {
    for (const engine::input::KeyboardInput* key : keys.read()) {
        // Acts on the release, not the press. A release that comes before everything has loaded is
        // dropped, not remembered, so the player has to release a key again later.
        if (key->state != engine::input::ButtonState::Released)
            continue;
        // A failed group leaves the decision to Loading, which shows the error screen.
        const AssetHandles::LoadCheck check = assets->check_load_state(*server);
        if (check.loaded && !check.failed)
            next->set(GameState::Loading);
    }
}

void plugin(engine::app::App& app) {
    using engine::app::in_state;
    using engine::app::SystemConfigs;
    // Spawning is tied to the entry, while the Update systems are held to Splash so that a key
    // released on another screen cannot send the game to Loading.
    app.add_systems(engine::app::OnEnter(GameState::Splash), &spawn_splash_screen);
    app.add_systems(
        engine::app::Update,
        engine::app::systems(SystemConfigs(&skip_splash_screen).run_if(in_state(GameState::Splash)),
                             SystemConfigs(&update_splash_screen).run_if(in_state(GameState::Splash))));
}

} // namespace duskmere::interface::splash_screen
