// Bodies and their footprints: which tracked entities take up room, that a small body beside a
// 3x3 one meets all nine of its cells, and that no walk, no step of a path and no move marker or
// planned move puts a body inside another's footprint. Passing a body of one's own side on the way
// is allowed (the reach map counts such steps); ending a walk inside any other body is not.
#include "fixture.hpp"

#include "src/gameplay/movement/bodies.hpp"
#include "src/gameplay/movement/processing.hpp"

#include <set>

namespace {

using namespace movement_test;
using duskmere::actors::faction::Faction;
using duskmere::gameplay::movement::path_manager::PathManager;
using duskmere::gameplay::movement::path_manager::TargetConstraints;
using duskmere::gameplay::movement::path_manager::TileOccupancy;
using namespace duskmere::gameplay::movement::processing;
namespace bodies = duskmere::gameplay::movement::bodies;
namespace pm = duskmere::gameplay::movement::path_manager;
using norrick_gridcore::components::GridArea;

struct Room : Grid {
    Collector<MovementReached> reached;
    Collector<MovementUnreachable> unreachable;

    using Grid::Grid;
    // A walker as the movement fixture makes one, on a side, `size` tiles square.
    Entity walker_of(IVec2 at, Faction side, std::int32_t size = 1) {
        Entity e = walker(at);
        world().insert(e, GridArea{at.x, at.y, size, size}, side);
        return e;
    }
    GridArea area(Entity e) { return *world().get<GridArea>(e); }

    // The other entities on the grid whose areas share a cell with the mover's.
    std::vector<Entity> overlapped_by(Entity mover) {
        std::vector<Entity> out;
        const GridArea own = area(mover);
        for (auto [e, a] : engine::ecs::Query<Entity, const GridArea&>(world(), 0, world().change_tick()))
            if (e != mover && bodies::overlap(own, a))
                out.push_back(e);
        return out;
    }
    // Steps frames until the mover stands still; fails when any frame finds it overlapping a body of
    // another side, or when it ends inside any other body.
    void walk_out(Entity mover, int limit = 80) {
        for (int i = 0; i < limit; ++i) {
            frames(1);
            reached.pump(*this);
            unreachable.pump(*this);
            for (Entity other : overlapped_by(mover)) {
                const auto* side = world().get<Faction>(other);
                EXPECT_TRUE(side && *side == *world().get<Faction>(mover)) << "frame " << i << ": on a foe";
            }
            if (!world().get<IsMoving>(mover) && !world().get<MovementPath>(mover) &&
                !world().get<MovementTarget>(mover))
                break;
        }
        EXPECT_TRUE(overlapped_by(mover).empty()) << "the walk ended inside another body";
    }
};

std::set<std::pair<int, int>> cells_of(const GridArea& a) {
    std::set<std::pair<int, int>> out;
    for (int x = a.x; x < a.x + a.width; ++x)
        for (int y = a.y; y < a.y + a.height; ++y)
            out.insert({x, y});
    return out;
}

TEST(Bodies, ASmallBodyBesideABigOneMeetsAllNineCellsAndABigOneEveryCellOfTheSmall) {
    Room r(floor_rows(9, 9));
    const Entity big = r.actor({2, 2}, Faction::Enemy, 3);
    const Entity small = r.actor({7, 7}, Faction::Ally);
    r.settle();
    const auto nine = cells_of(r.area(big));
    ASSERT_EQ(nine.size(), 9u);
    with_paths(r.world(), [&](const PathManager& paths) {
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const bool inside = nine.contains({x, y});
                // The small body, on any of the nine cells, is blocked; beside them it is free.
                EXPECT_EQ(paths.occupancy(x, y, small),
                          inside ? TileOccupancy::Blocked : TileOccupancy::Free);
                EXPECT_EQ(paths.bodies.is_free(GridArea{x, y, 1, 1}), !inside && !(x == 7 && y == 7));
                // The big body with its corner on (x, y) meets the small one on (7, 7) with any of its
                // nine cells, and its own old cells never count.
                const bool meets = x <= 7 && 7 < x + 3 && y <= 7 && 7 < y + 3;
                EXPECT_EQ(paths.occupancy(x, y, big), meets ? TileOccupancy::Blocked : TileOccupancy::Free);
            }
    });
}

TEST(Bodies, ChestsAreasCorpsesAndGoneEntitiesTakeNoRoom) {
    Room r(floor_rows(6, 3));
    const Entity chest = r.actor({0, 0}, std::nullopt);
    r.world().insert(chest, duskmere::gameplay::items::interaction::Interactable{});
    const Entity corpse = r.actor({1, 0}, Faction::Enemy);
    r.world().insert(corpse, duskmere::gameplay::combat_mode::combat_resolution::Death{});
    const Entity area = r.actor({2, 0}, std::nullopt);
    r.world().insert(area, duskmere::spawning::areas::AreaEffect{});
    const Entity gone = r.actor({3, 0}, Faction::Enemy);
    const Entity there = r.actor({4, 0}, std::nullopt);
    r.settle();
    // Despawned after the tracker indexed it: the tracker forgets it only in its next run.
    r.world().despawn(gone);
    with_paths(r.world(), [&](const PathManager& paths) {
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(paths.bodies.is_free(GridArea{x, 0, 1, 1})) << x;
        EXPECT_FALSE(paths.bodies.is_free(GridArea{4, 0, 1, 1}));
        EXPECT_TRUE(paths.bodies.is_free(GridArea{4, 0, 1, 1}, there))
            << "a body never stands in its own way";
        EXPECT_FALSE(paths.bodies.is_free(GridArea{0, 0, 6, 1}));
        EXPECT_TRUE(paths.bodies.is_free(GridArea{0, 1, 6, 2}));
    });
    // The geometry of footprints: a size below one still covers its corner.
    EXPECT_TRUE(bodies::overlap({0, 0, 3, 3}, {2, 2, 1, 1}));
    EXPECT_FALSE(bodies::overlap({0, 0, 3, 3}, {3, 0, 1, 1}));
    EXPECT_TRUE(bodies::overlap({5, 5, 0, 0}, {5, 5, 1, 1}));
    EXPECT_FALSE(bodies::overlap({2147483647, 0, 3, 1}, {-2147483647 - 1, 0, 3, 1})) << "no wrap at the edge";
}

// A one-cell footprint is answered by one look at its cell: every entity listed there counts,
// whichever comes first, and a footprint whose size is below one is its corner cell all the same.
TEST(Bodies, AOneCellFootprintMeetsEveryEntityListedOnItsCell) {
    Room r(floor_rows(7, 2));
    const Entity friend_first = r.actor({0, 0}, Faction::Ally);
    const Entity foe_second = r.actor({0, 0}, Faction::Enemy);
    const Entity foe_first = r.actor({1, 0}, Faction::Enemy);
    const Entity friend_second = r.actor({1, 0}, Faction::Ally);
    const Entity chest = r.actor({2, 0}, Faction::Enemy);
    r.world().insert(chest, duskmere::gameplay::items::interaction::Interactable{});
    r.actor({2, 0}, Faction::Ally);
    const Entity corpse = r.actor({3, 0}, Faction::Enemy);
    r.world().insert(corpse, duskmere::gameplay::combat_mode::combat_resolution::Death{});
    r.actor({3, 0}, std::nullopt);
    const Entity gone = r.actor({4, 0}, Faction::Enemy);
    const Entity hero = r.actor({5, 0}, Faction::Ally);
    const Entity drifter = r.actor({6, 0}, std::nullopt);
    r.settle();
    r.world().despawn(gone);
    const auto& listed = r.world().resource<norrick_gridcore::tracking::GridTracker>().cell_entities;
    ASSERT_EQ(listed.at({0, 0}), (std::vector<Entity>{friend_first, foe_second}));
    ASSERT_EQ(listed.at({1, 0}), (std::vector<Entity>{foe_first, friend_second}));

    constexpr auto Free = TileOccupancy::Free, Shared = TileOccupancy::Shared,
                   Blocked = TileOccupancy::Blocked;
    struct Case {
        std::int32_t x;
        TileOccupancy hero, drifter;
    };
    with_paths(r.world(), [&](const PathManager& paths) {
        for (const Case& c : {
                 Case{0, Blocked, Shared}, // a foe after a friend
                 Case{1, Blocked, Shared}, // a foe before a friend
                 Case{2, Shared, Shared},  // a chest of the other side, then a friend
                 Case{3, Shared, Shared},  // a corpse of the other side, then a body without one
                 Case{4, Free, Free},      // gone, though still listed
                 Case{5, Free, Shared},    // the hero's own cell
                 Case{6, Shared, Free},    // the drifter's own cell: a body without a side
             }) {
            for (const GridArea cell :
                 {GridArea{c.x, 0, 1, 1}, GridArea{c.x, 0, 0, 0}, GridArea{c.x, 0, -2, 1}}) {
                SCOPED_TRACE(testing::Message() << c.x << " as " << cell.width << "x" << cell.height);
                EXPECT_EQ(paths.bodies.occupancy(cell, hero), c.hero);
                EXPECT_EQ(paths.bodies.occupancy(cell, drifter), c.drifter);
                EXPECT_EQ(paths.bodies.occupancy(cell, paths.bodies.kinds.mover(hero)), c.hero);
                EXPECT_EQ(paths.bodies.is_free(cell), c.x == 4);
            }
            EXPECT_EQ(paths.occupancy(c.x, 0, hero), c.hero);
            EXPECT_EQ(paths.occupancy(c.x, 0, drifter), c.drifter);
        }
        // A wider footprint meets whatever is listed on any of its cells.
        EXPECT_EQ(paths.bodies.occupancy(GridArea{2, 0, 2, 2}, hero), Shared);
        EXPECT_EQ(paths.bodies.occupancy(GridArea{1, 0, 2, 1}, drifter), Shared);
        EXPECT_EQ(paths.bodies.occupancy(GridArea{1, 0, 2, 1}, hero), Blocked);
    });
}

// The player's move markers and the AI's planned moves both come from these: no candidate puts the
// mover's footprint on another body, and no step of a reach path on a body of another side.
TEST(Bodies, MoveCandidatesAndTheirPathsKeepOutOfOtherFootprints) {
    Room r(floor_rows(12, 10));
    const Entity beholder = r.actor({4, 3}, Faction::Enemy, 3);
    const Entity friend_ = r.actor({4, 7}, Faction::Ally, 3);
    const Entity hero = r.actor({2, 4}, Faction::Ally);
    const Entity ogre = r.actor({9, 1}, Faction::Ally, 2);
    const Entity imp = r.actor({8, 5}, Faction::Enemy);
    r.settle();
    std::vector<std::pair<Entity, GridArea>> all_bodies;
    for (Entity e : {beholder, friend_, hero, ogre, imp})
        all_bodies.emplace_back(e, r.area(e));
    with_paths(r.world(), [&](const PathManager& paths) {
        for (Entity mover : {hero, ogre, friend_, beholder}) {
            const GridArea from = r.area(mover);
            const IVec2 start{from.x, from.y};
            const std::int32_t s = from.width;
            const TargetConstraints k{mover, 3, 3, 0, 0, 0, 0, 2};
            const auto reach = pm::compute_reachable_tiles(paths, start, k, 9);
            const auto candidates = pm::collect_movement_candidates(paths, start, start, k);
            ASSERT_FALSE(candidates.empty());
            for (const auto& c : candidates) {
                const GridArea there{c.tile.x, c.tile.y, s, s};
                for (const auto& [other, area] : all_bodies) {
                    if (other != mover) {
                        EXPECT_FALSE(bodies::overlap(there, area))
                            << "size " << s << " ends on (" << c.tile.x << ", " << c.tile.y << ")";
                    }
                }
                auto path = pm::reconstruct_path(reach, start, c.tile);
                ASSERT_TRUE(path);
                const Faction side = *r.world().get<Faction>(mover);
                for (IVec2 step : *path)
                    for (const auto& [other, area] : all_bodies) {
                        if (other != mover && *r.world().get<Faction>(other) != side) {
                            EXPECT_FALSE(bodies::overlap(GridArea{step.x, step.y, s, s}, area))
                                << "size " << s << " passes a foe on (" << step.x << ", " << step.y << ")";
                        }
                    }
            }
        }
    });
}

// A walk to a tile is searched on the map alone, so its steps are checked against the bodies: a
// walker stops before a foe's footprint, and before ending on a friend's.
TEST(PathFollowing, AWalkStopsBeforeABodyItMayNotEnter) {
    {
        // A corridor through a 3x3 foe: the walk towards its far side ends beside it.
        Room r({"..........", "..........", ".........."});
        r.actor({4, 0}, Faction::Enemy, 3);
        const Entity me = r.walker_of({0, 1}, Faction::Ally);
        r.settle();
        r.world().insert(me, MovementTarget{InputSource::Defer, {9, 1}});
        r.walk_out(me);
        EXPECT_EQ(r.tile_of(me), (IVec2{3, 1}));
        const auto reached = r.reached.take(r);
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].tile, (IVec2{3, 1}));
        EXPECT_EQ(r.unreachable.take(r).size(), 1u);
    }
    {
        // Aimed at the middle of a 3x3 friend: it may not end there, nor on any of its cells.
        Room r(floor_rows(9, 5));
        r.actor({4, 1}, Faction::Ally, 3);
        const Entity me = r.walker_of({0, 2}, Faction::Ally);
        r.settle();
        r.world().insert(me, MovementTarget{InputSource::Defer, {5, 2}});
        r.walk_out(me);
        EXPECT_EQ(r.tile_of(me), (IVec2{3, 2}));
    }
    {
        // A held direction into a friend takes no step and reports none.
        Room r(floor_rows(4, 1));
        r.actor({1, 0}, Faction::Ally);
        const Entity me = r.walker_of({0, 0}, Faction::Ally);
        r.settle();
        r.world().insert(me, MovementTarget{InputSource::Immediate, {1, 0}});
        r.walk_out(me);
        EXPECT_EQ(r.tile_of(me), (IVec2{0, 0}));
        EXPECT_TRUE(r.reached.take(r).empty());
        EXPECT_EQ(r.world().get<engine::anim::AnimationStatus>(me)->name, "idle");
    }
}

// A ready path is stepped only where the footprint meets no foe, and it never ends in a body;
// stopped, the walk reports its end even before its first step, for the move that waits on it.
TEST(PathFollowing, AReadyPathNeverTakesABigWalkerOntoAnotherBody) {
    {
        // A 3x3 walker whose path would run its front row over a 1x1 foe on (6, 2).
        Room r(floor_rows(10, 5));
        r.actor({6, 2}, Faction::Enemy);
        const Entity big = r.walker_of({1, 1}, Faction::Ally, 3);
        r.settle();
        r.world().insert(big, MovementPath{{{5, 1}, {4, 1}, {3, 1}, {2, 1}}});
        r.walk_out(big);
        EXPECT_EQ(r.tile_of(big), (IVec2{3, 1})) << "its cells reach x = 5, beside the foe";
        ASSERT_EQ(r.reached.take(r).size(), 1u);
    }
    {
        // Blocked on the first step: nothing moves, and the end is reported all the same.
        Room r(floor_rows(8, 4));
        r.actor({4, 0}, Faction::Enemy);
        const Entity big = r.walker_of({1, 0}, Faction::Ally, 3);
        r.settle();
        r.world().insert(big, MovementPath{{{3, 0}, {2, 0}}});
        r.walk_out(big);
        EXPECT_EQ(r.tile_of(big), (IVec2{1, 0}));
        const auto reached = r.reached.take(r);
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].tile, (IVec2{1, 0}));
    }
    {
        // Through a friend on the way, as the reach map plans it.
        Room r({"......"});
        r.actor({2, 0}, Faction::Ally);
        const Entity me = r.walker_of({0, 0}, Faction::Ally);
        r.settle();
        r.world().insert(me, MovementPath{{{4, 0}, {3, 0}, {2, 0}, {1, 0}}});
        r.walk_out(me);
        EXPECT_EQ(r.tile_of(me), (IVec2{4, 0}));
    }
    {
        // But not when the path ends on a friend: stopped there, it would stand inside the one it
        // passed, so it stops before it.
        Room r({"......"});
        r.actor({2, 0}, Faction::Ally);
        r.actor({5, 0}, Faction::Ally);
        const Entity me = r.walker_of({0, 0}, Faction::Ally);
        r.settle();
        r.world().insert(me, MovementPath{{{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}});
        r.walk_out(me);
        EXPECT_EQ(r.tile_of(me), (IVec2{1, 0}));
    }
}

} // namespace
