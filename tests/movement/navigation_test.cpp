#include "fixture.hpp"

#include "engine/pathfind/reach.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/world/interaction/dijkstra_grid.hpp"
#include "src/world/interaction/navigation.hpp"

#include <cstdlib>
#include <limits>
#include <random>

namespace {

using namespace movement_test;
using duskmere::world::interaction::navigation::NavigationMap;
using duskmere::world::interaction::navigation::PathConstraints;

std::vector<IVec2> exit_tiles(const NavigationMap& map, IVec2 from) {
    std::vector<IVec2> out;
    for (auto i : map.exits(map.index_of(from.x, from.y)))
        out.push_back(map.position_of(i));
    return out;
}

TEST(NavigationView, WalkabilityOpacityAndHeightFollowTheLayerValues) {
    // Row 0 of the grid is the last string: values 0, 10, 1, 5, 9 and a value whose low byte is 3.
    auto level = level_of({"....", " #19"});
    level.layers[0].int_grid[4] = 0;
    level.layers[0].int_grid[5] = 10;
    level.layers[0].int_grid[6] = 1;
    level.layers[0].int_grid[7] = 0x103; // low byte 3
    const NavigationMap map(&level);
    EXPECT_EQ(map.dimensions(), (std::pair<std::int32_t, std::int32_t>{4, 2}));
    struct Case {
        IVec2 tile;
        bool walkable;
        std::int32_t height;
    };
    for (const Case& c : {Case{{0, 0}, false, 0}, Case{{1, 0}, false, 10}, Case{{2, 0}, true, 1},
                          Case{{3, 0}, true, 0x103}, Case{{0, 1}, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.tile.x << "," << c.tile.y);
        EXPECT_EQ(map.is_walkable(c.tile.x, c.tile.y), c.walkable);
        EXPECT_EQ(map.tile_opacity(map.index_of(c.tile.x, c.tile.y)), c.walkable ? 0.0f : 1.0f);
        EXPECT_EQ(map.height_level(c.tile.x, c.tile.y), c.height);
    }
    // An index past the last row reads no value.
    EXPECT_EQ(map.tile_opacity(8), 1.0f);
}

TEST(NavigationView, TwoLayersMustBothBeWalkableAndTheLowerValueIsTheHeight) {
    auto level = layered_level({{"3.5#"}, {"7.2."}});
    const NavigationMap map(&level);
    EXPECT_TRUE(map.is_walkable(0, 0));
    EXPECT_EQ(map.height_level(0, 0), 3);
    EXPECT_EQ(map.height_level(2, 0), 2);
    EXPECT_FALSE(map.is_walkable(3, 0));
    EXPECT_EQ(map.height_level(3, 0), 1);
}

TEST(NavigationView, ExitsFollowTheHeightRuleInWestEastSouthNorthOrder) {
    struct Case {
        std::vector<std::string> rows;
        IVec2 from;
        std::vector<IVec2> exits;
    };
    const Case cases[] = {
        // Height 3 in the middle: 2 and 4 are exits, 1 and 5 are not.
        {{".4.", "231", ".5."}, {1, 1}, {{0, 1}, {1, 2}}},
        // A blocked tile (10) still has exits to height 9, not to 8.
        {{".9.", "9#8", ".8."}, {1, 1}, {{0, 1}, {1, 2}}},
        // Open floor: west, east, south, north.
        {{"...", "...", "..."}, {1, 1}, {{0, 1}, {2, 1}, {1, 0}, {1, 2}}},
        // Corners have no exits past the edges.
        {{"...", "...", "..."}, {0, 0}, {{1, 0}, {0, 1}}},
        {{"...", "...", "..."}, {2, 2}, {{1, 2}, {2, 1}}},
    };
    for (const auto& c : cases) {
        auto level = level_of(c.rows);
        const NavigationMap map(&level);
        SCOPED_TRACE(c.rows[1]);
        EXPECT_EQ(exit_tiles(map, c.from), c.exits);
    }
}

TEST(NavigationView, TileZeroZeroIsReadFromTheLastRow) {
    auto level = level_of({"#.", ".#"});
    const NavigationMap map(&level);
    EXPECT_TRUE(map.is_walkable(0, 0));
    EXPECT_FALSE(map.is_walkable(0, 1));
    EXPECT_FALSE(map.is_walkable(1, 0));
}

TEST(NavigationView, WithoutALevelEverythingIsEmptyButWalkable) {
    const NavigationMap map(static_cast<const engine::ldtk::Level*>(nullptr));
    EXPECT_EQ(map.dimensions(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    EXPECT_FALSE(map.in_bounds(0, 0));
    EXPECT_EQ(map.index_of(3, 4), 0u);
    EXPECT_TRUE(map.is_walkable(3, 4));
    EXPECT_EQ(map.height_level(3, 4), -1);
    EXPECT_EQ(map.tile_opacity(0), 0.0f);
    EXPECT_EQ(map.exits(0).size(), 0u);
    EXPECT_TRUE(build_dijkstra_map(map, {0, 0}, {}).empty());
}

TEST(NavigationView, ReachMapKeepsTilesUpToTheCostLimit) {
    auto level = level_of(floor_rows(25, 25));
    const NavigationMap map(&level);
    EXPECT_TRUE(build_dijkstra_map(map, {12, 12}, PathConstraints{{}, 0}).empty());
    auto reach = build_dijkstra_map(map, {12, 12}, PathConstraints{{}, 10});
    // The diamond of radius 10 without its centre: 2 * 10 * 11 tiles.
    EXPECT_EQ(reach.size(), 220u);
    for (const auto& [tile, entry] : reach) {
        const int d = std::abs(tile.x - 12) + std::abs(tile.y - 12);
        EXPECT_EQ(entry.cost, d);
        EXPECT_EQ(entry.point, tile);
        ASSERT_TRUE(entry.parent);
        EXPECT_EQ(std::abs(entry.parent->x - tile.x) + std::abs(entry.parent->y - tile.y), 1);
        EXPECT_EQ(std::abs(entry.parent->x - 12) + std::abs(entry.parent->y - 12), d - 1);
    }
    // Blocked tiles are neither entered nor walked through.
    PathConstraints wall{{{11, 12}, {13, 12}, {12, 11}}, 2};
    auto fenced = build_dijkstra_map(map, {12, 12}, wall);
    EXPECT_FALSE(fenced.contains({11, 12}));
    EXPECT_FALSE(fenced.contains({12, 10}));
    ASSERT_TRUE(fenced.find({12, 13}));
    EXPECT_EQ(fenced.find({12, 13})->cost, 1);
}

// The reach map against the plain uniform-cost search over the step rule, on random levels with
// heights, two layers (one narrower than the level) or none, blocked tiles, starts on, beside and far off
// the map, and several cost limits: the same tiles, costs and parents.
TEST(NavigationView, ReachMapMatchesTheStepRuleSearch) {
    using duskmere::world::interaction::navigation::DijkstraEntries;
    using duskmere::world::interaction::navigation::DijkstraMapEntry;
    using duskmere::world::interaction::navigation::TileHash;
    const auto reference = [](const NavigationMap& map, IVec2 start, const PathConstraints& c) {
        DijkstraEntries out;
        auto reach = engine::pathfind::make_reach<IVec2, std::int32_t, TileHash>(
            start, [&](const IVec2& t, auto&& emit) { map.successors(t, c, emit); });
        while (auto step = reach.next()) {
            if (step->cost > c.max_cost)
                break;
            if (step->parent)
                out.emplace(step->node, DijkstraMapEntry{step->node, step->cost, step->parent});
        }
        return out;
    };
    std::mt19937 rng(11);
    const char cells[] = "....5566789## 0";
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
        std::vector<std::vector<std::string>> maps(round % 3 == 0 ? 2 : 1, std::vector<std::string>(h));
        for (auto& rows : maps)
            for (auto& row : rows)
                for (int x = 0; x < w; ++x)
                    row.push_back(cells[rng() % (sizeof cells - 1)]);
        auto level = layered_level(maps);
        if (round % 5 == 1 && w > 2) // a layer narrower than the level reads rows out of step
            level.layers[0].c_wid = w - 2;
        if (round % 7 == 3) // no navigation layer: every tile walkable at height -1
            for (auto& layer : level.layers)
                layer.tags = {"utility"};
        const NavigationMap map(&level);
        PathConstraints c;
        for (int k = int(rng() % 4); k > 0; --k)
            c.blocked.insert({int(rng() % w), int(rng() % h)});
        const std::int32_t limits[] = {0, 1, 3, 8, std::numeric_limits<std::int32_t>::max()};
        c.max_cost = limits[rng() % 5];
        const IVec2 starts[] = {{int(rng() % w), int(rng() % h)},
                                {-1, int(rng() % h)},
                                {w, h - 1},
                                {int(rng() % w), -3},
                                {-40, 50}};
        for (const IVec2& start : starts) {
            SCOPED_TRACE(testing::Message() << "round " << round << " start " << start.x << "," << start.y
                                            << " limit " << c.max_cost);
            const auto grid = build_dijkstra_map(map, start, c);
            const DijkstraEntries expected = reference(map, start, c);
            ASSERT_EQ(grid.to_entries(), expected);
            ASSERT_EQ(grid.size(), expected.size());
            for (const auto& [tile, entry] : grid)
                EXPECT_EQ(grid.find(tile), entry);
            EXPECT_FALSE(grid.contains(start));
        }
    }
}

// The search's arrays cover only the box its cost limit allows; a map too large to hold in flat
// arrays (bad pixel sizes) reaches nothing rather than exhausting memory.
TEST(NavigationView, ReachMapOnAHugeMapSearchesTheBoxOfItsLimit) {
    auto level = level_of({"."});
    level.layers.clear(); // no navigation layer: every tile walkable
    level.px_wid = level.px_hei = 8 * 20000;
    const NavigationMap map(&level);
    EXPECT_EQ(build_dijkstra_map(map, {100, 19999}, PathConstraints{{}, 3}).size(), 15u); // half a diamond
    EXPECT_TRUE(build_dijkstra_map(map, {100, 100}, {}).empty());
}

TEST(PathSearch, GoalsStartsAndHeights) {
    auto level = level_of({".....", ".#...", ". .#.", "15.#."});
    const NavigationMap map(&level);
    using duskmere::gameplay::movement::path_manager::find_path_on_map;
    // A blocked goal gives nothing; so does a goal outside the map.
    EXPECT_FALSE(find_path_on_map(map, {0, 1}, {1, 1}, {}));
    EXPECT_FALSE(find_path_on_map(map, {0, 1}, {-1, 0}, {}));
    // The start on a walkable goal is a path of one tile.
    EXPECT_EQ(find_path_on_map(map, {4, 0}, {4, 0}, {}), (std::vector<IVec2>{{4, 0}}));
    // (0, 0) holds 1 and (1, 0) holds 5: too steep, so the walk goes round.
    auto path = find_path_on_map(map, {0, 0}, {2, 1}, {});
    ASSERT_TRUE(path);
    EXPECT_EQ(path->size(), 8u);
    EXPECT_EQ(path->front(), (IVec2{0, 0}));
    EXPECT_EQ(path->back(), (IVec2{2, 1}));
    for (std::size_t i = 1; i < path->size(); ++i)
        EXPECT_EQ(std::abs((*path)[i].x - (*path)[i - 1].x) + std::abs((*path)[i].y - (*path)[i - 1].y), 1);
    // A start that is not walkable still searches from its exits.
    EXPECT_TRUE(find_path_on_map(map, {1, 1}, {0, 3}, {}));
}

TEST(FootprintGrids, SetsPerSizeAndAllows) {
    World w({level_of(floor_rows(3, 3), "open"), level_of({"...", ".#.", "..."}, "holed")});
    using duskmere::gameplay::movement::nav_grids::FootprintNavGrids;
    auto grids = [&]() -> const FootprintNavGrids& { return w.world().resource<FootprintNavGrids>(); };
    auto set = [&](std::uint32_t s) { return grids().grids.at(s); };
    using Cells = duskmere::system::footprint::CellSet;
    // Before any build every footprint fits anywhere.
    EXPECT_TRUE(grids().allows(3, 100, -7));

    w.activate("open");
    w.frames(1);
    EXPECT_EQ(set(1).size(), 9u);
    EXPECT_EQ(set(2), (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(set(3), (Cells{{0, 0}}));
    EXPECT_TRUE(set(4).empty());
    EXPECT_TRUE(grids().allows(0, 2, 2));
    EXPECT_FALSE(grids().allows(0, 3, 0));
    EXPECT_FALSE(grids().allows(2, 2, 2));
    // Sizes above 4 have no set and fit anywhere, even off the map.
    EXPECT_TRUE(grids().allows(5, -40, 40));

    // A new level replaces every set on the frame it becomes active.
    w.activate("holed");
    w.frames(1);
    EXPECT_EQ(set(1).size(), 8u);
    EXPECT_FALSE(set(1).contains({1, 1}));
    for (std::uint32_t s : {2u, 3u, 4u})
        EXPECT_TRUE(set(s).empty()) << s;
}

} // namespace
