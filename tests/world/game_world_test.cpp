// The whole game, headless: after loading, a request for the first level brings it up with the
// player, the chest, Aldric and the creatures.
#include "engine/asset/asset_server.hpp"
#include "engine/ldtk/project.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using duskmere::system::state::GameState;
using engine::app::App;

namespace {

GameState state_of(App& app) { return app.world().resource<engine::app::State<GameState>>().value; }

template <class F>
bool step_until(App& app, F done, int frames) {
    for (int i = 0; i < frames; ++i) {
        app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
        if (done()) return true;
    }
    return false;
}

} // namespace

TEST(GameWorld, ThePluginsTakeTheirPlaceInTheAssembly) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(defaults);
    auto names = app.plugin_names();
    auto pos = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(names.size());
    for (const char* n : {"duskmere::spawning::template_file::SpawnTemplateFilePlugin", "duskmere::spawning::areas::plugin",
                          "duskmere::world::plugin", "engine::ldtk::LdtkPlugin"})
        ASSERT_LT(pos(n), end) << n;
    EXPECT_LT(pos("duskmere::interface::components::plugin"), pos("duskmere::spawning::template_file::SpawnTemplateFilePlugin"));
    EXPECT_LT(pos("duskmere::spawning::template_file::SpawnTemplateFilePlugin"), pos("duskmere::spawning::areas::plugin"));
    EXPECT_LT(pos("duskmere::spawning::areas::plugin"), pos("duskmere::gameplay::mode_manager::plugin"));
    EXPECT_LT(pos("duskmere::gameplay::mode_manager::plugin"), pos("duskmere::world::plugin"));
    EXPECT_LT(pos("duskmere::world::plugin"), pos("norrick_tween::TweenPlugin"));
    EXPECT_LT(pos("norrick_discord::DiscordGamePlugin"), pos("engine::ldtk::LdtkPlugin"));
    EXPECT_LT(pos("engine::ldtk::LdtkPlugin"), pos("engine::anim::AnimationAssetPlugin"));
}

TEST(GameWorld, TheFirstLevelOfTheShippedGame) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(defaults);
    app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
    // The splash screen's own timer is not part of this test: move on as soon as it shows.
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::Splash; }, 400));
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::MainMenu; }, 400))
        << duskmere::system::state::to_string(state_of(app));

    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::InGame; }, 5));
    app.update();

    auto& world = app.world();
    auto count = [&]<class T>() {
        std::size_t n = 0;
        for (auto e : engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<T>>(world, 0, world.change_tick())) {
            (void)e;
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count.operator()<duskmere::actors::tags::Player>(), 1u);
    EXPECT_EQ(count.operator()<duskmere::actors::tags::Creep>(), 3u);
    EXPECT_EQ(count.operator()<duskmere::world::definitions::LevelRoot>(), 1u);
    EXPECT_EQ(count.operator()<duskmere::world::definitions::LevelLinked>(), 2u);
    std::set<std::string> labels;
    for (const auto& i : engine::ecs::Query<const duskmere::gameplay::items::interaction::Interactable&>(world, 0,
                                                                                                   world.change_tick()))
        labels.insert(i.label);
    EXPECT_EQ(labels, (std::set<std::string>{"aldric", "town_chest"}));
}
