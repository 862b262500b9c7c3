// The grid offset tween: glides the drawn position, never the tracked cells.
#include "tests/gridcore/grid_app.hpp"

#include "libs/tween/components.hpp"

#include <gtest/gtest.h>

namespace gridcore_test {

using engine::app::Duration;
using engine::app::TimeUpdateStrategy;
using engine::ecs::Transform;
using engine::math::Vec2;
using norrick_gridcore::render::TweenGridOffset;
using OffsetTween = norrick_tween::Tween<TweenGridOffset>;

// The base builds the app first, so the fixed frame length is inserted into a finished app and
// holds for every later frame.
struct TweenApp : GridApp {
    explicit TweenApp(Duration frame) { app.insert_resource(TimeUpdateStrategy::manual_duration(frame)); }
    GridRenderOffset offset(Entity e) { return *world().get<GridRenderOffset>(e); }
    Vec2 drawn(Entity e) { return world().get<Transform>(e)->translation.xy(); }
};

TEST(TweenGridOffset, OnceGlidesToTheEndAndLeavesItThereWhileTheCellsStay) {
    TweenApp g(Duration::from_millis(125));
    // A one-tile area at (0, 0) is drawn at its centre, (4, 4), plus the offset: -8 gives x = -4.
    Entity walker = g.world().spawn(Transform::from_xyz(0, 0, 3), GridArea{0, 0, 1, 1}, GridRenderOffset{-8, 0});
    Entity tween = g.world().spawn(OffsetTween::between({-8, 0}, {0, 0}, Duration::from_millis(250)),
                                   norrick_tween::TweenTarget{walker});
    g.frame(); // the first frame has no time in it
    EXPECT_EQ(g.offset(walker), (GridRenderOffset{-8, 0}));
    EXPECT_EQ(g.drawn(walker), (Vec2{-4, 4}));
    // 125 of 250 ms is half way, so the offset is -4 and the drawn x is 4 - 4 = 0.
    g.frame();
    EXPECT_EQ(g.offset(walker), (GridRenderOffset{-4, 0}));
    EXPECT_EQ(g.drawn(walker), (Vec2{0, 4}));
    EXPECT_EQ(g.tracker().entities_at(0, 0), (std::vector<Entity>{walker}));
    // The glide starts over the cell to the left, yet that cell is not reported as occupied.
    EXPECT_TRUE(g.tracker().entities_at(-1, 0).empty());
    g.frame();
    EXPECT_EQ(g.offset(walker), (GridRenderOffset{0, 0}));
    EXPECT_EQ(g.drawn(walker), (Vec2{4, 4}));
    // With no mode given the tween runs once, and its own entity goes when it ends; the walker
    // stays.
    EXPECT_FALSE(g.world().contains(tween));
    g.frame();
    EXPECT_EQ(g.offset(walker), (GridRenderOffset{0, 0}));
    EXPECT_EQ(g.tracker().cells_of(walker), (std::vector<Cell>{{0, 0}}));
}

TEST(TweenGridOffset, PingPongRunsBackToItsStart) {
    TweenApp g(Duration::from_millis(500));
    Entity walker = g.world().spawn(GridArea{0, 0, 1, 1});
    g.world().spawn(OffsetTween::between({0, 4}, {0, 0}, Duration::from_secs(1)), norrick_tween::TweenMode::PingPong,
                    norrick_tween::TweenTarget{walker});
    // One value per frame of 0.5 s, the first with no time in it: down in two frames, back in two,
    // then down again, which shows that the tween repeats.
    const float expected[] = {4, 2, 0, 2, 4, 2};
    for (float y : expected) {
        g.frame();
        EXPECT_EQ(g.offset(walker), (GridRenderOffset{0, y}));
    }
}

TEST(TweenGridOffset, TargetWithoutOffsetEndsTheTweenAfterItsDelayAndGetsNoneBack) {
    TweenApp g(Duration::from_millis(100));
    Entity walker = g.world().spawn(GridArea{0, 0, 1, 1});
    // GridArea brings a GridRenderOffset with it, as the test above relies on, so it has to be
    // taken away to get a target without one.
    g.world().remove<GridRenderOffset>(walker);
    Entity tween = g.world().spawn(
        OffsetTween::between({-8, 0}, {0, 0}, Duration::from_secs(1)).with_delay(Duration::from_millis(100)),
        norrick_tween::TweenTarget{walker});
    g.frame(); // no time passes
    g.frame(); // the delay runs out; the tween does not look at its target yet
    EXPECT_TRUE(g.world().contains(tween));
    // The delay is over and the target is looked at: with no offset to write, the tween ends at
    // once instead of running its full second.
    g.frame();
    EXPECT_FALSE(g.world().contains(tween));
    EXPECT_FALSE(g.world().has<GridRenderOffset>(walker));
}

} // namespace gridcore_test
