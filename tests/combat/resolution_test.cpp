// The animation gate that turns an attack animation into a hit, and what a hit and a death do.
#include "turn_fixture.hpp"

#include "src/gameplay/items/item_store.hpp"

namespace {

using namespace turn_test;
using combat_mode::animation::ACTION_ANIMATION_TAG;
using combat_mode::animation::AttackExecuted;
using combat_mode::animation::IsAnimatingAction;
using combat_mode::combat_resolution::Death;
using combat_mode::combat_resolution::Defeated;
using engine::anim::AnimationCompleted;
using engine::anim::AnimationOverride;
using engine::anim::AnimationPaused;
using engine::anim::AnimationStatus;
using items::drops::DropLoot;

// Tests here act as the animation player. `start` puts an entity into the state of an action
// already under way, with the turn set and the wait flag raised, and runs one frame. Each test
// then writes its own completion message, runs further frames and drains the inboxes to see what
// came out. `w` has to stay the first member, because the initialisers of `player` and `goblin`
// call into it.
struct Gate : ::testing::Test {
    TurnWorld w;
    Inbox<CombatActionComplete> done;
    Inbox<AttackExecuted> hits;
    Entity player = w.actor(1, 1, true);
    Entity goblin = w.actor(2, 1, false);

    void start(Entity e, CombatActionType type, std::optional<Entity> target) {
        QueuedAction action;
        action.action_type = type;
        action.target = target;
        w.world().insert(e, action, ExecutingAction{type});
        w.turn(e);
        w.combat().waiting_for_animation = true;
        w.frame();
    }
};

// The queued action is given no name, yet the hit must carry "attack". One completion with the
// action tag must do three things within a single frame: send the hit, lower the wait flag and
// take the marker off the attacker.
TEST_F(Gate, AnUnnamedAttackHitsAsAttackAndReleasesTheTurn) {
    start(player, CombatActionType::Attack, goblin);
    EXPECT_TRUE(w.has<IsAnimatingAction>(player));
    w.write(AnimationCompleted{player, ACTION_ANIMATION_TAG});
    w.frame();
    auto h = hits.take(w.world());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].action_name, "attack");
    EXPECT_EQ(h[0].attacker, player);
    EXPECT_EQ(h[0].target, goblin);
    EXPECT_FALSE(w.combat().waiting_for_animation);
    EXPECT_FALSE(w.has<IsAnimatingAction>(player));
}

TEST_F(Gate, OtherOverrideDataChangesNothingAndTheHeldTurnIsTraced) {
    // The filter and the sink must exist before `start`, because `start` already runs the first
    // frame whose trace lines are counted.
    const test_support::LogFilterGuard filter("trace");
    engine::log::CaptureSink sink;
    start(player, CombatActionType::Attack, goblin);
    w.write(AnimationCompleted{player, 7});
    w.frame();
    EXPECT_TRUE(hits.take(w.world()).empty());
    EXPECT_TRUE(w.combat().waiting_for_animation);
    EXPECT_TRUE(w.has<IsAnimatingAction>(player));
    // Two frames have run since the sink was set up, one inside `start` and one after the message
    // with data 7, and two trace lines are expected in total.
    EXPECT_EQ(log_lines(sink, engine::log::Level::Trace, "duskmere::gameplay::combat_mode::animation").size(),
              2u);
}

// A move completes without the gate, so the marker stays; the next attack still completes.
TEST_F(Gate, AfterAMoveTheMarkerStaysAndTheNextAttackCompletes) {
    start(player, CombatActionType::Move, std::nullopt);
    w.write(explore_mode::MovementCompleted{player, {1, 1}});
    w.frame();
    w.frame();
    EXPECT_TRUE(w.has<IsAnimatingAction>(player));
    // Empties the inbox of whatever the move reported, so that the single completion counted below
    // can only belong to the attack.
    done.take(w.world());
    start(player, CombatActionType::Attack, goblin);
    w.write(AnimationCompleted{player, ACTION_ANIMATION_TAG});
    w.frame();
    EXPECT_EQ(hits.take(w.world()).size(), 1u);
    auto completions = done.take(w.world());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].action_type, CombatActionType::Attack);
}

TEST_F(Gate, AReportForAnotherEntityOnlyDropsItsMarker) {
    start(player, CombatActionType::Attack, goblin);
    // The goblin is not acting; it gets the marker by hand so that there is something to drop
    // while the player's action is still waiting.
    w.world().insert(goblin, IsAnimatingAction{});
    w.write(AnimationCompleted{goblin, ACTION_ANIMATION_TAG});
    w.frame();
    EXPECT_FALSE(w.has<IsAnimatingAction>(goblin));
    EXPECT_TRUE(w.combat().waiting_for_animation);
    EXPECT_TRUE(done.take(w.world()).empty());
}

// A blow that lands on a combatant in the frame it starts its first action (here one written as
// that frame begins): the hit reaction replaces the action's animation; the action must still
// complete, once, and leave the turn free to go on.
TEST(GateUnderABlow, AnActionStartedInTheFrameItsActorIsHitCompletesOnce) {
    struct Case {
        CombatActionType type;
        const char* name;
    };
    for (const Case c : {Case{CombatActionType::Attack, "attack"}, Case{CombatActionType::Defend, "defend"},
                         Case{CombatActionType::Skill, "cast without request"}}) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no message, marker or health loss carries over from the
        // one before.
        TurnWorld w;
        Inbox<CombatActionComplete> done;
        Inbox<AttackExecuted> hits;
        const Entity player = w.actor(1, 1, true);
        const Entity goblin = w.actor(2, 1, false);
        w.world().insert(goblin, AnimationStatus::named("idle"));
        // Unlike `Gate::start`, only the queued action is inserted and the wait flag is left
        // alone, so the systems must start the action themselves. The skill case leaves
        // `ability_request` unset, which is the cast without a request.
        QueuedAction action;
        action.action_type = c.type;
        action.target = player;
        action.cost = 1;
        w.world().insert(goblin, action);
        w.turn(goblin);
        // A swing of the player's, finished as the goblin's action starts.
        w.write(AttackExecuted{"attack", player, goblin});
        std::vector<CombatActionComplete> completions;
        std::size_t goblin_blows = 0;
        // No completion message is written by the test, so the action has to finish through the
        // systems alone within five frames. Draining the inboxes after every frame and adding up
        // the results also catches a second completion that comes in a later frame.
        for (int i = 0; i < 5; ++i) {
            w.frame();
            if (i == 0) {
                ASSERT_EQ(w.get<AnimationOverride>(goblin)->name, "dmg") << "the hit reaction shows";
            }
            for (const CombatActionComplete& m : done.take(w.world()))
                completions.push_back(m);
            // The player's swing written above is the same kind of message, so hits are filtered
            // by attacker and only the goblin's own are counted.
            for (const AttackExecuted& hit : hits.take(w.world()))
                goblin_blows += hit.attacker == goblin ? 1 : 0;
        }

        EXPECT_FALSE(w.combat().waiting_for_animation);
        EXPECT_FALSE(w.has<ExecutingAction>(goblin));
        EXPECT_FALSE(w.has<QueuedAction>(goblin));
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].entity, goblin);
        EXPECT_EQ(completions[0].action_type, c.type);
        EXPECT_EQ(goblin_blows, c.type == CombatActionType::Attack ? 1u : 0u);
        EXPECT_LT(w.get<HealthStat>(goblin)->value.current, 50);
    }
}

struct Death_ : ::testing::Test {
    TurnWorld w;
    Inbox<DropLoot> drops;
    engine::asset::Handle<engine::anim::AnimationSet> set;
    Entity player = mortal(w.actor(1, 1, true));

    // The initialiser of `player` has already run `mortal` while `set` was still a default handle.
    // The body therefore inserts the handle again once the real set exists. "die" has three
    // frames, so its last step is 2, the number the defeat test checks.
    Death_() {
        engine::anim::AnimationSet s;
        s.animations["die"] = engine::anim::FrameList{{4, 5, 6}, 0.1f};
        set = w.world().resource_mut<engine::asset::Assets<engine::anim::AnimationSet>>().add(std::move(s));
        w.world().insert(player, engine::anim::AnimationSetHandle{set});
    }
    // Returns the entity it was given, so it can wrap `actor` in a member initialiser.
    Entity mortal(Entity e) {
        w.world().insert(e, engine::render::Sprite{}, engine::anim::AnimationSetHandle{set},
                         AnimationStatus::named("idle"));
        return e;
    }
    Entity creature(std::int32_t health) {
        Entity e = mortal(w.actor(5, 6, false, 3, health));
        w.world().insert(e, items::item_store::LootTable{});
        return e;
    }
    // Writes the hit directly, without the animation gate. Nothing changes until the next `frame`.
    void hit(Entity attacker, Entity target) { w.write(AttackExecuted{"attack", attacker, target}); }
};

TEST_F(Death_, PlayerHitsTakeThirtyToFortyFive) {
    // Damage varies from hit to hit, so thirty rounds sample the range. A hit of 30 leaves the
    // tough creature 10 health, 39 leaves 1, and 40 or more kills it.
    for (int i = 0; i < 30; ++i) {
        Entity tough = creature(40);
        Entity weak = creature(30);
        w.frame();
        hit(player, tough);
        hit(player, weak);
        w.frame();
        // 40 health keeps 0 to 10 (0 is a death); 30 never survives.
        if (const auto* left = w.get<HealthStat>(tough)) {
            EXPECT_LE(left->value.current, 10);
            EXPECT_GE(left->value.current, 1);
            // A survivor is removed because each round places its creatures on the same tile.
            w.world().despawn(tough);
        }
        EXPECT_FALSE(w.world().contains(weak));
    }
}

// The corpse is an entity of its own: the goblin leaves the world in the frame of the hit, and a
// single entity marked `Death` plays "die" on its tile.
TEST_F(Death_, ACreatureDiesIntoACorpseAndDropsEvenAnEmptyTable) {
    Entity goblin = creature(5);
    w.frame();
    // Clears earlier drops so that the count of one below belongs to this death.
    drops.take(w.world());
    hit(player, goblin);
    w.frame();
    EXPECT_FALSE(w.world().contains(goblin));
    auto d = drops.take(w.world());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].tile, (IVec2{5, 6}));
    std::vector<Entity> corpses;
    for (Entity e :
         engine::ecs::Query<Entity, engine::ecs::With<Death>>(w.world(), 0, w.world().change_tick()))
        corpses.push_back(e);
    ASSERT_EQ(corpses.size(), 1u);
    const Entity corpse = corpses[0];
    EXPECT_EQ(w.get<AnimationOverride>(corpse)->name, "die");
    EXPECT_EQ(w.get<AnimationOverride>(corpse)->data, combat_mode::combat_resolution::CORPSE_DEATH_TAG);
    EXPECT_EQ(w.get<norrick_gridcore::components::GridArea>(corpse)->x, 5);
    // The corpse vanishes when "die" ends, in explore mode too.
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.write(AnimationCompleted{corpse, combat_mode::combat_resolution::CORPSE_DEATH_TAG});
    w.frame();
    EXPECT_FALSE(w.world().contains(corpse));
}

TEST_F(Death_, AFallenPlayerIsDefeatedAtOnceOnceAndHoldsItsLastFrame) {
    Entity goblin = creature(50);
    // Compare the triples in this test: the first number is the current health and the second the
    // health before the latest hit. {5, 5, 50} becomes {0, 5, 50} after the first hit and {0, 0,
    // 50} after the second.
    w.world().get_mut<HealthStat>(player)->value = StatValue{5, 5, 50};
    w.frame();
    hit(goblin, player);
    w.frame();
    // Unlike a creature, the player stays in the world and is marked `Defeated` in the frame of
    // the hit, before any animation has finished.
    EXPECT_TRUE(w.has<Defeated>(player));
    EXPECT_EQ(w.get<HealthStat>(player)->value, (StatValue{0, 5, 50}));
    EXPECT_EQ(w.get<AnimationOverride>(player)->data, combat_mode::combat_resolution::PLAYER_DEATH_TAG);
    // Hit again: 0 stays 0 and the fall is not handled a second time.
    w.world().remove<AnimationOverride>(player);
    hit(goblin, player);
    w.frame();
    EXPECT_EQ(w.get<HealthStat>(player)->value, (StatValue{0, 0, 50}));
    // A fall handled again would show "die" here; an ordinary hit reaction shows that it was not.
    EXPECT_EQ(w.get<AnimationOverride>(player)->name, "dmg");
    w.write(AnimationCompleted{player, combat_mode::combat_resolution::PLAYER_DEATH_TAG});
    w.frame();
    EXPECT_TRUE(w.has<AnimationPaused>(player));
    EXPECT_EQ(w.get<AnimationStatus>(player)->name, "die");
    // Steps count from 0, so step 2 is the last of the three "die" frames.
    EXPECT_EQ(w.get<AnimationStatus>(player)->step, 2u);
}

} // namespace
