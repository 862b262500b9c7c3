/*
 * Checks three searches against small graphs: astar, which returns one cheapest route to a node
 * passing a test; Reach, which hands out nodes one by one in cost order; and GridReach, which
 * fills in a cost and a parent for numbered cells in a single run. The first two walk the same
 * hand-made graph through successors, so their expected costs can be added up by eye. GridReach is
 * then compared with Reach on random graphs, which makes Reach the reference there. The last test
 * covers what a one-start comparison can't: several seeds, cells outside the grid and reuse of the
 * same object.
 */
#include "engine/pathfind/astar.hpp"
#include "engine/pathfind/grid_reach.hpp"
#include "engine/pathfind/reach.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// A small weighted graph: 0 -> 1 (1), 1 -> 3 (5), 0 -> 2 (2), 2 -> 3 (1), 3 -> 4 (1); 5 is isolated.
const std::map<int, std::vector<std::pair<int, int>>> GRAPH = {
    {0, {{1, 1}, {2, 2}}}, {1, {{3, 5}}}, {2, {{3, 1}}}, {3, {{4, 1}}}, {4, {}}, {5, {}}};

// Looks the node up with at(), which throws for a missing key, so even the dead end 4 and the
// isolated 5 need an entry in GRAPH.
void successors(const int& n, auto&& emit) {
    for (auto [next, cost] : GRAPH.at(n))
        emit(next, cost);
}

// With a heuristic of 0 the estimate gives no guidance and the step costs alone decide. The route
// 0, 1, 3, 4 has the cheaper first step but adds up to 1 + 5 + 1 = 7, while 0, 2, 3, 4 costs 2 + 1
// + 1 = 4.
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
    // Nothing leads to 5, so the search has to run out of nodes and return empty rather than loop
    // or give a partial path.
    auto none = engine::pathfind::astar<int, int>(
        0, [](const int& n, auto&& emit) { successors(n, emit); }, [](const int&) { return 0; },
        [](const int& n) { return n == 5; });
    EXPECT_FALSE(none);
}

// Node 3 is the interesting one: it is first found through 1 at cost 6, then through 2 at cost 3.
// It must come out once, with the cheaper cost and parent 2.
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

// Random graphs over numbered cells, searched by GridReach and by the node-keyed Reach: the same
// cells at the same costs, parents on cheapest paths, and with unit steps the very same parents
// (both settle equal costs in the order cells were first reached).
TEST(GridReach, AgreesWithTheNodeKeyedSearch) {
    using engine::pathfind::GridReach;
    using engine::pathfind::GridStep;
    // The fixed seed gives the same graphs on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // Zero-cost steps, steps that widen the ring and steps past its cap.
    const std::vector<std::vector<std::uint32_t>> cost_sets = {
        {1}, {0, 1, 2, 3}, {1, 9, 40, 300}, {1, 5000, 70000}};
    for (const auto& costs : cost_sets)
        for (int round = 0; round < 20; ++round) {
            const std::uint32_t cells = 50 + rng() % 150;
            std::vector<std::vector<GridStep>> edges(cells);
            // Draws 0 to MAX_STEPS steps per cell, as the callback below copies them all into the
            // buffer GridReach hands it. Self-loops and repeated edges to one cell can occur.
            for (std::uint32_t c = 0; c < cells; ++c)
                for (std::uint32_t k = rng() % (GridReach::MAX_STEPS + 1); k > 0; --k)
                    edges[c].push_back({std::uint32_t(rng() % cells), costs[rng() % costs.size()]});
            const std::uint32_t start = rng() % cells;
            // Rounds 0, 4, 8, 12 and 16 stop at cost 3; the others are limited only by the largest
            // 32-bit value.
            const std::uint32_t limit = round % 4 == 0 ? 3 : 0xFFFFFFFFu;

            GridReach grid(cells);
            const GridStep seed{start, 0};
            std::vector<std::uint32_t> order;
            grid.run({&seed, 1}, limit, [&](std::uint32_t cell, GridStep* out) {
                order.push_back(cell);
                std::copy(edges[cell].begin(), edges[cell].end(), out);
                return std::uint32_t(edges[cell].size());
            });

            auto reach = engine::pathfind::make_reach<std::uint32_t, std::uint64_t>(
                start, [&](const std::uint32_t& n, auto&& emit) {
                    for (const GridStep& e : edges[n])
                        emit(e.cell, std::uint64_t(e.cost));
                });
            std::map<std::uint32_t, engine::pathfind::Reached<std::uint32_t, std::uint64_t>> expected;
            // Reach takes no limit, so it is drained and the dearer nodes are dropped here. A cost
            // equal to the limit still counts as reached.
            while (auto r = reach.next())
                if (r->cost <= limit)
                    expected.emplace(r->node, *r);

            SCOPED_TRACE(testing::Message() << "costs " << costs.size() << " round " << round);
            ASSERT_EQ(grid.settled(), expected.size());
            ASSERT_EQ(order.size(), expected.size());
            for (std::size_t i = 1; i < order.size(); ++i)
                EXPECT_LE(grid.cost(order[i - 1]), grid.cost(order[i]));
            for (std::uint32_t c = 0; c < cells; ++c) {
                auto it = expected.find(c);
                if (it == expected.end()) {
                    EXPECT_EQ(grid.cost(c), GridReach::UNREACHED);
                    continue;
                }
                EXPECT_EQ(grid.cost(c), it->second.cost);
                if (c == start) {
                    EXPECT_EQ(grid.parent(c), GridReach::NO_PARENT);
                    continue;
                }
                const std::uint32_t p = grid.parent(c);
                // Stops the test before a parent that is not a cell number could index edges out
                // of range.
                ASSERT_LT(p, cells);
                bool on_cheapest = false;
                // Repeated edges from p to c may differ in cost, so one that accounts exactly for
                // the cost of c is enough.
                for (const GridStep& e : edges[p])
                    on_cheapest |= e.cell == c && grid.cost(p) + std::uint64_t(e.cost) == grid.cost(c);
                EXPECT_TRUE(on_cheapest) << c;
                // Only the first cost set has a single entry. With mixed costs equally cheap
                // parents may differ between the searches.
                if (costs.size() == 1) {
                    EXPECT_EQ(p, it->second.parent);
                }
            }
        }
}

TEST(GridReach, SeedsStepsOffTheGridAndAnEmptyStart) {
    using engine::pathfind::GridReach;
    using engine::pathfind::GridStep;
    // A line 0 - 1 - 2 - 3 - 4, with a step off the grid from every cell.
    const auto line = [](std::uint32_t cell, GridStep* out) {
        std::uint32_t n = 0;
        if (cell > 0)
            out[n++] = {cell - 1, 1};
        if (cell < 4)
            out[n++] = {cell + 1, 1};
        out[n++] = {99, 1};
        return n;
    };
    GridReach grid(5);
    // Cell 4 is seeded twice and must keep the cheaper 0, and 77 lies outside the five cells. From
    // 4 the costs run 0, 1, 2 down to cell 2, while cell 0 keeps its own seed cost of 2.
    const GridStep seeds[] = {{0, 2}, {4, 0}, {4, 7}, {77, 0}};
    grid.run(seeds, 100, line);
    EXPECT_EQ(grid.settled(), 5u);
    const std::uint32_t costs[] = {2, 3, 2, 1, 0};
    for (std::uint32_t c = 0; c < 5; ++c)
        EXPECT_EQ(grid.cost(c), costs[c]) << c;
    EXPECT_EQ(grid.parent(0), GridReach::NO_PARENT);
    // Cell 1 costs 3 from either side, 2 + 1 from cell 0 or from cell 2. Cell 0 wins because, as a
    // seed, it was reached first.
    EXPECT_EQ(grid.parent(1), 0u);
    EXPECT_EQ(grid.parent(4), GridReach::NO_PARENT);

    // Running again without seeds must also clear the earlier results: cell 4 had cost 0 a moment
    // ago.
    grid.run({}, 100, line);
    EXPECT_EQ(grid.settled(), 0u);
    EXPECT_EQ(grid.cost(4), GridReach::UNREACHED);
}

} // namespace
