// Starting, retargeting and removing tweens through the tween commands.
#include "tests/tween/tween_test_support.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace tween_test;

namespace {

// Applies the requests queued by `queue_requests` the way a system's commands are applied.
template <class F> void apply(World& world, F queue_requests) {
    // The callback only records requests; they run in the order recorded when the queue is
    // applied, so a later request can see what an earlier one spawned.
    engine::ecs::CommandQueue queue;
    engine::ecs::Commands commands(world, queue);
    queue_requests(commands);
    queue.apply(world);
}

// The gauge's start value is not part of a request: it is read from the target when the request is
// applied.
UpdateTween<TweenGauge> request(Entity target, float end, UserDataUpdate user_data = UserDataUpdate::keep(),
                                Duration length = ms(100)) {
    return {target, user_data, end, length, EaseKind::Linear};
}

// Filters by kind as well as by target. The target's Tweens list would also hold tweens that drive
// its other components.
std::vector<Entity> gauge_tweens_on(World& world, Entity target) {
    std::vector<Entity> out;
    for (auto [e, link] :
         engine::ecs::Query<Entity, const TweenTarget&, engine::ecs::With<Tween<TweenGauge>>>(
             world, 0, world.change_tick()))
        if (link.entity == target)
            out.push_back(e);
    return out;
}

} // namespace

// No frame runs between the two requests, so both read a start of 3; the later end and duration
// win.
TEST(TweenCommands, UpdateStartsFromThePresentValueAndReusesTheTween) {
    TweenApp t;
    Entity target = t.gauge(3.0f);
    // Two requests in one batch: the second finds the tween the first spawned.
    apply(t.world(), [&](engine::ecs::Commands& c) {
        commands::update_tween(c, request(target, 10));
        TweenCommands{c}.update_tween(request(target, 20, UserDataUpdate::keep(), ms(300)));
    });
    auto tweens = gauge_tweens_on(t.world(), target);
    ASSERT_EQ(tweens.size(), 1u);
    const auto& w = t.state(tweens[0]);
    EXPECT_EQ(w.start, 3.0f);
    EXPECT_EQ(w.end, 20.0f);
    EXPECT_EQ(w.duration, ms(300));
    EXPECT_EQ(w.delay, Duration::zero());
    EXPECT_FALSE(w.user_data.has_value());
    EXPECT_EQ(*t.world().get<TweenMode>(tweens[0]), TweenMode::Once);
    // The target's own list agrees: one entry, so the second request linked nothing new.
    EXPECT_EQ(t.world().get<Tweens>(target)->entities, tweens);

    // Fifteen frames cover the whole 300 ms, so the value is exactly the end and the finished
    // tween is gone.
    t.step(15);
    EXPECT_EQ(t.value(target), 20.0f);
    EXPECT_TRUE(gauge_tweens_on(t.world(), target).empty());
    EXPECT_TRUE(t.new_messages<TweenComplete>().empty()) << "a new tween with Keep carries no user data";
}

// Each case retargets a tween that is still waiting, and only the rule for the user data differs
// between them.
TEST(TweenCommands, RetargetKeepsDelayAndModeAndAppliesTheUserDataRule) {
    struct Case {
        UserDataUpdate update;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {UserDataUpdate::keep(), 4u}, {UserDataUpdate::set(9), 9u}, {UserDataUpdate::clear(), std::nullopt}};
    for (const auto& c : cases) {
        // With 20 ms frames the 30 ms delay has 10 ms left after the first step, and the new 40 ms
        // run is half done after one frame of its own.
        TweenApp t(ms(20));
        Entity target = t.gauge(1.0f);
        Entity tween =
            t.tween(target, gauge_tween(0, 5, ms(100)).with_delay(ms(30)).with_user_data(4), TweenMode::Loop);
        t.step(); // 10 ms of delay left
        apply(t.world(), [&](engine::ecs::Commands& cmd) {
            commands::update_tween(cmd, request(target, 11, c.update, ms(40)));
        });

        const auto& w = t.state(tween);
        // The printed number tells which rule failed.
        EXPECT_EQ(w.user_data, c.expected) << int(c.update.kind);
        EXPECT_EQ(w.delay, ms(10));
        // The start is the gauge's present 1, not the 0 the tween was made with: during the delay
        // nothing had been written.
        EXPECT_EQ(w.start, 1.0f);
        EXPECT_EQ(*t.world().get<TweenMode>(tween), TweenMode::Loop);

        t.step(); // the rest of the delay
        EXPECT_EQ(t.value(target), 1.0f);
        t.step();
        EXPECT_FLOAT_EQ(t.value(target), 6.0f); // halfway from 1 to 11
    }
}

// The two requests fail for different reasons: one target no longer exists, the other lives but
// has no gauge to read a start value from. Neither may spawn a tween or log anything.
TEST(TweenCommands, UpdateForAMissingTargetOrPropertyIsDroppedQuietly) {
    engine::log::CaptureSink sink;
    TweenApp t;
    Entity gone = t.gauge();
    t.world().despawn(gone);
    Entity no_gauge = t.world().spawn(engine::ecs::Name("plain"));
    apply(t.world(), [&](engine::ecs::Commands& c) {
        commands::update_tween(c, request(gone, 1));
        commands::update_tween(c, request(no_gauge, 1));
    });
    using AnyGaugeTween = engine::ecs::Query<Entity, engine::ecs::With<Tween<TweenGauge>>>;
    EXPECT_TRUE(AnyGaugeTween(t.world(), 0, 1).is_empty());
    EXPECT_TRUE(sink.records().empty());
}

TEST(TweenCommands, RemoveTakesEveryTweenOfThatKindOnThatTargetOnly) {
    engine::log::CaptureSink sink;
    TweenApp t;
    // Carries both components, so tweens of two kinds can be linked to it at once.
    Entity target = t.world().spawn(Gauge{}, engine::ecs::Transform{});
    Entity other = t.gauge();
    t.tween(target, gauge_tween(0, 1, ms(100)));
    // A second gauge tween in another mode shows that removal goes by kind, not by mode, and does
    // not stop at the first match.
    t.tween(target, gauge_tween(0, 2, ms(100)), TweenMode::Loop);
    Entity other_kind = t.world().spawn(Tween<TweenTransformScale>::between({1, 1, 1}, {2, 2, 2}, ms(100)),
                                        TweenTarget{target});
    Entity elsewhere = t.tween(other, gauge_tween(0, 1, ms(100)));
    Entity gone = t.gauge();
    t.world().despawn(gone);

    // Three sorts of target: one with tweens, one despawned and one alive that has no tweens. The
    // last is spawned straight into the world while the requests are being recorded, so it exists
    // by the time they are applied.
    apply(t.world(), [&](engine::ecs::Commands& c) {
        commands::remove_tweens<TweenGauge>(c, target);
        TweenCommands{c}.remove_tweens<TweenGauge>(gone);
        commands::remove_tweens<TweenGauge>(c, t.world().spawn_empty());
    });
    EXPECT_TRUE(gauge_tweens_on(t.world(), target).empty());
    EXPECT_TRUE(t.world().contains(other_kind));
    EXPECT_TRUE(t.world().contains(elsewhere));
    // The list loses the two gauge tweens but stays, because the scale tween is still linked.
    EXPECT_EQ(t.world().get<Tweens>(target)->entities, std::vector<Entity>{other_kind});
    EXPECT_TRUE(sink.records().empty());
}

// The removal must not catch a tween spawned after it in the same queue.
TEST(TweenCommands, RemovalThenSpawnInOneBatchLeavesOnlyTheNewTween) {
    TweenApp t(ms(50));
    Entity target = t.gauge();
    // A full second long, so it is still running when the batch is applied and would go on writing
    // if it were left behind.
    Entity old_tween = t.tween(target, gauge_tween(0, 100, Duration::from_secs(1)));
    t.step();
    Entity fresh{};
    apply(t.world(), [&](engine::ecs::Commands& c) {
        commands::remove_tweens<TweenGauge>(c, target);
        // The id is available as soon as the spawn is recorded, before its components are in the
        // world.
        fresh = c.spawn(gauge_tween(-10, -20, ms(100)), TweenTarget{target}).id();
    });
    EXPECT_FALSE(t.world().contains(old_tween));
    EXPECT_EQ(gauge_tweens_on(t.world(), target), std::vector<Entity>{fresh});
    t.step();
    // 50 of 100 ms, halfway from -10 to -20. The old tween would have written 10 on this frame.
    EXPECT_FLOAT_EQ(t.value(target), -15.0f);
}
