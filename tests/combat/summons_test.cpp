// Summon lifetimes: counted on the summon's own turn ends, and an expiry taking it off the grid and
// out of the turn order once, however often it is announced.
#include "turn_fixture.hpp"

#include "engine/render/light.hpp"
#include "src/spawning/templates.hpp"

namespace {

using namespace turn_test;
using combat_mode::manager::TurnEnded;
using combat_mode::summons::SummonExpired;
using duskmere::spawning::templates::SummonLifetime;

TEST(Summons, LifetimesRunOutOnTheSummonsOwnTurnEnds) {
    TurnWorld w;
    Inbox<SummonExpired> expired;
    const Entity other = w.actor(1, 1, false);
    // Lifetime -> own turn ends until it expires.
    for (auto [lifetime, turns] : std::vector<std::pair<std::uint32_t, int>>{{0, 1}, {1, 1}, {2, 2}}) {
        SCOPED_TRACE(lifetime);
        const Entity summon = w.actor(3, 3, false);
        w.world().insert(summon, SummonLifetime{lifetime});
        for (int t = 1; t <= turns; ++t) {
            w.write(TurnEnded{other});
            w.frame();
            EXPECT_TRUE(expired.take(w.world()).empty()) << "another's turn counts nothing";
            w.write(TurnEnded{summon});
            w.frame();
            EXPECT_EQ(expired.take(w.world()).size(), t == turns ? 1u : 0u) << t;
        }
        w.world().despawn(summon);
        w.world().resource_mut<GridTracker>().untrack_entity(summon);
    }
}

TEST(Summons, TwoExpiriesInAFrameAreHandledOnce) {
    TurnWorld w;
    const Entity summon = w.actor(3, 3, false);
    w.world().insert(summon, SummonLifetime{1});
    w.write(SummonExpired{summon});
    w.write(SummonExpired{summon});
    w.frame();
    EXPECT_FALSE(w.has<SummonLifetime>(summon));
    EXPECT_FALSE(w.has<combat_mode::turn_order::Combatant>(summon));
    EXPECT_FALSE(w.has<norrick_gridcore::components::GridArea>(summon));
    std::size_t flashes = 0;
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<engine::render::PointLight2d>>(
             w.world(), 0, w.world().change_tick()))
        (void)e, ++flashes;
    EXPECT_EQ(flashes, 1u);
    // Announced again after its components went: nothing more.
    w.write(SummonExpired{summon});
    w.frame();
    flashes = 0;
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<engine::render::PointLight2d>>(
             w.world(), 0, w.world().change_tick()))
        (void)e, ++flashes;
    EXPECT_EQ(flashes, 1u);
}

} // namespace

// A summon whose last turn ends leaves the fight in that frame: before the next fighter's turn
// starts and it chooses, the summon is out of the turn order and off the grid.
TEST(Summons, AnExpiredSummonLeavesInTheFrameItsLastTurnEnds) {
    TurnWorld w;
    w.world().resource_mut<combat_mode::turn_order::TurnPacing>().timer =
        engine::app::Timer::from_seconds(0.0f, engine::app::TimerMode::Once);
    const Entity other = w.actor(1, 1, false);
    const Entity summon = w.actor(3, 3, false, 0);
    w.world().insert(summon, SummonLifetime{1});
    w.combat().turn_queue = {other};
    w.turn(summon);
    w.frame();
    ASSERT_EQ(w.combat().current_turn, other);
    EXPECT_FALSE(w.has<combat_mode::turn_order::Combatant>(summon));
    EXPECT_FALSE(w.has<norrick_gridcore::components::GridArea>(summon));
    EXPECT_EQ(std::ranges::count(w.combat().turn_queue, summon), 0);
}

// An enemy summon's last turn ends: when it was the last foe, the fight is won in that frame and no
// further turn starts; with another foe standing, the fight goes on with the next turn.
TEST(Summons, TheLastFoesTimeRunningOutWinsTheFightInThatFrame) {
    using combat_mode::transition::CombatResult;
    using combat_mode::transition::ExitCombat;
    for (const bool another_foe : {false, true}) {
        SCOPED_TRACE(another_foe ? "another foe stands" : "the summon is the last foe");
        TurnWorld w;
        w.world().resource_mut<combat_mode::turn_order::TurnPacing>().timer =
            engine::app::Timer::from_seconds(0.0f, engine::app::TimerMode::Once);
        const Entity player = w.actor(1, 1, true);
        const Entity summon = w.actor(3, 3, false, 0);
        w.world().insert(summon, SummonLifetime{1});
        w.combat().turn_queue = {player};
        if (another_foe)
            w.combat().turn_queue.push_back(w.actor(5, 5, false));
        w.turn(summon);
        turn_test::Inbox<ExitCombat> exits;
        turn_test::Inbox<combat_mode::manager::TurnStarted> started;
        w.frame();
        const auto ended = exits.take(w.world());
        if (another_foe) {
            EXPECT_TRUE(ended.empty());
            ASSERT_EQ(started.take(w.world()).size(), 1u);
            EXPECT_EQ(w.combat().current_turn, player);
        } else {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended.front().result, CombatResult::Player);
            EXPECT_TRUE(started.take(w.world()).empty());
        }
    }
}
