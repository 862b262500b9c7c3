// The road from a level request to the spawned level, frame by frame.
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/world/groups.hpp"
#include "world_fixture.hpp"

using namespace world_test;
using duskmere::world::definitions::LevelLinked;
using duskmere::world::definitions::LevelRoot;
using duskmere::world::definitions::NextLevel;
using duskmere::world::definitions::TargetSpawn;
using engine::app::NextState;
using engine::ldtk::ActiveLevel;
namespace tags = duskmere::actors::tags;

namespace {

std::string two_levels() {
    return project_with(level("a", 4, 4, entity("spawn_point", "sa", 1, 1), R"([{"px": [0, 0], "t": 0}])") + "," +
                        level("b", 4, 4, entity("spawn_point", "sb", 2, 2), R"([{"px": [8, 0], "t": 1}])"));
}

struct LevelApp {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    engine::log::CaptureSink logs;
    LevelApp() {
        register_sprite_set(app, "human");
        register_sprite_set(app, "lands");
        add_project(app, two_levels());
        app.update();  // Preload
    }
    const ActiveLevel* active() { return app.world().get_resource<ActiveLevel>(); }
};

} // namespace

TEST(LevelFlow, ARequestReachesInGameThroughLevelTransition) {
    LevelApp t;
    // Two writes before the next Update make one transition, to the last level written.
    t.app.insert_resource(NextLevel{"a"});
    t.app.insert_resource(NextLevel{"b"});
    t.app.update();
    EXPECT_EQ(state_of(t.app), GameState::Preload);
    EXPECT_EQ(t.app.world().resource<NextState<GameState>>().pending, GameState::LevelTransition);

    t.app.update();  // LevelTransition: the handler makes "b" active and consumes the request
    EXPECT_EQ(state_of(t.app), GameState::LevelTransition);
    ASSERT_NE(t.active(), nullptr);
    EXPECT_EQ(t.active()->identifier, "b");
    EXPECT_FALSE(t.active()->dirty);
    EXPECT_FALSE(t.app.world().has_resource<NextLevel>());
    EXPECT_TRUE(t.logs.contains(engine::log::Level::Info, "Transitioning to next level: b"));
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 0u);

    t.app.update();  // InGame: the entry builds the level and runs the spawn requests
    EXPECT_EQ(state_of(t.app), GameState::InGame);
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 1u);
    auto players = all<norrick_gridcore::components::GridArea, engine::ecs::With<tags::Player>>(t.app);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].second, (norrick_gridcore::components::GridArea{2, 1, 1, 1}));
    const auto transitions = std::count_if(t.logs.records().begin(), t.logs.records().end(), [](const auto& r) {
        return r.message.starts_with("Transitioning to next level");
    });
    EXPECT_EQ(transitions, 1);

    // Nothing more happens while the level stays put.
    t.app.update();
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 1u);
    EXPECT_EQ(count<engine::ecs::With<tags::Player>>(t.app), 1u);
}

TEST(LevelFlow, LevelTransitionWithoutARequestReturnsToTheMenu) {
    LevelApp t;
    t.app.insert_resource(NextLevel{"a"});
    for (int i = 0; i < 3; ++i) t.app.update();
    ASSERT_EQ(state_of(t.app), GameState::InGame);
    t.logs.clear();
    // A screen asks for LevelTransition directly: the handler's MainMenu wins over the shell's InGame.
    t.app.world().resource_mut<NextState<GameState>>().set(GameState::LevelTransition);
    t.app.update();
    EXPECT_EQ(state_of(t.app), GameState::LevelTransition);
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 0u);
    t.app.update();
    EXPECT_EQ(state_of(t.app), GameState::MainMenu);
    EXPECT_EQ(t.active()->identifier, "a");
    EXPECT_FALSE(t.logs.contains("Transitioning"));
}

TEST(LevelFlow, ChangesOfTheActiveLevelInGame) {
    LevelApp t;
    t.app.insert_resource(NextLevel{"a"});
    for (int i = 0; i < 3; ++i) t.app.update();
    ASSERT_EQ(state_of(t.app), GameState::InGame);
    const auto first_root = all<engine::ecs::Name, engine::ecs::With<LevelRoot>>(t.app);
    ASSERT_EQ(first_root.size(), 1u);
    EXPECT_EQ(first_root[0].second.value, "Level [a]");

    // A dirty flag rebuilds in place in the same frame's Update, with a new player start; the same
    // change asks for InGame again, whose re-entry clears the state-scoped entities and builds once more.
    t.app.world().resource_mut<ActiveLevel>().dirty = true;
    t.app.update();
    auto rebuilt = all<engine::ecs::Name, engine::ecs::With<LevelRoot>>(t.app);
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_NE(rebuilt[0].first, first_root[0].first);
    EXPECT_EQ(count<engine::ecs::With<tags::Player>>(t.app), 2u);
    t.app.world().resource_mut<ActiveLevel>().dirty = false;
    t.app.update();
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 1u);
    EXPECT_EQ(count<engine::ecs::With<tags::Player>>(t.app), 1u);
    t.app.update();

    // A new identifier without the flag: Update leaves the level, the re-entry of InGame rebuilds it.
    t.app.insert_resource(ActiveLevel{"b", false});
    t.app.update();
    auto kept = all<engine::ecs::Name, engine::ecs::With<LevelRoot>>(t.app);
    EXPECT_EQ(kept[0].second.value, "Level [a]");
    t.app.update();
    auto second = all<engine::ecs::Name, engine::ecs::With<LevelRoot>>(t.app);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].second.value, "Level [b]");
    EXPECT_EQ(count<engine::ecs::With<tags::Player>>(t.app), 1u);
}

TEST(LevelFlow, AnUnknownLevelLeavesTheWorldEmptyAndSaysSo) {
    LevelApp t;
    t.app.world().resource_mut<duskmere::world::groups::EntityGroups>().link("m", "g");
    t.app.insert_resource(NextLevel{"nowhere"});
    for (int i = 0; i < 3; ++i) t.app.update();
    EXPECT_EQ(state_of(t.app), GameState::InGame);
    EXPECT_EQ(count<engine::ecs::With<LevelRoot>>(t.app), 0u);
    EXPECT_EQ(count<engine::ecs::With<tags::Player>>(t.app), 0u);
    EXPECT_TRUE(t.app.world().resource<duskmere::world::groups::EntityGroups>().members_by_group.empty());
    EXPECT_TRUE(t.logs.contains(engine::log::Level::Error, "Level 'nowhere' not found in the level project"));
}
