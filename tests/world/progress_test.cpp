// One game across the shipped levels: the hero keeps what it carries and how it stands through a
// door and back, and a chest it emptied stays emptied.
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/spawning/areas.hpp"
#include "world_fixture.hpp"

using namespace world_test;
using engine::ecs::Entity;
using engine::ecs::With;
using norrick_gridcore::components::GridArea;
namespace tags = duskmere::actors::tags;
namespace stats = duskmere::gameplay::entity_stats::combat_stats;
namespace status = duskmere::gameplay::abilities::status::components;
using duskmere::gameplay::abilities::components::AbilityCooldowns;
using duskmere::gameplay::items::item_store::ItemStack;
using duskmere::gameplay::items::item_store::ItemStore;

namespace {

struct Journey {
    // Declared before the app, which is built from it: members are destroyed in reverse order, so
    // the directory outlives the app.
    assets_test::TempDir dir;
    App app = make_world_app(dir);

    Journey() {
        register_game_sprites(app);
        // These updates let loading get done before the level is asked for; the three after the
        // request bring the level up.
        frames(app, 6);
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        for (int i = 0; i < 3; ++i)
            app.update();
    }
    engine::ecs::World& world() { return app.world(); }
    // Looks the player up afresh on each call, since a level change replaces the entity. With no
    // player the test fails and gets a placeholder instead of indexing an empty list.
    Entity player() {
        auto players = all<GridArea, With<tags::Player>>(app);
        EXPECT_EQ(players.size(), 1u);
        return players.empty() ? Entity::PLACEHOLDER : players[0].first;
    }
    // Takes the first pickup that has an item store, without checking that it is the only one.
    Entity chest() {
        for (auto& [e, store] : all<ItemStore, With<tags::Pickup>>(app))
            return e;
        ADD_FAILURE() << "no chest";
        return Entity::PLACEHOLDER;
    }
    // Steps into the transition that leads to `level`, and waits for that level to be played.
    void go_to(const std::string& level) {
        std::optional<GridArea> door;
        // The area is copied out of the world, and the last match wins if several doors lead to
        // the level. std::get throws on an effect of another kind, so this relies on every area
        // effect being a map transition.
        for (auto& [e, effect] : all<duskmere::spawning::areas::AreaEffect>(app))
            if (std::get<duskmere::spawning::areas::MapTransition>(effect.value).map_name == level)
                door = *world().get<GridArea>(e);
        // A fatal assertion leaves only this function; the calling test carries on after it.
        ASSERT_TRUE(door) << "no door to " << level;
        // Only the message is sent: the player's own GridArea is not moved onto the door.
        world().write_message(duskmere::gameplay::explore_mode::MovedToTile{player(), {door->x, door->y}});
        // The state alone would not do, as it is already InGame before the door takes effect. The
        // level must also have changed and exactly one player be present. After 8 updates the wait
        // gives up and the assertion below decides.
        for (int i = 0; i < 8 && !(state_of(app) == GameState::InGame &&
                                   world().resource<engine::ldtk::ActiveLevel>().identifier == level &&
                                   count<With<tags::Player>>(app) == 1);
             ++i)
            app.update();
        app.update();
        ASSERT_EQ(world().resource<engine::ldtk::ActiveLevel>().identifier, level);
    }
};

} // namespace

TEST(GameProgress, TheHeroKeepsWhatItCarriesAndHowItStandsThroughADoorAndBack) {
    Journey t;
    auto& w = t.world();
    const Entity first = t.player();
    ItemStore carried;
    carried.stacks = {{"minor_healing_potion", 2}, {"orc_tooth", 5}};
    carried.coins = 17;
    // The first two health numbers differ here (120 and 150) but are expected as 120 and 120 after
    // the door; the mana, with 40 twice, should come back unchanged.
    w.insert(first, carried, stats::HealthStat{{120, 150, 350}}, stats::ManaStat{{40, 40, 150}},
             status::StatusEffects{{{"regenerating", 3, 1}}}, status::Rooted{},
             AbilityCooldowns{{{"charged_strike", 2}}});
    // Half of the chest taken: the teeth stay in it.
    const Entity chest = t.chest();
    // This is a copy, so nothing changes in the world until it is inserted again below. It keeps
    // however many teeth the chest held, which is why the later check compares with this copy and
    // not with a fixed number.
    ItemStore left = *w.get<ItemStore>(chest);
    std::erase_if(left.stacks, [](const ItemStack& s) { return s.item != "orc_tooth"; });
    left.coins = 3;
    w.insert(chest, left);

    auto expect_same_hero = [&](const char* where) {
        SCOPED_TRACE(where);
        const Entity hero = t.player();
        // A different entity shows that the values were carried over, not that the old player
        // simply stayed alive.
        ASSERT_NE(hero, first) << "every level spawns its own player";
        EXPECT_EQ(w.get<ItemStore>(hero)->stacks, carried.stacks);
        EXPECT_EQ(w.get<ItemStore>(hero)->coins, 17u);
        // Settled: a new player shows no health change of its own.
        EXPECT_EQ(w.get<stats::HealthStat>(hero)->value, (stats::StatValue{120, 120, 350}));
        EXPECT_EQ(w.get<stats::ManaStat>(hero)->value, (stats::StatValue{40, 40, 150}));
        ASSERT_NE(w.get<status::StatusEffects>(hero), nullptr);
        // The status must keep both its numbers, and the cooldown below its 2: going through a
        // door counts neither down.
        EXPECT_EQ(w.get<status::StatusEffects>(hero)->list,
                  (std::vector<status::ActiveStatus>{{"regenerating", 3, 1}}));
        EXPECT_TRUE(w.has<status::Rooted>(hero));
        // Never given to the hero, so it must not appear along with the status that was.
        EXPECT_FALSE(w.has<status::Stunned>(hero));
        ASSERT_NE(w.get<AbilityCooldowns>(hero), nullptr);
        EXPECT_EQ(w.get<AbilityCooldowns>(hero)->get("charged_strike"), 2u);
    };

    t.go_to("the_academy_of_tests_hall");
    expect_same_hero("in the hall");
    // Nothing is inserted between the trips, so the second check covers values that have been
    // through two level changes.
    t.go_to("the_academy_of_tests_entrance");
    expect_same_hero("back at the entrance");

    // The chest was spawned anew, with what was left in it rather than a fresh roll.
    const Entity again = t.chest();
    EXPECT_NE(again, chest);
    EXPECT_EQ(w.get<ItemStore>(again)->stacks, left.stacks);
    EXPECT_EQ(w.get<ItemStore>(again)->coins, 3u);
}
