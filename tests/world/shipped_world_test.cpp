// The shipped level project, end to end: the first level comes up with everything on it, and a
// player's step into a transition carries the game to the next level.
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/spawning/areas.hpp"
#include "src/world/groups.hpp"
#include "world_fixture.hpp"

using namespace world_test;
using duskmere::world::definitions::LevelRoot;
using duskmere::world::definitions::NextLevel;
using engine::ecs::With;
using norrick_gridcore::components::GridArea;
namespace areas = duskmere::spawning::areas;
namespace tags = duskmere::actors::tags;
namespace interaction = duskmere::gameplay::items::interaction;

TEST(ShippedWorld, TheFirstLevelComesUpAndATransitionLeadsOn) {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    engine::log::CaptureSink logs;
    register_game_sprites(app);
    frames(app, 6);
    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    ASSERT_EQ(handles.ldtk.count("duskmere"), 1u);
    ASSERT_NE(app.world().resource<engine::asset::Assets<engine::ldtk::LdtkProject>>().get(handles.ldtk.at("duskmere")),
              nullptr);

    app.insert_resource(NextLevel{"the_academy_of_tests_entrance"});
    for (int i = 0; i < 3; ++i) app.update();
    ASSERT_EQ(state_of(app), GameState::InGame);

    auto roots = all<engine::ecs::Children, With<LevelRoot>>(app);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_GT(roots[0].second.size(), 4000u);
    EXPECT_EQ(count<With<areas::AreaEffect>>(app), 2u);
    EXPECT_EQ(count<With<tags::Player>>(app), 1u);
    EXPECT_EQ(count<With<tags::Creep>>(app), 3u);
    std::set<std::string> objects;
    for (auto& [e, i] : all<interaction::Interactable>(app)) objects.insert(i.label);
    EXPECT_EQ(objects, (std::set<std::string>{"aldric", "town_chest"}));
    EXPECT_EQ(count<With<tags::Pickup>>(app), 1u);
    const auto& groups = app.world().resource<duskmere::world::groups::EntityGroups>();
    ASSERT_EQ(groups.members_by_group.size(), 1u);
    EXPECT_EQ(groups.members_by_group.begin()->second.size(), 2u);
    EXPECT_FALSE(logs.contains(engine::log::Level::Error, "Failed to spawn"));

    // Step onto the transition to the hall.
    engine::ecs::Entity player = all<GridArea, With<tags::Player>>(app)[0].first;
    std::optional<GridArea> door;
    for (auto& [e, effect] : all<areas::AreaEffect>(app))
        if (std::get<areas::MapTransition>(effect.value).map_name == "the_academy_of_tests_hall")
            door = *app.world().get<GridArea>(e);
    ASSERT_TRUE(door);
    app.world().write_message(duskmere::gameplay::explore_mode::MovedToTile{player, {door->x, door->y}});
    for (int i = 0; i < 6 && !(state_of(app) == GameState::InGame &&
                               app.world().resource<engine::ldtk::ActiveLevel>().identifier != "the_academy_of_tests_entrance");
         ++i)
        app.update();
    app.update();
    EXPECT_EQ(app.world().resource<engine::ldtk::ActiveLevel>().identifier, "the_academy_of_tests_hall");
    EXPECT_EQ(state_of(app), GameState::InGame);
    auto players = all<GridArea, With<tags::Player>>(app);
    ASSERT_EQ(players.size(), 1u);
    // The hall's "from_entrance" location: cell (15, 16) of a level 20 cells high.
    EXPECT_EQ(players[0].second, (GridArea{15, 3, 1, 1}));
    // The beholder stands on the three by three tiles it is drawn over, from its cell (6, 3).
    const auto creeps = all<GridArea, With<tags::Creep>>(app);
    ASSERT_EQ(creeps.size(), 1u);
    EXPECT_EQ(creeps[0].second, (GridArea{6, 16, 3, 3}));
    EXPECT_EQ(count<With<LevelRoot>>(app), 1u);
    // The entrance's doors went with it: only the hall's own is left.
    const auto doors = all<areas::AreaEffect>(app);
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(std::get<areas::MapTransition>(doors[0].second.value).map_name,
              "the_academy_of_tests_entrance");
}
