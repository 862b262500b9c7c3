#pragma once
// The first screen: the logo fades in and out while loading goes on; after five seconds, or on a
// released key once everything has loaded, the game moves on to Loading.
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/events.hpp"
#include "src/system/state.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::splash_screen {

using assets::setup::AssetHandles;
using system::state::GameState;

inline constexpr float SPLASH_SECONDS = 5.0f;

// On the splash root: when it finishes, the splash is over.
struct SplashTimer {
    engine::app::Timer timer = engine::app::Timer::from_seconds(SPLASH_SECONDS, engine::app::TimerMode::Once);
};

void spawn_splash_screen(engine::ecs::Commands commands, engine::ecs::Res<AssetHandles> assets);
void update_splash_screen(engine::ecs::Res<engine::app::Time> time,
                          engine::ecs::Query<engine::ecs::Mut<SplashTimer>> timers,
                          engine::ecs::ResMut<engine::app::NextState<GameState>> next);
void skip_splash_screen(engine::ecs::Res<AssetHandles> assets,
                        engine::ecs::Res<engine::asset::AssetServer> server,
                        engine::ecs::MessageReader<engine::input::KeyboardInput> keys,
                        engine::ecs::ResMut<engine::app::NextState<GameState>> next);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::splash_screen
