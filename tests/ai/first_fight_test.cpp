// The shipped game, headless: a new game's player walks the first level's road east and meets its
// first fight there, before the next level's warband. Played on both sides by the AI's own chooser
// (the player's side as an aggressive melee creature), the player wins that fight in at least 8 of
// 10 seeds; and the next level's road leads in without a fight.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/text.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "tests/support/headless_game.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/autopilot.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace duskmere::gameplay;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;

constexpr std::string_view FIRST_LEVEL = "the_academy_of_tests_entrance";
constexpr std::string_view NEXT_LEVEL = "duskmere_outskirts";

struct FightOutcome {
    std::string level;
    std::set<std::string> foes;
    bool ended = false;
    bool won = false;
};

struct Road {
    engine::app::App app = test_support::headless_game();
    engine::ecs::World& w = app.world();
    Entity player = Entity::PLACEHOLDER;

    void frame() { assets_test::settle_and_update(app); }
    template <class F> bool frames_until(int limit, F done) {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    }
    GameState state() { return assets_test::state_of(app); }
    bool in_combat() {
        return w.resource<mode_manager::GameplayMode>().value == mode_manager::GameplayModeKind::Combat;
    }
    std::string level() { return w.resource<engine::ldtk::ActiveLevel>().identifier; }
    IVec2 tile_of(Entity e) { return {w.get<GridArea>(e)->x, w.get<GridArea>(e)->y}; }

    void boot() {
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        ASSERT_TRUE(frames_until(200, [&] { return state() == GameState::Splash; }));
        w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(frames_until(200, [&] { return state() == GameState::MainMenu; }));
    }

    // From the main menu, "Start Game" clicked: a fresh player on the first level.
    void new_game() {
        if (state() != GameState::MainMenu) {
            w.resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
            ASSERT_TRUE(frames_until(20, [&] { return state() == GameState::MainMenu; }));
        }
        std::optional<Entity> start;
        for (auto [e, text] : Query<Entity, const engine::ui::Text&>(w, 0, w.change_tick()))
            if (text.text == "Start Game")
                start = e;
        ASSERT_TRUE(start);
        w.trigger_targets(
            engine::picking::Pointer<engine::picking::Click>{
                engine::picking::PointerId::MOUSE, *start, {}, {}},
            *start);
        ASSERT_TRUE(frames_until(20, [&] { return state() == GameState::InGame; }));
        find_player();
    }
    // The player of the level just entered, a few frames in.
    void find_player() {
        frames_until(3, [] { return false; });
        player = Entity::PLACEHOLDER;
        for (Entity e :
             Query<Entity, With<duskmere::actors::tags::Player>, With<GridArea>>(w, 0, w.change_tick()))
            player = e;
        ASSERT_NE(player, Entity::PLACEHOLDER);
    }

    // A walk to `to`, as a click on the map would ask for. True when it ends in a fight.
    bool walk_until_a_fight(IVec2 to) {
        w.insert(player, movement::processing::MovementTarget{movement::processing::InputSource::Defer, to});
        const std::string here = level();
        return frames_until(3000, [&] { return in_combat() || level() != here || tile_of(player) == to; }) &&
               in_combat();
    }

    FightOutcome fight() {
        FightOutcome out{level(), {}, false, false};
        autopilot::Autopilot pilot{player};
        out.ended = frames_until(20000, [&] {
            for (auto [e, name, side] :
                 Query<Entity, const engine::ecs::Name&, const duskmere::actors::faction::Faction&,
                       With<combat_mode::turn_order::Combatant>>(w, 0, w.change_tick()))
                if (side == duskmere::actors::faction::Faction::Enemy)
                    out.foes.insert(name.value);
            pilot.act(w);
            return !in_combat();
        });
        out.won = out.ended && !w.get<combat_mode::combat_resolution::Defeated>(player);
        return out;
    }
};

// The road's rows on the first level, as grid rows; the row of its exit on the next level.
constexpr std::int32_t ROAD_ROWS[] = {18, 19, 20};
constexpr std::int32_t ROAD_END = 97;
constexpr std::int32_t NEXT_ROAD_ROW = 15;
constexpr std::int32_t NEXT_ROAD_END = 29;

TEST(FirstFight, TheFirstLevelsRoadLeadsToAFairFightBeforeTheWarband) {
    // Before the road, whose app installs the game's filter: that one goes too.
    const test_support::LogFilterGuard filter;
    Road road;
    filter.set("warn");
    road.boot();
    if (testing::Test::HasFatalFailure())
        return;
    // Along one of the road's rows, straight east from its western end.
    auto walk_the_road = [&](std::int32_t row) {
        EXPECT_FALSE(road.walk_until_a_fight({7, row}));
        return road.walk_until_a_fight({ROAD_END, row});
    };
    int won = 0;
    std::optional<std::uint64_t> a_won_seed;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        road.new_game();
        if (testing::Test::HasFatalFailure())
            return;
        norrick_dice::seed_thread_generator(seed);
        ASSERT_TRUE(walk_the_road(ROAD_ROWS[seed % 3])) << "the road east meets no fight on the first level";
        const FightOutcome fight = road.fight();
        EXPECT_EQ(fight.level, FIRST_LEVEL);
        EXPECT_EQ(fight.foes, (std::set<std::string>{"Goblin Hunter", "Goblin Blade"}));
        ASSERT_TRUE(fight.ended);
        won += fight.won ? 1 : 0;
        if (fight.won && !a_won_seed)
            a_won_seed = seed;
    }
    EXPECT_GE(won, 8) << "won " << won << " of 10";

    // Past the fight, the road leads on into the next level, and its own road in without a fight.
    ASSERT_TRUE(a_won_seed);
    road.new_game();
    norrick_dice::seed_thread_generator(*a_won_seed);
    const std::int32_t row = ROAD_ROWS[*a_won_seed % 3];
    ASSERT_TRUE(walk_the_road(row));
    ASSERT_TRUE(road.fight().won);
    EXPECT_FALSE(road.walk_until_a_fight({ROAD_END + 1, row}));
    ASSERT_TRUE(road.frames_until(
        20, [&] { return road.level() == NEXT_LEVEL && road.state() == GameState::InGame; }));
    road.find_player();
    EXPECT_FALSE(road.walk_until_a_fight({NEXT_ROAD_END, NEXT_ROAD_ROW})) << "the warband waits further on";
    EXPECT_EQ(road.tile_of(road.player), (IVec2{NEXT_ROAD_END, NEXT_ROAD_ROW}));
}

} // namespace
