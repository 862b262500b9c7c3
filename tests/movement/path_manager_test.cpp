#include "fixture.hpp"

#include "src/gameplay/selectors/movement.hpp"

namespace {

using namespace movement_test;
using duskmere::actors::faction::Faction;
using duskmere::gameplay::movement::path_manager::DestinationCandidate;
using duskmere::gameplay::movement::path_manager::PathManager;
using duskmere::gameplay::movement::path_manager::ReachEntry;
using duskmere::gameplay::movement::path_manager::TargetConstraints;
using duskmere::gameplay::movement::path_manager::TileOccupancy;
namespace pm = duskmere::gameplay::movement::path_manager;
using norrick_gridcore::components::GridArea;

TEST(Occupancy, FootprintsAgainstFactionsInteractablesAreasAndCorpses) {
    Grid g(floor_rows(6, 6));
    const Entity big = g.actor({1, 1}, Faction::Ally, 2);
    const Entity loner = g.actor({4, 4}, std::nullopt);
    g.actor({2, 2}, Faction::Ally);  // friend on the big actor's far corner
    g.actor({0, 4}, Faction::Enemy); // foe
    g.actor({4, 0}, std::nullopt);   // factionless
    const Entity chest = g.actor({0, 0}, std::nullopt);
    g.world().insert(chest, duskmere::gameplay::items::interaction::Interactable{});
    const Entity corpse = g.actor({5, 0}, Faction::Enemy);
    g.world().insert(corpse, duskmere::gameplay::combat_mode::combat_resolution::Death{});
    const Entity area = g.actor({5, 5}, std::nullopt);
    g.world().insert(area, duskmere::spawning::areas::AreaEffect{});
    g.settle();

    struct Case {
        IVec2 tile;
        Entity mover;
        TileOccupancy expected;
    };
    with_paths(g.world(), [&](const PathManager& paths) {
        for (const Case& c : {
                 Case{{1, 1}, big, TileOccupancy::Shared},   // the friend on (2, 2)
                 Case{{0, 1}, big, TileOccupancy::Free},     // its own tiles do not count
                 Case{{0, 3}, big, TileOccupancy::Blocked},  // the foe on (0, 4)
                 Case{{4, 0}, big, TileOccupancy::Shared},   // factionless: never hostile
                 Case{{0, 4}, loner, TileOccupancy::Shared}, // a mover without faction is never blocked
                 Case{{0, 0}, big, TileOccupancy::Free},     // chest, ignored
                 Case{{5, 0}, loner, TileOccupancy::Free},   // corpse, ignored
                 Case{{5, 5}, loner, TileOccupancy::Free},   // transition area, ignored
             }) {
            SCOPED_TRACE(testing::Message() << c.tile.x << "," << c.tile.y);
            EXPECT_EQ(paths.occupancy(c.tile.x, c.tile.y, c.mover), c.expected);
        }
    });
}

TEST(Destinations, ScoresRangesAndApCosts) {
    Grid g(floor_rows(12, 3));
    const Entity mover = g.actor({0, 1}, Faction::Ally);
    const Entity friendly = g.actor({5, 1}, Faction::Ally);
    (void)friendly;
    g.settle();
    TargetConstraints k{mover, 4, 3, 0, 2, 4, 3, 5};
    const IVec2 target{10, 1};
    with_paths(g.world(), [&](const PathManager& paths) {
        auto eval = [&](IVec2 tile, std::uint32_t cost, std::uint32_t shared) {
            return paths.evaluate_destination({0, 1}, target, k, tile,
                                              ReachEntry{{cost, std::nullopt}, shared});
        };
        // Distance 1: 5 + 10000 + 200.
        EXPECT_EQ(eval({9, 1}, 5, 0)->score, 10205u);
        EXPECT_EQ(eval({7, 1}, 7, 0)->score, 7u);
        EXPECT_EQ(eval({7, 1}, 7, 2)->score, 17u);
        // ap_cost is the path cost over speed 4, rounded up.
        EXPECT_EQ(eval({7, 1}, 0, 0)->ap_cost, 0u);
        EXPECT_EQ(eval({7, 1}, 4, 0)->ap_cost, 1u);
        EXPECT_EQ(eval({7, 1}, 5, 0)->ap_cost, 2u);
        // Never the origin, never a shared or unwalkable tile.
        EXPECT_FALSE(eval({0, 1}, 0, 0));
        EXPECT_FALSE(eval({5, 1}, 5, 0));
        EXPECT_FALSE(eval({20, 1}, 5, 0));
        // A far tile's penalty saturates instead of wrapping round to a good score.
        TargetConstraints far = k;
        far.max_range = 0;
        far.min_range = 0;
        auto huge = paths.evaluate_destination({0, 1}, {-2000000000, 1}, far, {7, 1},
                                               ReachEntry{{7, std::nullopt}, 0});
        ASSERT_TRUE(huge);
        EXPECT_EQ(huge->score, 4294967295u);
    });
}

TEST(Reach, CostsBudgetAndTieBreaks) {
    Grid g({".....", ".....", "....."});
    const Entity mover = g.actor({0, 0}, Faction::Ally);
    g.settle();
    with_paths(g.world(), [&](const PathManager& paths) {
        TargetConstraints k{mover};
        auto zero = pm::compute_reachable_tiles(paths, {0, 0}, k, 0);
        ASSERT_EQ(zero.size(), 1u);
        EXPECT_EQ(zero.at({0, 0}), (ReachEntry{{0, std::nullopt}, 0}));
        auto three = pm::compute_reachable_tiles(paths, {0, 0}, k, 3);
        EXPECT_TRUE(three.contains({3, 0}));
        EXPECT_TRUE(three.contains({1, 2}));
        EXPECT_FALSE(three.contains({4, 0})); // one step past the budget
        // Equally short: the neighbour with the smaller x, then the smaller y, is the parent.
        EXPECT_EQ(three.at({1, 1}).node.prev, (IVec2{0, 1}));
        EXPECT_EQ(three.at({2, 1}).node.prev, (IVec2{1, 1}));
    });
}

TEST(Reach, PassesFriendsCountingThemAndDetoursAroundFoes) {
    // Two equal routes from (0, 1) to (2, 1): over (1, 1), where a friend stands, or round it.
    Grid g({"...", "...", "..."});
    const Entity mover = g.actor({0, 1}, Faction::Ally);
    g.actor({1, 1}, Faction::Ally);
    g.settle();
    with_paths(g.world(), [&](const PathManager& paths) {
        auto reach = pm::compute_reachable_tiles(paths, {0, 1}, TargetConstraints{mover}, 4);
        ASSERT_TRUE(reach.contains({1, 1}));
        EXPECT_EQ(reach.at({1, 1}).shared_steps, 1u);
        // Through the friend is 2 steps, round it 4: the shorter path wins and counts the friend.
        EXPECT_EQ(reach.at({2, 1}).node.path_cost, 2u);
        EXPECT_EQ(reach.at({2, 1}).shared_steps, 1u);
        // (1, 2) is reached in 2 free steps rather than through the friend.
        EXPECT_EQ(reach.at({1, 2}).shared_steps, 0u);
        EXPECT_EQ(reach.at({1, 2}).node.prev, (IVec2{0, 2}));
    });

    Grid h({".....", ".....", "....."});
    const Entity walker = h.actor({0, 1}, Faction::Ally);
    h.actor({1, 1}, Faction::Enemy);
    h.settle();
    with_paths(h.world(), [&](const PathManager& paths) {
        auto reach = pm::compute_reachable_tiles(paths, {0, 1}, TargetConstraints{walker}, 10);
        EXPECT_FALSE(reach.contains({1, 1}));
        EXPECT_EQ(reach.at({2, 1}).node.path_cost, 4u);
        EXPECT_EQ(reach.at({2, 1}).shared_steps, 0u);
    });
}

TEST(Reach, EqualLengthPrefersTheFreePathAndWithoutALevelOnlyTheStart) {
    // From (0, 0) to (1, 1): via (1, 0) with a friend, or via (0, 1), free.
    Grid g({"..", ".."});
    const Entity mover = g.actor({0, 0}, Faction::Ally);
    g.actor({1, 0}, Faction::Ally);
    g.settle();
    with_paths(g.world(), [&](const PathManager& paths) {
        auto reach = pm::compute_reachable_tiles(paths, {0, 0}, TargetConstraints{mover}, 2);
        EXPECT_EQ(reach.at({1, 1}).node.prev, (IVec2{0, 1}));
        EXPECT_EQ(reach.at({1, 1}).shared_steps, 0u);
    });

    World empty;
    empty.frames(1);
    with_paths(empty.world(), [&](const PathManager& paths) {
        auto reach = pm::compute_reachable_tiles(paths, {3, 3}, TargetConstraints{Entity::PLACEHOLDER}, 5);
        EXPECT_EQ(reach.size(), 1u);
    });
}

TEST(MovementPlanning, RanksCandidatesAndKeepsPointsBack) {
    // A corridor: mover at x = 0, target at x = 9.
    Grid g({".........."});
    const Entity mover = g.actor({0, 0}, Faction::Ally);
    g.settle();
    with_paths(g.world(), [&](const PathManager& paths) {
        // Melee band, speed 2, 3 points, 1 reserved: the reduced budget (4 steps) cannot reach
        // distance 1, so the full budget (6 steps) is ranked; the best is the closest.
        TargetConstraints k{mover, 2, 3, 1, 1, 1, 1, 2};
        auto ranked = pm::collect_movement_candidates(paths, {0, 0}, {9, 0}, k);
        ASSERT_EQ(ranked.size(), 6u);
        EXPECT_EQ(ranked.front().tile, (IVec2{6, 0}));
        EXPECT_EQ(ranked.front().ap_cost, 3u);
        auto path = pm::find_path_into_range(paths, {0, 0}, {9, 0}, k);
        ASSERT_TRUE(path);
        EXPECT_EQ(path->destination, (IVec2{6, 0}));
        EXPECT_EQ(path->path.size(), 7u);
        EXPECT_EQ(path->path.front(), (IVec2{0, 0}));

        // Ranged band 2..5 around x = 6: the reduced budget reaches x = 3 (distance 3, ideal) and
        // keeps the reserved point.
        TargetConstraints ranged{mover, 1, 4, 1, 2, 5, 3, 2};
        auto kept = pm::find_path_into_range(paths, {0, 0}, {6, 0}, ranged);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->destination, (IVec2{3, 0}));
        EXPECT_EQ(kept->ap_cost, 3u);

        // More points reserved than held leaves nothing for the first stage, not a huge budget.
        TargetConstraints greedy{mover, 1, 1, 5, 1, 1, 1, 0};
        auto spent = pm::collect_movement_candidates(paths, {0, 0}, {9, 0}, greedy);
        ASSERT_EQ(spent.size(), 1u);
        EXPECT_EQ(spent[0].tile, (IVec2{1, 0}));

        // Speed 0 (and a negative GridSpeed, which counts as 0): nothing but the start is reachable.
        EXPECT_EQ(pm::speed_from_grid_speed(-3), 0u);
        EXPECT_EQ(pm::speed_from_grid_speed(4), 4u);
        TargetConstraints still{mover, 0, 3, 0, 1, 1, 1, 0};
        EXPECT_TRUE(pm::collect_movement_candidates(paths, {0, 0}, {9, 0}, still).empty());
        EXPECT_FALSE(pm::find_path_into_range(paths, {0, 0}, {9, 0}, still));
    });
}

TEST(MovementPlanning, EqualScoresFallBackToShorterWalkThenPositions) {
    // An open 5 x 5: from the centre, every tile at distance 2 from the target (2, 4) with equal
    // score; the ranking is total.
    Grid g(floor_rows(5, 5));
    const Entity mover = g.actor({2, 2}, Faction::Ally);
    g.settle();
    with_paths(g.world(), [&](const PathManager& paths) {
        TargetConstraints k{mover, 5, 1, 0, 1, 1, 1, 0};
        auto ranked = pm::collect_movement_candidates(paths, {2, 2}, {2, 4}, k);
        ASSERT_GE(ranked.size(), 3u);
        // (2, 3) is one step away at distance 1: score 1.
        EXPECT_EQ(ranked[0].tile, (IVec2{2, 3}));
        // Then the two at distance 1 from the target that cost 3 steps, x ascending.
        EXPECT_EQ(ranked[1].tile, (IVec2{1, 4}));
        EXPECT_EQ(ranked[2].tile, (IVec2{3, 4}));
        for (std::size_t i = 1; i < ranked.size(); ++i)
            EXPECT_LE(ranked[i - 1].score, ranked[i].score);
    });
}

} // namespace
