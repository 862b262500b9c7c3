#include "engine/pathfind/astar.hpp"
#include "engine/pathfind/reach.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// A small weighted graph: 0 -> 1 (1), 1 -> 3 (5), 0 -> 2 (2), 2 -> 3 (1), 3 -> 4 (1); 5 is isolated.
const std::map<int, std::vector<std::pair<int, int>>> GRAPH = {
    {0, {{1, 1}, {2, 2}}}, {1, {{3, 5}}}, {2, {{3, 1}}}, {3, {{4, 1}}}, {4, {}}, {5, {}}};

void successors(const int& n, auto&& emit) {
    for (auto [next, cost] : GRAPH.at(n))
        emit(next, cost);
}

TEST(AStar, FindsTheCheapestRouteNotTheFewestEdges) {
    auto found = engine::pathfind::astar<int, int>(
        0, [](const int& n, auto&& emit) { successors(n, emit); }, [](const int&) { return 0; },
        [](const int& n) { return n == 4; });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->nodes, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(found->cost, 4);
}

TEST(AStar, StartPassingTheTestIsAOneNodePathAndUnreachableIsNothing) {
    auto same = engine::pathfind::astar<int, int>(
        5, [](const int& n, auto&& emit) { successors(n, emit); }, [](const int&) { return 0; },
        [](const int& n) { return n == 5; });
    ASSERT_TRUE(same);
    EXPECT_EQ(same->nodes, std::vector<int>{5});
    auto none = engine::pathfind::astar<int, int>(
        0, [](const int& n, auto&& emit) { successors(n, emit); }, [](const int&) { return 0; },
        [](const int& n) { return n == 5; });
    EXPECT_FALSE(none);
}

TEST(Reach, YieldsEveryReachableNodeOnceInCostOrderWithItsParent) {
    auto reach =
        engine::pathfind::make_reach<int, int>(0, [](const int& n, auto&& emit) { successors(n, emit); });
    std::vector<engine::pathfind::Reached<int, int>> seen;
    while (auto r = reach.next())
        seen.push_back(*r);
    ASSERT_EQ(seen.size(), 5u); // 5 is not reachable
    std::set<int> nodes;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        nodes.insert(seen[i].node);
        if (i > 0) {
            EXPECT_LE(seen[i - 1].cost, seen[i].cost);
        }
    }
    EXPECT_EQ(nodes.size(), 5u);
    EXPECT_EQ(seen[0].node, 0);
    EXPECT_FALSE(seen[0].parent);
    for (const auto& r : seen) {
        if (r.node == 3) {
            EXPECT_EQ(r.cost, 3);
            EXPECT_EQ(r.parent, 2);
        }
        if (r.node == 4) {
            EXPECT_EQ(r.cost, 4);
        }
    }
}

} // namespace
