// Ticking: delay, progress, the three modes, completion reports and the reserved user data, in a
// headless app stepped frame by frame.
#include "tests/tween/tween_test_support.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tween_test;
using engine::ecs::ChildOf;
using engine::ecs::On;
using engine::ecs::Query;

// While the delay runs, the target keeps its own value of -1 and is not set to the tween's start
// of 0.
TEST(TweenTick, DelayCountsDownAloneAndTheRunStartsTheFrameAfter) {
    TweenApp t(ms(20));
    Entity target = t.gauge(-1.0f);
    Entity tween = t.tween(target, gauge_tween(0, 10, ms(100)).with_delay(ms(50)));

    // 50 ms less 20 a frame: 30, 10, then held at zero instead of going below it.
    const std::uint64_t delays_ms[] = {30, 10, 0};
    for (auto expected : delays_ms) {
        t.step();
        EXPECT_EQ(t.state(tween).delay, ms(expected));
        EXPECT_EQ(t.state(tween).elapsed, Duration::zero());
        EXPECT_EQ(t.value(target), -1.0f) << "untouched while waiting";
    }
    t.step();
    EXPECT_EQ(t.state(tween).elapsed, ms(20)); // the 10 ms left over from the delay are not carried
    // 20 of 100 ms on the way to 10 gives 2; with the leftover carried over it would be 3.
    EXPECT_FLOAT_EQ(t.value(target), 2.0f);
}

// Each repeat sends a loop report with the tween's user data, and a looping tween sends no
// completion.
TEST(TweenTick, LoopRestartsFromZeroAndReportsEveryWrapOnly) {
    TweenApp t(ms(300));
    Entity target = t.gauge();
    Entity tween =
        t.tween(target, gauge_tween(0, 10, Duration::from_secs(1)).with_user_data(5), TweenMode::Loop);

    // 300, 600 and 900 ms, then 1200 held at the 1000 ms end. The 200 ms beyond it are dropped, so
    // the fifth frame shows 3 and not 5.
    const float values[] = {3, 6, 9, 10, 3, 6, 9, 10};
    int frame = 0;
    for (float expected : values) {
        t.step();
        ++frame;
        EXPECT_NEAR(t.value(target), expected, 1e-5f) << "frame " << frame;
        // Read on each frame, so a wrap is matched to the frame it happened in and cannot be
        // counted later.
        auto looped = t.new_messages<TweenLooped>();
        if (frame % 4 == 0) {
            ASSERT_EQ(looped.size(), 1u);
            EXPECT_EQ(looped[0], (TweenLooped{target, 5}));
            // Elapsed is already back at zero after the frame that wrote the end value.
            EXPECT_EQ(t.state(tween).elapsed, Duration::zero());
        } else {
            EXPECT_TRUE(looped.empty());
        }
    }
    EXPECT_TRUE(t.new_messages<TweenComplete>().empty());
    EXPECT_TRUE(t.world().contains(tween));
}

TEST(TweenTick, PingPongSwapsStartAndEndAndRunsBack) {
    TweenApp t(ms(250));
    Entity target = t.gauge();
    Entity tween = t.tween(target, gauge_tween(0, 10, ms(500)), TweenMode::PingPong);

    // 250 of 500 ms is half a run. Each end value is written before the swap, so 10 and 0 both
    // appear for a full frame.
    const float values[] = {5, 10, 5, 0, 5};
    for (float expected : values) {
        t.step();
        EXPECT_FLOAT_EQ(t.value(target), expected);
    }
    // Two swaps have happened by now, so start and end are back in their first order.
    EXPECT_EQ(t.state(tween).start, 0.0f);
    EXPECT_EQ(t.state(tween).end, 10.0f);
}

TEST(TweenTick, OnceWithoutUserDataEndsSilently) {
    TweenApp t(ms(60));
    Entity target = t.gauge();
    Entity tween = t.tween(target, gauge_tween(0, 4, ms(100)));
    // Two frames make 120 ms, past the 100 ms run; the value still lands on exactly 4.
    t.step(2);
    EXPECT_EQ(t.value(target), 4.0f);
    EXPECT_FALSE(t.world().contains(tween));
    EXPECT_FALSE(t.world().has<Tweens>(target));
    // Reports are sent only for tweens with user data, so neither kind appears here.
    EXPECT_TRUE(t.new_messages<TweenComplete>().empty());
    EXPECT_TRUE(t.new_messages<TweenLooped>().empty());
}

TEST(TweenTick, CompletionIsAMessageAtOnceThenAnEventWhileTheTweenStillExists) {
    struct Seen {
        std::vector<TweenComplete> messages_in_update;
        std::vector<std::pair<TweenComplete, bool>> events; // and whether the tween entity was alive
        int entity_observer_calls = 0;
    };
    // Shared ownership, because the system and the observers stay with the app and hold their own
    // copies of the pointer.
    auto seen = std::make_shared<Seen>();
    TweenApp t(ms(100));
    Entity target = t.gauge();
    Entity tween = t.tween(target, gauge_tween(0, 1, ms(100)).with_user_data(7));

    // A reader ordered after the tick sees the message within the same Update.
    t.app.add_systems(engine::app::Update,
                      engine::app::SystemConfigs([seen](engine::ecs::MessageReader<TweenComplete> reader) {
                          // The ordering after the tick is what makes this work: a reader that ran
                          // earlier would find no message in this frame.
                          reader.for_each(
                              [&](const TweenComplete& m) { seen->messages_in_update.push_back(m); });
                      }).after(&systems::tick_tweens<TweenGauge>));
    t.app.add_observer(
        [seen, tween](On<TweenComplete> event, Query<Entity, engine::ecs::With<Tween<TweenGauge>>> q) {
            // Looks for the finished tween among the living ones at the moment the event arrives,
            // which shows whether it comes before the despawn.
            bool alive = false;
            for (Entity e : q)
                alive = alive || e == tween;
            seen->events.emplace_back(event.event(), alive);
        });
    // Bound to the one target, so it runs only if the event is aimed at that entity and not merely
    // broadcast.
    engine::ecs::add_observer(
        t.world(), [seen](On<TweenComplete>) { ++seen->entity_observer_calls; }, target);

    t.step();
    // Asserted rather than expected, since the next line reads the first element.
    ASSERT_EQ(seen->messages_in_update.size(), 1u);
    EXPECT_EQ(seen->messages_in_update[0], (TweenComplete{target, 7}));
    ASSERT_EQ(seen->events.size(), 1u);
    EXPECT_EQ(seen->events[0].first, (TweenComplete{target, 7}));
    EXPECT_TRUE(seen->events[0].second);
    EXPECT_EQ(seen->entity_observer_calls, 1);
    EXPECT_FALSE(t.world().contains(tween));
    EXPECT_TRUE(t.world().contains(target)); // tag 7 means nothing to the library

    // Another frame must not deliver the same completion again.
    t.step();
    EXPECT_EQ(seen->events.size(), 1u);
}

// The common way effects clean up: an observer of the completion despawns the target, which takes
// the finished tween with it before the tick's own despawn of that tween is applied.
TEST(TweenTick, ObserverDespawningTheTargetOnCompletionIsQuiet) {
    engine::log::CaptureSink sink;
    TweenApp t(ms(100));
    Entity target = t.gauge();
    Entity tween = t.tween(target, gauge_tween(0, 1, ms(100)).with_user_data(1));
    // The despawn is recorded as a command, and the tick has its own despawn of the same tween
    // pending. Whichever comes second finds the entity gone and must not complain.
    engine::ecs::add_observer(
        t.world(), [](On<TweenComplete> done, engine::ecs::Commands c) { c.entity(done.target()).despawn(); },
        target);
    t.step();
    EXPECT_FALSE(t.world().contains(target));
    EXPECT_FALSE(t.world().contains(tween));
    // Lower levels may log; only a warning or worse fails the test.
    for (const auto& r : sink.records())
        EXPECT_LT(r.level, engine::log::Level::Warn) << r.message;
}

TEST(TweenTick, TargetWithoutTheComponentEndsTheTweenWithoutWriting) {
    // Frames of 500 ms bring the loop to its 1000 ms end and the delay to zero on the same second
    // step.
    TweenApp t(ms(500));
    // A looping tween whose run ends in the very tick its target is found wanting: it reports the
    // wrap, writes nothing and is despawned rather than restarted.
    Entity stripped = t.gauge(2.0f);
    Entity looping = t.tween(stripped, gauge_tween(0, 10, ms(1000)).with_user_data(3), TweenMode::Loop);
    // A waiting tween does not look at its target until its delay is over, and then says nothing.
    Entity bare = t.world().spawn(engine::ecs::Name("no gauge"));
    Entity waiting = t.tween(
        bare,
        gauge_tween(0, 10, Duration::from_secs(10)).with_delay(Duration::from_secs(1)).with_user_data(4));

    t.step();
    // Removed halfway through the run, so the missing component is first noticed on the tick that
    // also ends it.
    t.world().remove<Gauge>(stripped);
    t.step();
    EXPECT_FALSE(t.world().contains(looping));
    EXPECT_EQ(t.new_messages<TweenLooped>(), (std::vector<TweenLooped>{{stripped, 3}}));
    // Two frames used up the one second of delay.
    EXPECT_EQ(t.world().get<Tween<TweenGauge>>(waiting)->delay, Duration::zero());
    EXPECT_TRUE(t.world().contains(waiting)) << "the delay just ran out; the target is not looked at yet";

    // The first tick after the delay looks for the gauge, finds none and despawns the tween. It
    // reports nothing despite its user data, because the run did not reach its end.
    t.step();
    EXPECT_FALSE(t.world().contains(waiting));
    EXPECT_TRUE(t.new_messages<TweenComplete>().empty());
    EXPECT_TRUE(t.new_messages<TweenLooped>().empty());
    EXPECT_TRUE(t.world().contains(bare));
}

TEST(TweenTick, DespawnOnCompleteRemovesTheTargetInTheSameFrameOnlyForOnce) {
    TweenApp t(ms(100));
    Entity fading = t.gauge();
    Entity pulsing = t.gauge();
    t.tween(fading, gauge_tween(1, 0, ms(200)).with_user_data(DESPAWN_ON_COMPLETE));
    // The same reserved value on a loop. It wraps on both frames, but a wrap sends the loop report
    // and not the completion, so the target stays.
    t.tween(pulsing, gauge_tween(1, 0, ms(100)).with_user_data(DESPAWN_ON_COMPLETE), TweenMode::Loop);

    t.step();
    // Halfway through its 200 ms, the fading target must still be there.
    EXPECT_TRUE(t.world().contains(fading));
    t.step();
    EXPECT_FALSE(t.world().contains(fading)) << "gone before the next frame begins";
    EXPECT_TRUE(t.world().contains(pulsing));
    EXPECT_EQ(t.world().entity_count(), 2u) << "the pulsing target and its tween are all that is left";
}

// The tween sits on the lowest of three levels, so the cleanup has to climb to the root and remove
// everything from there.
TEST(TweenTick, DespawnAncestorsOnCompleteRemovesTheWholeTree) {
    TweenApp t(ms(100));
    Entity grandparent = t.world().spawn(engine::ecs::Name("G"));
    Entity parent = t.world().spawn(ChildOf{grandparent});
    Entity target = t.world().spawn(Gauge{}, ChildOf{parent});
    Entity loner = t.gauge();
    Entity bystander = t.world().spawn(engine::ecs::Name("bystander"));
    t.tween(target, gauge_tween(0, 1, ms(100)).with_user_data(DESPAWN_ANCESTORS_ON_COMPLETE));
    // A target without a parent is its own root: the climb ends at once and only the target goes.
    t.tween(loner, gauge_tween(0, 1, ms(100)).with_user_data(DESPAWN_ANCESTORS_ON_COMPLETE));

    t.step();
    for (Entity e : {grandparent, parent, target, loner})
        EXPECT_FALSE(t.world().contains(e));
    // Entities outside the tree are left alone.
    EXPECT_TRUE(t.world().contains(bystander));
}

// A run of no length is finished on its first tick. On a frame without time that was 0 / 0, and
// the NaN went straight into the target.
TEST(TweenTick, ZeroDurationWritesTheEndValueEvenOnAFrameWithoutTime) {
    struct Case {
        TweenMode mode;
        Duration frame;
    };
    // Once is tried with and without frame time; the repeating modes are tried on the frame
    // without any, where dividing by the duration would give NaN.
    const Case cases[] = {{TweenMode::Once, Duration::zero()},
                          {TweenMode::Once, ms(16)},
                          {TweenMode::Loop, Duration::zero()},
                          {TweenMode::PingPong, Duration::zero()}};
    for (const auto& c : cases) {
        TweenApp t(c.frame);
        Entity target = t.gauge(-1.0f);
        Entity tween = t.tween(target, gauge_tween(2, 8, Duration::zero()).with_user_data(1), c.mode);
        t.step();
        // The end value has to appear on the first tick, in each mode.
        EXPECT_EQ(t.value(target), 8.0f) << int(c.mode);
        if (c.mode == TweenMode::Once) {
            EXPECT_FALSE(t.world().contains(tween));
            EXPECT_EQ(t.new_messages<TweenComplete>().size(), 1u);
            // The finished tween no longer exists, so the repeating checks below do not apply to
            // it.
            continue;
        }
        // Repeating: it finishes and restarts on every tick, never producing NaN.
        EXPECT_EQ(t.new_messages<TweenLooped>().size(), 1u);
        // Ping-pong swaps its ends on each tick, so the value moves between 8 and 2. These frames
        // are therefore checked for NaN and for one report each, not for a fixed value.
        for (int i = 0; i < 3; ++i) {
            t.step();
            EXPECT_FALSE(std::isnan(t.value(target)));
            EXPECT_EQ(t.new_messages<TweenLooped>().size(), 1u);
        }
        EXPECT_TRUE(t.world().contains(tween));
    }
}

TEST(TweenTick, ThePluginRegistersTheLibrarySystemsInOrder) {
    TweenApp t;
    EXPECT_EQ(t.app.plugin_names().back(), "norrick_tween::TweenPlugin");
    // The order is part of the expectation. The gauge comes last because the test app adds its own
    // kind after the library's.
    const std::vector<std::string> update{
        "norrick_tween::systems::tick_tweens<norrick_tween::TweenImageNodeColour>",
        "norrick_tween::systems::tick_tweens<norrick_tween::TweenSpriteColour>",
        "norrick_tween::systems::tick_tweens<norrick_tween::TweenTextColour>",
        "norrick_tween::systems::tick_tweens<norrick_tween::TweenTransformTranslation>",
        "norrick_tween::systems::tick_tweens<norrick_tween::TweenTransformScale>",
        "norrick_tween::systems::tick_tweens<tween_test::TweenGauge>",
    };
    EXPECT_EQ(t.app.system_names(engine::app::Update), update);
    // The cleanup runs in Last, after the tick in Update has sent its completions, so a target
    // goes in the same frame that its tween ends.
    EXPECT_EQ(t.app.system_names(engine::app::Last),
              (std::vector<std::string>{"norrick_tween::systems::despawn_on_complete",
                                        "norrick_tween::systems::despawn_ancestors_on_complete"}));
}
