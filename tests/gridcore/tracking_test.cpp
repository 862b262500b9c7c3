// The tile index: cell walk, ordering of cell lists, lag behind GridArea, removals and despawns.
#include "tests/gridcore/grid_app.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace gridcore_test {

using norrick_gridcore::tracking::area_cells;
using norrick_gridcore::tracking::MAX_TRACKED_CELLS;
using Cells = std::vector<Cell>;
using Entities = std::vector<Entity>;

// The ends of the cell coordinate range, used to check that the walk stops there and that a huge
// area is not walked.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(GridCells, RowByRowFromTheCornerWhichIsAlwaysThere) {
    struct Case {
        GridArea area;
        Cells cells;
    };
    // x runs fastest: a 2x2 area lists (0, 0) and (1, 0) before the row y = 1. A side of zero or
    // less counts as one cell, so {5, 5, 0, 3} still gives a column of three, and no area yields
    // an empty list.
    const Case cases[] = {
        {{3, 4, 1, 1}, {{3, 4}}},
        {{0, 0, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{-1, -1, 3, 1}, {{-1, -1}, {0, -1}, {1, -1}}},
        {{5, 5, 3, 0}, {{5, 5}}},
        {{5, 5, 0, 3}, {{5, 5}, {5, 6}, {5, 7}}},
        {{5, 5, -1, 2}, {{5, 5}, {5, 6}}},
        {{5, 5, -2, -2}, {{5, 5}}},
        {{5, 5, 0, 0}, {{5, 5}}},
        // At the edge of the range the walk stops there instead of wrapping to the far side.
        {{kMax - 1, kMax, 5, 5}, {{kMax - 1, kMax}, {kMax, kMax}}},
        {{kMin, kMin, -3, 2}, {{kMin, kMin}, {kMin, kMin + 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height);
        EXPECT_EQ(area_cells(c.area), c.cells);
    }
}

TEST(GridCells, AbsurdlyLargeAreaIsIndexedByItsCornerAlone) {
    // The product of these sides does not fit in 32 bits, where it would wrap round to 1 and pass
    // for a tiny area.
    EXPECT_EQ(area_cells(GridArea{7, 8, kMax, kMax}), (Cells{{7, 8}}));
    // 256 * 256 = 65536 cells is exactly the limit and is still walked in full, so the limit
    // itself is allowed.
    EXPECT_EQ(area_cells(GridArea{0, 0, 256, 256}).size(), MAX_TRACKED_CELLS);
}

TEST(GridTracker, CellListsKeepTrackingOrderAndRetrackingMovesToTheEnd) {
    GridApp g;
    // The two entities are spawned in separate frames, so their order in the shared cell (2, 2)
    // comes from when they were tracked and not from the order of a query within one frame.
    Entity a = g.world().spawn(GridArea{2, 2, 1, 1});
    g.frame();
    Entity b = g.world().spawn(GridArea{1, 2, 2, 1});
    g.frame();
    EXPECT_EQ(g.tracker().entities_at(2, 2), (Entities{a, b}));
    // Writing the same value is still a change, and the write lands in the index in this frame.
    *g.world().get_mut<GridArea>(a) = GridArea{2, 2, 1, 1};
    g.frame();
    // Tracking an area again takes the entity out of its old cells and appends it to the new ones,
    // so a now stands behind b although it did not move.
    EXPECT_EQ(g.tracker().entities_at(2, 2), (Entities{b, a}));
    EXPECT_EQ(g.tracker().entities_at(1, 2), (Entities{b}));
}

TEST(GridTracker, MovingLeavesEmptyCellsBehindAndListsTheEntityOnce) {
    GridApp g;
    Entity e = g.world().spawn(GridArea{0, 0, 2, 1});
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{0, 0}, {1, 0}}));
    // The move from x = 0 to x = 1 leaves (0, 0), keeps (1, 0) and adds (2, 0), so one frame
    // covers a cell left, a cell shared and a cell entered.
    g.world().get_mut<GridArea>(e)->x = 1;
    // Systems before PostUpdate still see the old index.
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{0, 0}, {1, 0}}));
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{1, 0}, {2, 0}}));
    const auto& map = g.tracker().cell_entities;
    ASSERT_TRUE(map.contains(Cell{0, 0}));
    // A cell keeps its key once its last entity has left. Code that walks cell_entities must
    // expect empty lists and cannot take a key as a sign that the tile is occupied.
    EXPECT_TRUE(map.at(Cell{0, 0}).empty());
    // The shared cell is where a duplicate would appear if the old cells were not cleared before
    // the new ones are added.
    EXPECT_EQ(map.at(Cell{1, 0}), (Entities{e}));
    EXPECT_EQ(map.at(Cell{2, 0}), (Entities{e}));
    EXPECT_EQ(map.size(), 3u);
}

TEST(GridTracker, DespawnAndRemovalUntrackAtTheNextPostUpdate) {
    GridApp g;
    // The first two share (0, 0), and the last two share (1, 0). Untracking must therefore empty
    // one list and take a single entity out of the other.
    Entity gone = g.world().spawn(GridArea{0, 0, 1, 1});
    Entity stripped = g.world().spawn(GridArea{0, 0, 2, 1});
    Entity stays = g.world().spawn(GridArea{1, 0, 1, 1});
    g.frame();
    g.world().despawn(gone);
    g.world().remove<GridArea>(stripped);
    // Until PostUpdate the index still names them; readers check liveness themselves.
    EXPECT_EQ(g.tracker().entities_at(0, 0), (Entities{gone, stripped}));
    g.frame();
    EXPECT_TRUE(g.tracker().entities_at(0, 0).empty());
    EXPECT_EQ(g.tracker().entities_at(1, 0), (Entities{stays}));
    EXPECT_TRUE(g.tracker().cells_of(gone).empty());
    EXPECT_TRUE(g.tracker().cells_of(stripped).empty());
    EXPECT_TRUE(g.tracker().cell_entities.contains(Cell{0, 0}));
    // entity_cells does drop the entry of an untracked entity, unlike cell_entities, which keeps
    // the emptied cell. What is left is the entry for stays.
    EXPECT_EQ(g.tracker().entity_cells.size(), 1u);
}

TEST(GridTracker, EntityDespawnedBeforePostUpdateIsNeverListed) {
    GridApp g;
    Entity e = g.world().spawn(GridArea{4, 4, 1, 1});
    g.world().despawn(e);
    g.frame();
    // Untracking leaves empty cells behind, so a map with no keys at all shows that the entity was
    // never tracked, not that it was tracked and then cleaned up.
    EXPECT_TRUE(g.tracker().cell_entities.empty());
    EXPECT_TRUE(g.tracker().entity_cells.empty());
}

TEST(GridTracker, LookupsCopyAndNeverCreateEntries) {
    GridApp g;
    Entity e = g.world().spawn(GridArea{0, 0, 1, 1});
    g.frame();
    // Both lists are held as values, so the untracking in the next frame empties the index but not
    // these.
    auto before = g.tracker().entities_at(0, 0);
    auto cells = g.tracker().cells_of(e);
    g.world().despawn(e);
    g.frame();
    EXPECT_EQ(before, (Entities{e}));
    EXPECT_EQ(cells, (Cells{{0, 0}}));
    EXPECT_TRUE(g.tracker().entities_at(9, 9).empty());
    EXPECT_TRUE(g.tracker().cells_of(Entity{1234, 0}).empty());
    // The lookup of (9, 9) above must not have added a key, as operator[] on a map would have
    // done.
    EXPECT_FALSE(g.tracker().cell_entities.contains(Cell{9, 9}));
}

TEST(GridTracker, ResourceCountsAsChangedOnlyInFramesThatMovedTheIndex) {
    GridApp g;
    // Reads the tick of the tracker's last change straight from the world, so looking at it does
    // not itself mark the resource as changed.
    const auto changed = [&] {
        auto* ticks = g.world().resource_ticks(engine::ecs::type_index<GridTracker>());
        return ticks->changed;
    };
    // One frame to settle first, so that the baseline is not the tick at which the resource was
    // inserted.
    g.frame();
    const auto idle = changed();
    g.frame();
    EXPECT_EQ(changed(), idle);
    Entity e = g.world().spawn(GridArea{0, 0, 1, 1});
    g.frame();
    const auto tracked = changed();
    EXPECT_NE(tracked, idle);
    g.frame();
    // The entity is still there but its area was not written, so the frame must leave the tick
    // alone. Systems that react to a changed tracker rely on this to stay idle.
    EXPECT_EQ(changed(), tracked);
    g.world().despawn(e);
    g.frame();
    EXPECT_NE(changed(), tracked);
}

// ---- an area removed and re-inserted in one frame stays tracked, by its new value

namespace {
// The entity that reinsert_area works on next. PLACEHOLDER means there is nothing to do.
Entity g_reinsert_target = Entity::PLACEHOLDER;
} // namespace
// Taking the World itself makes the removal and the insert happen at once, one after the other.
// The target is reset at the end, so setting it once gives one re-insert and later frames run
// without effect.
void reinsert_area(engine::ecs::World& world) {
    if (g_reinsert_target == Entity::PLACEHOLDER) return;
    world.remove<GridArea>(g_reinsert_target);
    world.insert(g_reinsert_target, GridArea{6, 6, 1, 1});
    g_reinsert_target = Entity::PLACEHOLDER;
}

TEST(GridTracker, AreaRemovedAndReinsertedInOneFrameStaysTracked) {
    GridApp g;
    // In Update both steps are over before PostUpdate starts, so untracking and tracking see the
    // removal and the new area in the same frame. In the opposite order the untracking would come
    // last and drop the entity.
    g.app.add_systems(engine::app::Update, &reinsert_area);
    Entity e = g.world().spawn(GridArea{0, 0, 1, 1});
    g.frame();
    g_reinsert_target = e;
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{6, 6}}));
    EXPECT_EQ(g.tracker().entities_at(6, 6), (Entities{e}));
    EXPECT_TRUE(g.tracker().entities_at(0, 0).empty());
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{6, 6}}));
}

TEST(GridTracker, ReinsertBetweenTheTwoTrackingSystemsIsNotLostAFrameLater) {
    using namespace norrick_gridcore::tracking;
    GridApp g;
    // A system wedged between the two: the new area is tracked in this frame and the removal is
    // only read in the next, when the entity already holds its new area again.
    g.app.add_systems(engine::app::PostUpdate, engine::app::SystemConfigs(&reinsert_area)
                                                   .after(&untrack_removed_grid_areas)
                                                   .before(&track_changed_grid_areas));
    Entity e = g.world().spawn(GridArea{0, 0, 1, 1});
    g.frame();
    g_reinsert_target = e;
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{6, 6}}));
    // This frame reads the old removal while the area is unchanged, so nothing would track the
    // entity again if it were dropped here. Untracking has to notice that the entity holds a
    // GridArea and leave it in place.
    g.frame();
    EXPECT_EQ(g.tracker().cells_of(e), (Cells{{6, 6}}));
    EXPECT_EQ(g.tracker().entities_at(6, 6), (Entities{e}));
}

} // namespace gridcore_test
