/*
 * Checks how held directions and pointer presses turn into walks on a flat 12 by 12 level. Most
 * tests set the action state or insert a target on a player, run 0.1 s frames through the whole
 * headless app, then read back the target, the grid tile, the moving marker and the gathered
 * completion messages. Input has to be set before the frames that should see it, and it stays in
 * force until it is set again. The dead zone, the pixel-to-tile conversion and the press rule are
 * called directly, without stepping frames.
 */
#include "fixture.hpp"

namespace {

using namespace movement_test;
using duskmere::actors::controls::AdventureAction;
using duskmere::actors::tags::Player;
using duskmere::gameplay::combat_mode::combat_resolution::Defeated;
using duskmere::gameplay::explore_mode::axis_step;
using duskmere::gameplay::explore_mode::MovementCompleted;
using duskmere::gameplay::explore_mode::press_target;
using duskmere::gameplay::explore_mode::PressablePlayers;
using duskmere::gameplay::explore_mode::tile_at;
using duskmere::gameplay::items::interaction::InventoryScreenState;
using duskmere::gameplay::items::interaction::TransferScreenState;
using duskmere::gameplay::mode_manager::GameplayMode;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using namespace duskmere::gameplay::movement::processing;
using Actions = engine::input::ActionState<AdventureAction>;

// The level is activated and one frame run in the constructor, so players are spawned onto a level
// that is already in effect.
struct Explore : World {
    Collector<MovementCompleted> completed;
    Explore() : World({level_of(floor_rows(12, 12))}) {
        activate("test");
        frames(1);
    }
    Entity player(IVec2 at) {
        Entity e = walker(at);
        world().insert(e, Player{}, Actions{});
        return e;
    }
    // The entity must come from player(), which inserts the action state dereferenced here. Zero
    // on both axes counts as a release, anything else as a press.
    void hold(Entity e, float x, float y) {
        world().get_mut<Actions>(e)->apply(AdventureAction::Move, x != 0 || y != 0, {x, y});
    }
    // Pumping after each frame keeps completions from expiring in long runs; calling frames()
    // directly for several frames could lose some.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            completed.pump(*this);
        }
    }
    // Null means no walk is being asked for. Fetch it again after each frame, since frames add and
    // remove the component.
    const MovementTarget* target(Entity e) { return world().get<MovementTarget>(e); }
};

TEST(ExploreInput, AxisDeadZoneAndPressTiles) {
    // The dead zone includes its limit: 0.002 gives no step, 0.0021 gives a full one.
    EXPECT_EQ(axis_step(0.002f), 0);
    EXPECT_EQ(axis_step(-0.002f), 0);
    EXPECT_EQ(axis_step(0.0021f), 1);
    EXPECT_EQ(axis_step(-0.0021f), -1);
    // NaN compares false against both limits, so it must come out as no step.
    EXPECT_EQ(axis_step(std::numeric_limits<float>::quiet_NaN()), 0);
    // Division by the tile size rounds down, not toward zero: -0.5 / 8 belongs to tile -1, while
    // 3.9 / 8 belongs to tile 0.
    EXPECT_EQ(tile_at({-0.5f, 3.9f}, 8.0f), (IVec2{-1, 0}));
    EXPECT_EQ(tile_at({17.0f, -8.0f}, 8.0f), (IVec2{2, -1}));
    // Huge values clamp to the integer limit and NaN becomes 0, because a plain cast of either
    // would be undefined behaviour.
    EXPECT_EQ(tile_at({1e30f, std::numeric_limits<float>::quiet_NaN()}, 8.0f),
              (IVec2{std::numeric_limits<std::int32_t>::max(), 0}));
}

TEST(ExploreInput, HeldDirectionWalksAndReleaseStopsAfterTheCurrentTile) {
    Explore x;
    const Entity p = x.player({3, 3});
    // Both axes are past the dead zone, so each contributes a step of 1 and the target is
    // diagonal.
    x.hold(p, 0.7f, 0.7f);
    x.run(1);
    ASSERT_NE(x.target(p), nullptr);
    EXPECT_EQ(x.target(p)->source, InputSource::Immediate);
    // The target runs one diagonal tile ahead of wherever the player stands.
    x.run(9);
    const IVec2 now = x.tile_of(p);
    // The start (3, 3) sums to 6, so a sum above 7 proves at least two tiles of progress along the
    // axes.
    EXPECT_GT(now.x + now.y, 7);
    // Set in Update from where the player stood when the frame began.
    const IVec2 before = x.tile_of(p);
    x.run(1);
    EXPECT_EQ(x.target(p)->target, (IVec2{before.x + 1, before.y + 1}));

    x.hold(p, 0.0f, 0.0f);
    x.run(1);
    EXPECT_EQ(x.target(p), nullptr);
    // The step under way still ends, then the walk is over.
    EXPECT_NE(x.world().get<IsMoving>(p), nullptr);
    const IVec2 entering = x.tile_of(p);
    // Drops completions gathered so far, so the single one counted below belongs to this stop.
    x.completed.take(x);
    x.run(6);
    // The grid tile already changed when the step began, so finishing the step leaves it the same.
    EXPECT_EQ(x.tile_of(p), entering);
    EXPECT_EQ(x.completed.take(x).size(), 1u);
    EXPECT_EQ(x.world().get<IsMoving>(p), nullptr);
}

TEST(ExploreInput, HoldingADirectionIntoAWallEndsTheWalkThere) {
    Explore x;
    const Entity p = x.player({9, 3});
    x.hold(p, 1.0f, 0.0f);
    // Two steps to the last column, then the target falls off the map: the walk ends standing.
    x.run(20);
    EXPECT_EQ(x.tile_of(p), (IVec2{11, 3}));
    EXPECT_EQ(x.world().get<engine::anim::AnimationStatus>(p)->name, "idle");
    EXPECT_EQ(x.world().get<IsMoving>(p), nullptr);
    auto done = x.completed.take(x);
    // One message ends the whole walk; passing (10, 3) on the way sends none.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].tile, (IVec2{11, 3}));
    // Still pushing against the edge reports no further ends.
    x.run(5);
    EXPECT_TRUE(x.completed.take(x).empty());
}

TEST(ExploreInput, AQuickRepressDuringAStepDoesNotStartASecondOne) {
    Explore x;
    const Entity p = x.player({3, 3});
    x.hold(p, 1.0f, 0.0f);
    x.run(2);
    // Two frames are enough for the tile to change, though the step itself is still being played.
    EXPECT_EQ(x.tile_of(p), (IVec2{4, 3}));
    x.hold(p, 0.0f, 0.0f);
    x.run(1);
    x.hold(p, 1.0f, 0.0f);
    x.run(1);
    // Still the first step: the re-press waits for its tween instead of jumping again.
    EXPECT_EQ(x.tile_of(p), (IVec2{4, 3}));
}

TEST(ExploreInput, PointerWalksGoOnWithoutInput) {
    Explore x;
    const Entity p = x.player({1, 1});
    // A target inserted by hand stands in for a pointer walk, with the action state left
    // untouched.
    x.world().insert(p, MovementTarget{InputSource::Defer, {4, 1}});
    x.run(1);
    // No direction is held, but a Defer target is not the input's to cancel.
    ASSERT_NE(x.target(p), nullptr);
    x.run(14);
    EXPECT_EQ(x.tile_of(p), (IVec2{4, 1}));
}

TEST(ExploreInput, GatesOnModeScreensAndDefeat) {
    struct Case {
        const char* name;
        std::function<void(Explore&, Entity)> setup;
    };
    const Case cases[] = {
        {"combat", [](Explore& x, Entity) { x.set_mode(GameplayModeKind::Combat); }},
        {"inventory", [](Explore& x, Entity) { x.app.insert_resource(InventoryScreenState{true}); }},
        {"transfer", [](Explore& x, Entity p) { x.app.insert_resource(TransferScreenState{p}); }},
        {"defeated", [](Explore& x, Entity p) { x.world().insert(p, Defeated{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case keeps one gate from hiding the failure of another.
        Explore x;
        const Entity p = x.player({3, 3});
        c.setup(x, p);
        x.hold(p, 1.0f, 0.0f);
        // Without a gate the same hold has moved a player one tile within two frames, so staying
        // on (3, 3) shows the gate at work.
        x.run(2);
        EXPECT_EQ(x.target(p), nullptr);
        EXPECT_EQ(x.tile_of(p), (IVec2{3, 3}));
    }
}

// A chest must not be looted from six tiles away: opening a screen stops a walk under way on the
// tile its step reached, and it stays stopped while the screen is up.
TEST(ExploreInput, OpeningAScreenStopsAWalkOnItsTile) {
    struct Case {
        const char* name;
        std::function<void(Explore&, Entity)> open;
    };
    const Case cases[] = {
        {"inventory", [](Explore& x, Entity) { x.app.insert_resource(InventoryScreenState{true}); }},
        {"transfer", [](Explore& x, Entity p) { x.app.insert_resource(TransferScreenState{p}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Explore x;
        const Entity p = x.player({1, 1});
        x.world().insert(p, MovementTarget{InputSource::Defer, {9, 1}});
        x.run(4);
        const IVec2 at_open = x.tile_of(p);
        // The walk has to be caught strictly between its ends; a player who had not left or had
        // already arrived would pass the checks below without being stopped.
        ASSERT_GT(at_open.x, 1);
        ASSERT_LT(at_open.x, 9);
        c.open(x, p);
        x.run(10);
        EXPECT_EQ(x.tile_of(p), at_open);
        EXPECT_EQ(x.target(p), nullptr);
        // The path has to go along with the target, so that no remaining steps are left to walk.
        EXPECT_EQ(x.world().get<MovementPath>(p), nullptr);
        EXPECT_EQ(x.world().get<IsMoving>(p), nullptr);
    }
}

TEST(PointerPress, TargetsThePressedTileOnlyWhenAllowed) {
    Explore x;
    // With 8 units to a tile, (2, 2) spans 16 up to 24 on both axes, so the later press at (20,
    // 17) falls on the player's own tile.
    const Entity p = x.player({2, 2});
    GameplayMode explore{GameplayModeKind::Explore}, combat{GameplayModeKind::Combat};
    // Default-built states count as closed; a transfer screen counts as open once it holds an
    // entity.
    InventoryScreenState closed, open{true};
    TransferScreenState none, chest{p};
    PressablePlayers players(x.world(), 0, x.world().change_tick());
    const std::optional<engine::math::Vec2> at{{-0.5f, 3.9f}};

    auto hit = press_target(&explore, &closed, &none, players, at);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, p);
    // The pressed tile is returned even though -1 lies off the map, so a hit does not promise a
    // reachable tile.
    EXPECT_EQ(hit->second, (IVec2{-1, 0}));
    // Missing screen resources count as closed.
    EXPECT_TRUE(press_target(&explore, nullptr, nullptr, players, at));
    EXPECT_FALSE(press_target(&combat, &closed, &none, players, at));
    EXPECT_FALSE(press_target(&explore, &open, &none, players, at));
    EXPECT_FALSE(press_target(&explore, &closed, &chest, players, at));
    // Without a pointer position there is nothing to target, even when every gate is open.
    EXPECT_FALSE(press_target(&explore, &closed, &none, players, std::nullopt));
    // The player's own tile.
    EXPECT_FALSE(press_target(&explore, &closed, &none, players, engine::math::Vec2{20.0f, 17.0f}));

    // Two players: nobody moves.
    x.player({5, 5});
    // The press point and screen states are those that gave a hit above, so only the second player
    // can turn the result empty.
    PressablePlayers two(x.world(), 0, x.world().change_tick());
    EXPECT_FALSE(press_target(&explore, &closed, &none, two, at));
}

} // namespace
