// The application shell: assembly, game states, gameplay mode, deferred countdowns, footprints.
#include "engine/log/log.hpp"
#include "src/actors/tags.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/picking/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/app.hpp"
#include "src/world/definitions.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/system/defer.hpp"
#include "src/system/footprint.hpp"
#include "src/system/state.hpp"

#include <gtest/gtest.h>

using namespace duskmere;
using namespace engine::app;
using namespace engine::ecs;
using system::state::GameState;

namespace shell_test {

// Assembles the whole game without a window and checks plugin order, state changes, gameplay mode,
// countdowns, footprints and entity tags. Most tests build the app here, change a resource or
// spawn entities, then step frames by hand with app.update(). State changes are requests: a value
// set on NextState takes effect in a following update, so the number of updates between a request
// and its check matters. Time is manual wherever a test depends on it, which ties timers to frame
// counts instead of the machine's speed.
EngineDefaults headless() {
    EngineDefaults d;
    d.headless = true;
    return d;
}

// Each update after the first advances the clock by exactly 100 ms, so a test can work out on
// which frame a timer ends.
App headless_app() {
    App app = build_app(headless());
    app.insert_resource(TimeUpdateStrategy::manual_duration(Duration::from_millis(100)));
    return app;
}

TEST(Assembly, PluginsRegisterInTheirFixedOrderOnce) {
    App app = headless_app();
    auto names = app.plugin_names();
    auto pos = [&](std::string_view n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    // pos gives names.size() for an absent plugin, a value that would satisfy an EXPECT_LT from
    // the right-hand side. The state plugin stands only on that side below, so its presence is
    // asserted first.
    ASSERT_LT(pos("duskmere::system::state::plugin"), std::ptrdiff_t(names.size()));
    EXPECT_LT(pos("engine::app::TimePlugin"), pos("duskmere::system::state::plugin"));
    // The + 1 demands direct neighbours, while the EXPECT_LT checks allow other plugins in
    // between.
    EXPECT_EQ(pos("duskmere::system::camera::plugin"), pos("duskmere::system::state::plugin") + 1);
    EXPECT_LT(pos("duskmere::system::camera::plugin"), pos("duskmere::system::defer::plugin"));
    EXPECT_LT(pos("duskmere::system::defer::plugin"), pos("duskmere::interface::splash_screen::plugin"));
    EXPECT_LT(pos("duskmere::interface::splash_screen::plugin"), pos("duskmere::interface::main_menu::plugin"));
    EXPECT_LT(pos("duskmere::interface::main_menu::plugin"), pos("duskmere::interface::credits_screen::plugin"));
    EXPECT_LT(pos("duskmere::interface::credits_screen::plugin"), pos("duskmere::interface::death_screen::plugin"));
    EXPECT_LT(pos("duskmere::interface::death_screen::plugin"), pos("duskmere::interface::components::plugin"));
    EXPECT_LT(pos("duskmere::interface::components::plugin"), pos("duskmere::gameplay::mode_manager::plugin"));
    EXPECT_LT(pos("duskmere::gameplay::mode_manager::plugin"), pos("duskmere::graphics::tweens::plugin"));
    EXPECT_LT(pos("duskmere::graphics::tweens::plugin"), pos("duskmere::graphics::opacity::plugin"));
    EXPECT_EQ(pos("duskmere::graphics::y_sort::plugin"), pos("duskmere::graphics::opacity::plugin") + 1);
    EXPECT_LT(pos("duskmere::graphics::y_sort::plugin"), pos("norrick_tween::TweenPlugin"));
    EXPECT_LT(pos("norrick_tween::TweenPlugin"), pos("norrick_gridcore::GridCorePlugin"));
    // A second chain places the asset plugins after defer and before the interface components. It
    // says nothing about their order relative to the splash, menu, credits and death screens.
    EXPECT_LT(pos("duskmere::system::defer::plugin"), pos("duskmere::assets::setup::plugin"));
    EXPECT_LT(pos("duskmere::assets::setup::plugin"), pos("duskmere::assets::manifest::plugin"));
    EXPECT_LT(pos("duskmere::assets::manifest::plugin"), pos("duskmere::assets::entity_manifest::plugin"));
    EXPECT_LT(pos("duskmere::assets::entity_manifest::plugin"), pos("duskmere::assets::texture_atlas_loader::plugin"));
    EXPECT_LT(pos("duskmere::assets::texture_atlas_loader::plugin"), pos("duskmere::interface::components::plugin"));
    EXPECT_LT(pos("norrick_gridcore::GridCorePlugin"), pos("norrick_discord::DiscordGamePlugin"));
    EXPECT_LT(pos("norrick_discord::DiscordGamePlugin"), pos("engine::anim::AnimationAssetPlugin"));
    EXPECT_EQ(names.back(), "engine::anim::AnimationPlayerPlugin");
    EXPECT_EQ(norrick_gridcore::TILE_SIZE, 8u);
    for (const auto& n : names) EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    // Has to be alive before the duplicate add, as it turns the fatal log entry into an exception
    // that EXPECT_THROW can catch.
    engine::log::ThrowOnFatal fatal;
    EXPECT_THROW(app.add_plugins(system::state::plugin), engine::log::FatalError);
}

TEST(EngineDefaults, PixelArtPickingAndTheGameLogFilter) {
    App app = headless_app();
    app.update();
    EXPECT_EQ(app.world().resource<engine::picking::SpritePickingSettings>().picking_mode,
              engine::picking::SpritePickingMode::BoundingBox);
    const auto& f = engine::log::filter();
    EXPECT_TRUE(f.enabled(engine::log::Level::Debug, "duskmere::system::state"));
    EXPECT_TRUE(f.enabled(engine::log::Level::Debug, "norrick_gridcore"));
    // Engine code is held to a stricter level than the game's own prefixes: Debug is dropped and
    // Warn passes. Info is not pinned by this test.
    EXPECT_FALSE(f.enabled(engine::log::Level::Debug, "engine::asset"));
    EXPECT_TRUE(f.enabled(engine::log::Level::Warn, "engine::asset"));
    EXPECT_TRUE(app.world().has_resource<engine::asset::AssetServer>());
}

TEST(GameStates, PreloadFirstAndLevelTransitionRequestsInGame) {
    // Created before the app so that it is already capturing when the transition message checked
    // below is logged.
    engine::log::CaptureSink logs;
    App app = headless_app();
    app.update();
    EXPECT_EQ(app.world().resource<State<GameState>>().value, GameState::Preload);
    EXPECT_EQ(app.world().resource<system::state::PauseMenu>().value, 0);
    // The level is spawned from loaded assets: let the background loads finish first, or the
    // outcome would depend on how fast the loading threads are. The splash timer is not part of this.
    auto step_until = [&](GameState wanted) {
        // The cap makes a state that is never reached end in a failed assertion instead of an
        // endless loop. At 100 ms a frame, 400 updates are about 40 seconds of game time.
        for (int i = 0; i < 400 && app.world().resource<State<GameState>>().value != wanted; ++i) {
            app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
            app.update();
        }
        // The loop can also end by running out of tries, so the state is compared once more.
        return app.world().resource<State<GameState>>().value == wanted;
    };
    ASSERT_TRUE(step_until(GameState::Splash));
    app.world().resource_mut<NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(step_until(GameState::MainMenu));
    // With a level asked for; without one the world's handler returns to the menu.
    app.insert_resource(world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    app.world().resource_mut<NextState<GameState>>().set(GameState::LevelTransition);
    // This update enters LevelTransition, and its entry handler logs and requests InGame. The
    // request is applied by the next update, which is why the state is still LevelTransition right
    // after this one.
    app.update();
    EXPECT_EQ(app.world().resource<State<GameState>>().value, GameState::LevelTransition);
    EXPECT_TRUE(logs.contains(engine::log::Level::Debug, "static state transition: InGame"));
    app.update();
    EXPECT_EQ(app.world().resource<State<GameState>>().value, GameState::InGame);
    EXPECT_EQ(system::state::to_string(GameState::DebugGallery), "DebugGallery");
}

// A later handler in the LevelTransition entry can override the request by ordering itself after.
TEST(GameStates, HandlerOrderedAfterTransitionRequestWins) {
    App app = headless_app();
    // Both handlers write the same NextState, so the last one to run wins. Without the after()
    // constraint nothing would fix which of them that is.
    app.add_systems(OnEnter(GameState::LevelTransition),
                    SystemConfigs([](ResMut<NextState<GameState>> n) { n->set(GameState::Splash); })
                        .after(system::state::StateSet::TransitionToState));
    app.update();
    app.world().resource_mut<NextState<GameState>>().set(GameState::LevelTransition);
    // The first update enters LevelTransition and runs both handlers; the second applies the
    // request that survived.
    app.update();
    app.update();
    // Splash, as its screen needs nothing but the logo's key, which exists from the first frame.
    EXPECT_EQ(app.world().resource<State<GameState>>().value, GameState::Splash);
}

TEST(GameplayMode, ReturnToExploreHandsTheCameraToThePlayers) {
    using gameplay::mode_manager::GameplayMode;
    using gameplay::mode_manager::GameplayModeKind;
    using system::camera::CameraTracker;
    App app = headless_app();
    app.update();
    auto& w = app.world();
    // The three entities cover each outcome of the return to Explore: the player gains a tracker,
    // the ally loses its own, and the one with both components keeps it.
    Entity player = w.spawn(actors::tags::Player{});
    Entity ally = w.spawn(CameraTracker{});
    Entity both = w.spawn(actors::tags::Player{}, CameraTracker{});
    // A full frame in Combat comes first, so the later change can be put down to the switch back
    // to Explore.
    w.resource_mut<GameplayMode>().value = GameplayModeKind::Combat;
    app.update();
    EXPECT_TRUE(w.has<CameraTracker>(ally)); // combat: untouched
    w.resource_mut<GameplayMode>().value = GameplayModeKind::Explore;
    app.update();
    EXPECT_FALSE(w.has<CameraTracker>(ally));
    EXPECT_TRUE(w.has<CameraTracker>(player));
    EXPECT_TRUE(w.has<CameraTracker>(both));
}

TEST(GameplayMode, ExploreInteractionConditionShortCircuits) {
    using gameplay::mode_manager::GameplayMode;
    using gameplay::mode_manager::GameplayModeKind;
    static int screen_checks = 0;
    // The static is shared by repeated runs of this test in one process, so it is reset here.
    // Being static, it can be used by the condition's lambda without a capture.
    screen_checks = 0;
    App app = headless_app();
    int runs = 0;
    auto no_screen_open = Condition([] {
                              ++screen_checks;
                              return true;
                          }).named("no_screen_open");
    auto cond = gameplay::mode_manager::explore_interaction_condition(no_screen_open);
    EXPECT_EQ(cond.name(), "duskmere::gameplay::mode_manager::is_explore_mode && no_screen_open");
    app.add_systems(Update, SystemConfigs([&] { ++runs; }).run_if(cond));
    app.update();
    EXPECT_EQ(runs, 1);
    app.world().resource_mut<GameplayMode>().value = GameplayModeKind::Combat;
    app.update();
    EXPECT_EQ(runs, 1);
    // The Explore frame evaluated both conditions and brought the count to 1. In the Combat frame
    // the mode test fails first, so the screen condition is not asked and the count stays at 1.
    EXPECT_EQ(screen_checks, 1);
}

TEST(GameplayMode, LeavingPlayReturnsToExplore) {
    using gameplay::mode_manager::GameplayMode;
    using gameplay::mode_manager::GameplayModeKind;
    App app;
    // With only the state and mode plugins present, InGame can be entered directly, with no level
    // or assets to prepare.
    app.add_plugins(HeadlessPlugins{}, system::state::plugin, gameplay::mode_manager::plugin);
    auto& w = app.world();
    auto go = [&](GameState s) {
        w.resource_mut<NextState<GameState>>().set(s);
        app.update();
    };
    go(GameState::InGame);
    w.resource_mut<GameplayMode>().value = GameplayModeKind::Combat;
    // Staying InGame for another frame must not reset the mode; only leaving it does, as the last
    // check shows.
    app.update();
    EXPECT_EQ(w.resource<GameplayMode>().value, GameplayModeKind::Combat);
    go(GameState::MainMenu);
    EXPECT_EQ(w.resource<GameplayMode>().value, GameplayModeKind::Explore);
}

TEST(Defer, CountdownsFireOnceOnTheFrameTheyFinish) {
    using namespace system::defer;
    // Elapsed time by frame: at 110 ms it is 0, 110, 220, so the timer ends on frame 3. At 100 ms
    // it is 0, 100, 200, 300; 200,000,000 ns is still 3 ns short, so it ends on frame 4. At 500 ms
    // it is 0, 500, so it ends on frame 2.
    struct Case {
        std::uint64_t frame_ms;
        int frames_to_fire;
    };
    // The first frame has a zero delta; 0.2f seconds is 200,000,003 ns.
    for (auto c : {Case{110, 3}, Case{100, 4}, Case{500, 2}}) {
        App app = build_app(headless());
        app.insert_resource(TimeUpdateStrategy::manual_duration(Duration::from_millis(c.frame_ms)));
        auto& w = app.world();
        Entity target = w.spawn();
        int events = 0;
        add_observer(w, [&](On<DeferComplete> ev) {
            EXPECT_TRUE(ev.event().code == DESPAWN_CODE);
            ++events;
        }, target);
        w.spawn(DeferTarget{target}, Defer{Timer::from_seconds(0.2f, TimerMode::Once), DESPAWN_CODE});
        // The target lists its countdown as soon as the spawn returns, before any update has run.
        ASSERT_EQ(w.get<DeferredEvents>(target)->entities.size(), 1u);
        // Runs one update fewer than frames_to_fire and expects the target to survive each; the
        // update after the loop is the one that fires.
        for (int f = 1; f < c.frames_to_fire; ++f) {
            app.update();
            EXPECT_TRUE(w.contains(target)) << c.frame_ms << " frame " << f;
        }
        app.update();
        EXPECT_FALSE(w.contains(target)) << c.frame_ms;
        EXPECT_EQ(events, 1);
        // The finished countdown entity must be gone too. The extra parentheses keep the comma in
        // the template arguments from splitting the macro's arguments.
        EXPECT_EQ((Query<Entity, With<Defer>>(w, 0, w.change_tick()).count()), 0u);
    }
}

TEST(Defer, OtherCodesKeepTheTargetAndOrphanedCountdownsGo) {
    using namespace system::defer;
    App app = headless_app();
    auto& w = app.world();
    Entity target = w.spawn();
    // With 100 ms frames the elapsed time is 0, 100, 200, so this countdown passes 150 ms on the
    // third update.
    w.spawn(DeferTarget{target}, Defer{Timer::from_seconds(0.15f, TimerMode::Once), DeferCode{0, 7}});
    app.update();
    app.update();
    app.update();
    EXPECT_TRUE(w.contains(target));
    EXPECT_EQ((Query<Entity, With<Defer>>(w, 0, w.change_tick()).count()), 0u);
    // A countdown whose target is despawned first goes with it instead of lingering forever.
    Entity other = w.spawn();
    // Five seconds and no update in between mean the timer cannot have ended, so the removal must
    // come from despawning the target.
    Entity countdown = w.spawn(DeferTarget{other}, Defer{Timer::from_seconds(5.f, TimerMode::Once), DESPAWN_CODE});
    w.despawn(other);
    EXPECT_FALSE(w.contains(countdown));
}

TEST(Footprint, AnchorCells) {
    using system::footprint::CellSet;
    using system::footprint::footprint_anchor_cells;
    CellSet block;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) block.insert({x, y});
    // Every 2 by 2 placement inside a 3 by 3 block covers the middle cell, so removing it leaves
    // no anchor for size 2.
    CellSet holed = block;
    holed.erase({1, 1});
    struct Case {
        const CellSet* cells;
        int size;
        CellSet expected;
    };
    // An anchor is the lowest x and y cell of a size by size square that lies wholly in the set.
    // In the 3 by 3 block, size 2 fits at x and y of 0 or 1, size 3 only at the origin and size 4
    // nowhere. Sizes of 1 and below, negative ones included, return the set unchanged.
    const Case cases[] = {
        {&block, 1, block},
        {&block, 0, block},
        {&block, -2, block},
        {&block, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {&holed, 2, {}},
        {&block, 3, {{0, 0}}},
        {&block, 4, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(footprint_anchor_cells(*c.cells, c.size), c.expected) << c.size;
    EXPECT_TRUE(footprint_anchor_cells({}, 2).empty());
    // The neighbour at x + 1 has no int32 value here, so the result must be empty without a
    // wrapped coordinate counting as a cell.
    CellSet edge{{INT32_MAX, INT32_MAX}};
    EXPECT_TRUE(footprint_anchor_cells(edge, 2).empty());
}

// Takes Tags together with a mutable query on Player, so running it also shows that the two
// parameters can live in one system. An entity that is both player and creep adds 10 to the
// running total, a plain player 1.
void count_tags(actors::tags::Tags tags, Query<Entity, Mut<actors::tags::Player>>, Local<int> seen) {
    for (auto e : tags.player) *seen += tags.is_creep(e) ? 10 : 1;
}
TEST(Tags, OneEntityCanCarrySeveralMarkers) {
    App app = headless_app();
    Entity e = app.world().spawn(actors::tags::Player{}, actors::tags::Creep{});
    Query<Entity, With<actors::tags::Player>> players(app.world(), 0, 1);
    EXPECT_TRUE(players.contains(e));
    app.add_systems(Update, count_tags);
    app.update();
}

} // namespace shell_test
