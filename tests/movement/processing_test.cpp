/*
 * Walks entities over small levels frame by frame and checks tiles, animations, components and
 * messages along the way. A test inserts a MovementTarget, which needs a route, or a ready
 * MovementPath, then steps the world. The tile changes when a step starts and a tween carries the
 * drawing after it, so messages about a step come some frames later than the new tile.
 * MovementSegmentCompleted is expected once per finished step and MovementReached once per walk.
 * Two helpers, step_seconds and facing_after_step, are also tested directly.
 */
#include "fixture.hpp"

namespace {

using namespace movement_test;
using duskmere::gameplay::explore_mode::MovedToTile;
using duskmere::gameplay::explore_mode::MovementCompleted;
using namespace duskmere::gameplay::movement::processing;
using engine::anim::AnimationStatus;
using engine::anim::Direction;
using norrick_gridcore::render::GridRenderOffset;

// A world with one active level and a collector for each message type the tests look at. The
// constructor runs a frame after activating the level, before a test adds its walkers. The
// collectors keep what they gathered until take, so each take shows what has arrived since the one
// before.
struct Walk : World {
    Collector<MovedToTile> moved;
    Collector<MovementCompleted> completed;
    Collector<MovementUnreachable> unreachable;
    Collector<MovementSegmentCompleted> segments;
    Collector<MovementReached> reached;
    explicit Walk(std::vector<std::string> rows = floor_rows(6, 4)) : World({level_of(rows)}) {
        activate("test");
        frames(1);
    }
    // Steps frames, gathering the messages of every frame.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            moved.pump(*this);
            completed.pump(*this);
            unreachable.pump(*this);
            segments.pump(*this);
            reached.pump(*this);
        }
    }
    // Reads the status without a null check, so the entity must have an AnimationStatus.
    std::string animation(Entity e) { return world().get<AnimationStatus>(e)->name; }
    bool moving(Entity e) { return world().get<IsMoving>(e) != nullptr; }
};

// Rows are written top first and y counts upwards, so the # in the first string is tile (2, 1).
// Standing on the target already is treated like a wall: one message, and the target is removed.
TEST(PathFollowing, UnreachableTargetsEndTheRequestWithoutAStep) {
    Walk w({"..#", "..."});
    const Entity on_own = w.walker({1, 0});
    const Entity to_wall = w.walker({0, 1});
    w.world().insert(on_own, MovementTarget{InputSource::Defer, {1, 0}});
    w.world().insert(to_wall, MovementTarget{InputSource::Defer, {2, 1}});
    w.run(1);
    auto unreachable = w.unreachable.take(w);
    ASSERT_EQ(unreachable.size(), 2u);
    for (Entity e : {on_own, to_wall}) {
        EXPECT_EQ(w.world().get<MovementTarget>(e), nullptr);
        EXPECT_FALSE(w.moving(e));
        EXPECT_EQ(w.animation(e), "idle");
    }
    EXPECT_EQ(w.tile_of(on_own), (IVec2{1, 0}));
    // No walk was under way, so none ends.
    EXPECT_TRUE(w.reached.take(w).empty());
}

TEST(PathFollowing, ADiagonalTargetTakesTwoTimedStepsWithTheirMessages) {
    Walk w;
    const Entity e = w.walker({1, 1});
    w.world().insert(e, MovementTarget{InputSource::Immediate, {2, 2}});
    w.run(1);
    // The step starts at once: the area is on the next tile, drawn from the old one.
    const IVec2 first = w.tile_of(e);
    // Both (2, 1) and (1, 2) start a shortest route, so the test accepts either and asks only for
    // a step of length one.
    EXPECT_EQ(std::abs(first.x - 1) + std::abs(first.y - 1), 1);
    EXPECT_TRUE(w.moving(e));
    EXPECT_EQ(w.animation(e), "walk");
    const auto* offset = w.world().get<GridRenderOffset>(e);
    ASSERT_NE(offset, nullptr);
    // The offset points back to the tile just left, 8 units per tile: with first at (2, 1) it is
    // (-8, 0), so the walker doesn't jump on screen when its area moves.
    EXPECT_EQ(IVec2(std::int32_t(offset->x), std::int32_t(offset->y)),
              (IVec2{(1 - first.x) * 8, (1 - first.y) * 8}));

    // 0.3 s at 0.1 s a frame: nothing is reported while the tween runs; MovedToTile follows its end.
    w.run(2);
    EXPECT_TRUE(w.moved.take(w).empty());
    EXPECT_EQ(w.tile_of(e), first);
    w.run(3);
    auto moved = w.moved.take(w);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].tile, first);
    // The walk still has (2, 2) ahead, so finishing the first step must not count as completing
    // it.
    EXPECT_TRUE(w.completed.take(w).empty());

    // Eight frames leave ample room for the second step, which takes 0.3 s, or three frames.
    w.run(8);
    EXPECT_EQ(w.tile_of(e), (IVec2{2, 2}));
    auto later = w.moved.take(w);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].tile, (IVec2{2, 2}));
    auto done = w.completed.take(w);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].tile, (IVec2{2, 2}));
    EXPECT_EQ(w.animation(e), "idle");
    EXPECT_FALSE(w.moving(e));
    EXPECT_EQ(w.world().get<MovementTarget>(e), nullptr);
}

// The goal is stored first and the next tile last: from (1, 1), the path {(3, 1), (2, 1)} steps to
// (2, 1), then (3, 1). A path in walking order would have to be reversed before it is inserted.
TEST(PathFollowing, AReadyPathIsWalkedLastElementFirst) {
    Walk w;
    const Entity e = w.walker({1, 1});
    w.world().insert(e, MovementPath{{{3, 1}, {2, 1}}});
    w.run(1);
    EXPECT_EQ(w.tile_of(e), (IVec2{2, 1}));
    w.run(12);
    EXPECT_EQ(w.tile_of(e), (IVec2{3, 1}));
    auto segments = w.segments.take(w);
    auto reached = w.reached.take(w);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].tile, (IVec2{2, 1}));
    EXPECT_EQ(segments[1].tile, (IVec2{3, 1}));
    // Two segments but one arrival, reported at the goal, after which the component is gone.
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].tile, (IVec2{3, 1}));
    EXPECT_EQ(w.world().get<MovementPath>(e), nullptr);
    // An empty path is dropped without a message.
    w.world().insert(e, MovementPath{});
    w.run(1);
    EXPECT_EQ(w.world().get<MovementPath>(e), nullptr);
    EXPECT_TRUE(w.reached.take(w).empty());
}

// Both components arrive together. The first step goes to (2, 1), not to the path's next tile (1,
// 2), and the path keeps both entries.
TEST(PathFollowing, ATargetTakesPrecedenceOverAPath) {
    Walk w;
    const Entity e = w.walker({1, 1});
    w.world().insert(e, MovementPath{{{1, 3}, {1, 2}}}, MovementTarget{InputSource::Defer, {2, 1}});
    w.run(1);
    EXPECT_EQ(w.tile_of(e), (IVec2{2, 1}));
    EXPECT_EQ(w.world().get<MovementPath>(e)->path.size(), 2u);
}

// The area moved to (1, 0) when the step began, so the step is played out instead of being undone.
// The walk then ends there, with the arrival reported at (1, 0) and not at the abandoned target
// (5, 0).
TEST(PathFollowing, CancellingMidStepFinishesTheStepAndReportsArrival) {
    Walk w;
    const Entity e = w.walker({0, 0});
    w.world().insert(e, MovementTarget{InputSource::Immediate, {5, 0}});
    w.run(2);
    w.world().remove<MovementTarget>(e);
    w.run(4);
    EXPECT_EQ(w.tile_of(e), (IVec2{1, 0}));
    EXPECT_EQ(w.segments.take(w).size(), 1u);
    auto reached = w.reached.take(w);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].tile, (IVec2{1, 0}));
    EXPECT_EQ(w.animation(e), "idle");
    EXPECT_FALSE(w.moving(e));
}

TEST(PathFollowing, ANewTargetDuringAStepWaitsForThatStep) {
    Walk w;
    const Entity e = w.walker({0, 0});
    w.world().insert(e, MovementTarget{InputSource::Immediate, {1, 0}});
    w.run(2);
    // Re-targeting while the first step runs must not start a second step on top of it.
    w.world().insert(e, MovementTarget{InputSource::Immediate, {2, 0}});
    w.run(1);
    // The third frame still belongs to the first step, so the tile must not have advanced to (2,
    // 0) yet.
    EXPECT_EQ(w.tile_of(e), (IVec2{1, 0}));
    w.run(12);
    EXPECT_EQ(w.tile_of(e), (IVec2{2, 0}));
    EXPECT_EQ(w.segments.take(w).size(), 2u);
    // Replacing the target makes one longer walk: two steps, but no separate arrival at the first
    // target.
    EXPECT_EQ(w.reached.take(w).size(), 1u);
}

TEST(PathFollowing, ConfigurationOtherTweensAndBadTimes) {
    Walk w;
    const Entity e = w.walker({0, 0});
    w.world().insert(e, MovementConfiguration{std::numeric_limits<float>::quiet_NaN(), "run", "rest"},
                     MovementTarget{InputSource::Defer, {1, 0}});
    w.run(1);
    EXPECT_EQ(w.animation(e), "run");
    // A NaN step time ends the step on its first tick.
    w.run(2);
    EXPECT_EQ(w.reached.take(w).size(), 1u);
    EXPECT_EQ(w.animation(e), "rest");

    // A completed tween with other user data is not a step.
    w.segments.take(w);
    // The message names the walker itself, so its user data, 7, is all that tells it apart from
    // the end of a step.
    w.world().resource_mut<engine::ecs::Messages<norrick_tween::TweenComplete>>().write({e, 7});
    w.run(1);
    EXPECT_TRUE(w.segments.take(w).empty());

    EXPECT_EQ(MovementConfiguration{}, (MovementConfiguration{0.3f, "walk", "idle"}));
    // Negative and infinite times become 0, which keeps a bad configuration from leaving a walker
    // stuck in a step. The walk above covers NaN.
    EXPECT_EQ(step_seconds({-1.0f, "", ""}), 0.0f);
    EXPECT_EQ(step_seconds({std::numeric_limits<float>::infinity(), "", ""}), 0.0f);
}

// A change of x swaps the left or right part and keeps a diagonal's up or down part: LeftUp by (1,
// 0) gives RightUp. Plain Up or Down has no side to swap and becomes Right or Left. A step along y
// leaves the facing as it was.
TEST(PathFollowing, FacingTurnsOnlyWithAChangeOfX) {
    struct Case {
        Direction before;
        IVec2 step;
        Direction after;
    };
    const Case cases[] = {
        {Direction::Up, {1, 0}, Direction::Right},
        {Direction::Down, {1, 0}, Direction::Right},
        {Direction::Left, {1, 0}, Direction::Right},
        {Direction::LeftUp, {1, 0}, Direction::RightUp},
        {Direction::LeftDown, {1, 0}, Direction::RightDown},
        {Direction::RightUp, {-1, 0}, Direction::LeftUp},
        {Direction::RightDown, {-1, 0}, Direction::LeftDown},
        {Direction::Right, {-1, 0}, Direction::Left},
        {Direction::Up, {-1, 0}, Direction::Left},
        {Direction::Right, {0, 1}, Direction::Right},
        {Direction::LeftDown, {0, -1}, Direction::LeftDown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(facing_after_step(c.before, {5, 5}, IVec2{5, 5} + c.step), c.after)
            << engine::anim::to_string(c.before) << " by " << c.step.x << "," << c.step.y;

    // The same rule through a real walk: the walker has turned by the end of the first frame,
    // while its step is still running.
    Walk w;
    const Entity e = w.walker({2, 2}, Direction::Up);
    w.world().insert(e, MovementTarget{InputSource::Defer, {3, 2}});
    w.run(1);
    EXPECT_EQ(w.world().get<engine::anim::Facing>(e)->direction, Direction::Right);
}

} // namespace
