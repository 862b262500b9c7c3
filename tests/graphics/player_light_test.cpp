// The player's light breathes: its radius swings between 6.5 and 6 tiles for as long as it exists.
#include "engine/app/app.hpp"
#include "engine/render/light.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/plugin.hpp"
#include "src/graphics/lighting/plugin.hpp"
#include "src/spawning/player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using engine::app::Duration;
using engine::render::PointLight2d;

// Attaching the light needs entity commands, so it runs as a one-shot system in the world under
// test.
void spawn_lit_player(engine::ecs::Commands commands) {
    auto player = commands.spawn_empty();
    duskmere::spawning::player::attach_player_light(player);
}

TEST(PlayerLight, RadiusSwingsBetween52And48Pixels) {
    // Tiles of 8 pixels turn 6.5 and 6 tiles into 52 and 48. The size is global, so it is set
    // before the plugins and the light can read it.
    norrick_gridcore::TILE_SIZE = 8;
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{},
                    duskmere::graphics::lighting::plugin);
    app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(Duration::from_millis(500)));
    ASSERT_TRUE(engine::ecs::run_system_cached(app.world(), &spawn_lit_player).has_value());
    auto radius = [&] {
        engine::ecs::Query<const PointLight2d&> lights(app.world(), 0, app.world().change_tick());
        // Stays at -1 when no light is found, which then fails the lower bound below instead of
        // passing unnoticed.
        float r = -1.0f;
        for (const auto& light : lights)
            r = light.radius;
        return r;
    };
    // The first frame has no elapsed time; then 5 s down to 48 and 5 s back up to 52.
    std::vector<float> radii;
    // Frame n stands at n * 0.5 s, so index 5 is 2.5 s, half way down. The last frame, at 10.5 s,
    // lies past the first full swing and is checked by the bounds alone.
    for (int frame = 0; frame < 22; ++frame) {
        app.update();
        radii.push_back(radius());
    }
    EXPECT_FLOAT_EQ(radii[0], 52.0f);
    EXPECT_NEAR(radii[5], 50.0f, 0.01f);
    EXPECT_NEAR(radii[10], 48.0f, 0.01f);
    EXPECT_NEAR(radii[15], 50.0f, 0.01f);
    EXPECT_NEAR(radii[20], 52.0f, 0.01f);
    EXPECT_GE(*std::min_element(radii.begin(), radii.end()), 48.0f - 0.01f);
    EXPECT_LE(*std::max_element(radii.begin(), radii.end()), 52.0f + 0.01f);
}

} // namespace
