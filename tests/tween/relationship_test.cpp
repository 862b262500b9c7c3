// The link between tween entities and the entities they animate.
#include "tests/tween/tween_test_support.hpp"

#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace tween_test;

namespace {

// A target without tweens has no list component at all, so a missing list reads as an empty one.
std::vector<Entity> tweens_of(World& world, Entity target) {
    const auto* list = world.get<Tweens>(target);
    return list ? list->entities : std::vector<Entity>{};
}

} // namespace

// The first tween is spawned without a mode component and must still end up with one.
TEST(TweenRelationship, ModeDefaultsToOnceAndAGivenModeIsKept) {
    TweenApp t;
    Entity target = t.gauge();
    Entity plain = t.world().spawn(gauge_tween(0, 1, ms(100)), TweenTarget{target});
    Entity looping = t.tween(target, gauge_tween(0, 1, ms(100)), TweenMode::Loop);
    EXPECT_EQ(*t.world().get<TweenMode>(plain), TweenMode::Once);
    EXPECT_EQ(*t.world().get<TweenMode>(looping), TweenMode::Loop);
}

// A bad link is taken off again with a warning, and the entity that carried it stays alive.
TEST(TweenRelationship, TargetThatIsSelfOrNotAliveIsUnlinkedAgain) {
    engine::log::CaptureSink sink;
    TweenApp t;
    Entity dead = t.gauge();
    t.world().despawn(dead);
    // Spawned empty first, because an entity needs its id before it can name itself as target.
    Entity self = t.world().spawn_empty();
    t.world().insert(self, gauge_tween(0, 1, ms(100)), TweenTarget{self});
    Entity orphan = t.world().spawn(gauge_tween(0, 1, ms(100)), TweenTarget{dead});

    for (Entity e : {self, orphan}) {
        EXPECT_FALSE(t.world().has<TweenTarget>(e));
        EXPECT_FALSE(t.world().has<Tweens>(e));
    }
    // Only the link is dropped; the tween component stays on the entity.
    EXPECT_TRUE(t.world().has<Tween<TweenGauge>>(orphan));
    // Each mistake has its own warning, so a log tells the two apart.
    EXPECT_TRUE(sink.contains(engine::log::Level::Warn, "itself"));
    EXPECT_TRUE(sink.contains(engine::log::Level::Warn, "not alive"));
}

TEST(TweenRelationship, TargetListsItsTweensInLinkOrderUntilTheLastGoes) {
    TweenApp t;
    Entity target = t.gauge();
    engine::ecs::CommandQueue queue;
    engine::ecs::Commands commands(t.world(), queue);
    // Both links are made in one batch, so the list order has to follow the order of the spawns.
    Entity a = commands.spawn(gauge_tween(0, 1, ms(100)), TweenTarget{target}).id();
    Entity b = commands.spawn(gauge_tween(0, 1, ms(100)), TweenTarget{target}).id();
    queue.apply(t.world());
    EXPECT_EQ(tweens_of(t.world(), target), (std::vector<Entity>{a, b}));

    // The earlier entry goes first, so the later one has to move up and not vanish with it.
    t.world().despawn(a);
    EXPECT_EQ(tweens_of(t.world(), target), (std::vector<Entity>{b}));
    t.world().despawn(b);
    // The last tween takes the list component with it, but not the target.
    EXPECT_FALSE(t.world().has<Tweens>(target));
    EXPECT_TRUE(t.world().contains(target));
}

TEST(TweenRelationship, NewTargetMovesTheTweenToTheOtherList) {
    TweenApp t;
    Entity first = t.gauge();
    Entity second = t.gauge();
    // The new target already has a tween, which shows that the moved one is appended and does not
    // replace the list.
    Entity stays = t.tween(second, gauge_tween(0, 1, ms(100)));
    Entity moved = t.tween(first, gauge_tween(0, 1, ms(100)));

    // Inserting over the old link must also undo it: the first target loses its only entry and
    // with it the list.
    t.world().insert(moved, TweenTarget{second});
    EXPECT_FALSE(t.world().has<Tweens>(first));
    EXPECT_EQ(tweens_of(t.world(), second), (std::vector<Entity>{stays, moved}));

    t.step();
    EXPECT_GT(t.value(second), 0.0f); // the moved tween now drives its new target
    // Still 0 after a frame, so the old target is no longer written.
    EXPECT_EQ(t.value(first), 0.0f);
}

// A despawned target takes its tweens with it: left behind, they would never run again and never
// leave the world.
TEST(TweenRelationship, DespawningTheTargetDespawnsItsTweensOnly) {
    TweenApp t;
    // Two components allow tweens of two kinds on one target. The despawn has to reach both,
    // whatever they animate.
    Entity doomed = t.world().spawn(Gauge{}, engine::ecs::Transform{});
    Entity other = t.gauge();
    // A looping tween would not end by itself, so only the target's despawn can remove it here.
    Entity gauge_tween_e = t.tween(doomed, gauge_tween(0, 1, ms(100)), TweenMode::Loop);
    Entity scale_tween_e = t.world().spawn(Tween<TweenTransformScale>::between({1, 1, 1}, {2, 2, 2}, ms(100)),
                                           TweenTarget{doomed});
    Entity survivor = t.tween(other, gauge_tween(0, 1, ms(100)));
    // One frame first, so that the tweens are already running when their target goes.
    t.step();

    t.world().despawn(doomed);
    EXPECT_FALSE(t.world().contains(gauge_tween_e));
    EXPECT_FALSE(t.world().contains(scale_tween_e));
    EXPECT_TRUE(t.world().contains(survivor));
    EXPECT_TRUE(t.world().contains(other));

    // Through deferred commands within a frame, as game code despawns.
    Entity later = t.gauge();
    Entity its_tween = t.tween(later, gauge_tween(0, 1, ms(100)));
    engine::ecs::CommandQueue queue;
    // The temporary only records the despawn; the queue keeps it until it is applied, and the
    // tween goes at that moment too.
    engine::ecs::Commands(t.world(), queue).entity(later).despawn();
    queue.apply(t.world());
    EXPECT_FALSE(t.world().contains(its_tween));
    t.step(); // nothing left to tick, nothing to complain about
}
