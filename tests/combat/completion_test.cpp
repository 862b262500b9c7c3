// The end of every kind of action: who writes the completion, what it clears, and whether the
// player is asked for the next action of the same turn.
#include "turn_fixture.hpp"

#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/movement/processing.hpp"

namespace {

using namespace turn_test;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbility;
using abilities::runtime::PendingAbilityState;
using combat_mode::animation::ACTION_ANIMATION_TAG;
using combat_mode::animation::AttackExecuted;
using combat_mode::animation::IsAnimatingAction;

struct Completion : ::testing::Test {
    TurnWorld w;
    Inbox<CombatActionComplete> done;
    Inbox<AttackExecuted> hits;
    Entity player = w.actor(1, 1, true);
    Entity goblin = w.actor(2, 1, false);

    bool has_awaiting() { return w.has<AwaitingPlayerInput>(player); }

    // The action as execution leaves it: paid, marked and holding the turn.
    void start(Entity e, CombatActionType type, std::optional<Entity> target = std::nullopt) {
        QueuedAction action;
        action.action_type = type;
        action.target = target;
        w.world().insert(e, action, ExecutingAction{type});
        w.turn(e);
        w.combat().waiting_for_animation = true;
        w.frame();
    }
    std::string parked_cast(Entity caster, PendingAbilityState state, std::string ability = "charge") {
        PendingAbility record;
        record.instance_id = w.world().resource_mut<PendingAbilities>().next_instance_id();
        record.ability_id = std::move(ability);
        record.caster = caster;
        record.state = state;
        return w.world().resource_mut<PendingAbilities>().insert(record);
    }
};

// One table: how each kind of action ends, and that the player then chooses again.
TEST_F(Completion, EachKindOfActionCompletesAndHandsThePlayerTheTurnBack) {
    struct Case {
        const char* name;
        CombatActionType type;
        std::function<void(Completion&)> finish;
        int frames;
        bool attack_hit;
    };
    AbilityDef delayed;
    delayed.id = "delayed";
    delayed.execution.value = abilities::execution::DelayedAbilityDef{};
    w.add_ability(delayed);
    const std::vector<Case> cases = {
        {"move", CombatActionType::Move,
         [](Completion& t) {
             t.w.write(explore_mode::MovementCompleted{t.player, {2, 2}});
         },
         1, false},
        {"attack", CombatActionType::Attack,
         [](Completion& t) {
             t.w.write(engine::anim::AnimationCompleted{t.player, ACTION_ANIMATION_TAG});
         },
         2, true},
        {"immediate cast", CombatActionType::Skill,
         [](Completion& t) {
             t.w.world().insert(t.player, CastingAbility{"gone"});
             t.w.frame();
             t.w.world().remove<CastingAbility>(t.player);
         },
         1, false},
        {"refused cast", CombatActionType::Skill,
         [](Completion& t) {
             t.w.world().insert(t.player, FailedCastRequest{"x", CastFailureReason::OnCooldown});
         },
         1, false},
        {"delayed cast", CombatActionType::Skill,
         [](Completion& t) {
             t.w.world().insert(t.player, CastingAbility{t.parked_cast(
                                              t.player, PendingAbilityState::charging(), "delayed")});
         },
         2, false},
        {"cast animation", CombatActionType::Skill,
         [](Completion& t) {
             t.w.write(engine::anim::AnimationCompleted{t.player, ACTION_ANIMATION_TAG});
         },
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(player, c.type, goblin);
        done.take(w.world());
        hits.take(w.world());
        ASSERT_FALSE(has_awaiting());
        c.finish(*this);
        for (int i = 0; i < c.frames; ++i)
            w.frame();
        auto completions = done.take(w.world());
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].entity, player);
        EXPECT_EQ(completions[0].action_type, c.type);
        EXPECT_FALSE(w.combat().waiting_for_animation);
        EXPECT_EQ(hits.take(w.world()).size(), c.attack_hit ? 1u : 0u);
        w.frame();
        EXPECT_FALSE(w.has<QueuedAction>(player));
        EXPECT_FALSE(w.has<ExecutingAction>(player));
        EXPECT_FALSE(w.has<FailedCastRequest>(player));
        EXPECT_TRUE(has_awaiting());
        w.world().remove<AwaitingPlayerInput>(player);
    }
}

TEST_F(Completion, ACastParkedForLaterTurnsEndsTheTurnAndStaysInFlight) {
    start(player, CombatActionType::Skill);
    done.take(w.world());
    w.world().insert(player, CastingAbility{parked_cast(player, PendingAbilityState::charging())});
    w.frame();
    auto completions = done.take(w.world());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 0u);
    w.frame();
    EXPECT_FALSE(has_awaiting());
    EXPECT_TRUE(w.has<CastingAbility>(player));
}

// A cast replacing one still in flight is a new cast: it is parked like any other.
TEST_F(Completion, AReplacingParkedCastAlsoEndsTheTurn) {
    w.world().insert(player, CastingAbility{parked_cast(player, PendingAbilityState::channeling())});
    w.frame();
    start(player, CombatActionType::Skill);
    done.take(w.world());
    w.world().insert(player, CastingAbility{parked_cast(player, PendingAbilityState::charging())});
    w.frame();
    EXPECT_EQ(done.take(w.world()).size(), 1u);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 0u);
}

// A refused creature would decide the same refused cast again and again: its turn ends instead.
TEST_F(Completion, ARefusedCastEndsACreaturesTurnButNotThePlayers) {
    w.turn(goblin);
    w.world().insert(goblin, FailedCastRequest{"x", CastFailureReason::OutOfRange});
    w.world().insert(player, FailedCastRequest{"x", CastFailureReason::OutOfRange});
    w.frame();
    EXPECT_EQ(done.take(w.world()).size(), 2u);
    EXPECT_EQ(w.get<ActionPointState>(goblin)->value, 0u);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 3u);
}

TEST_F(Completion, CompletionsThatDoNotReArmThePlayer) {
    // Not the current combatant: cleared, never asked.
    w.turn(goblin);
    w.world().insert(player, QueuedAction{}, ExecutingAction{CombatActionType::Move});
    w.write(CombatActionComplete{player, CombatActionType::Move});
    w.frame();
    w.frame();
    EXPECT_FALSE(w.has<QueuedAction>(player));
    EXPECT_FALSE(has_awaiting());
    // No points left: the turn is over.
    w.turn(player);
    w.world().get_mut<ActionPointState>(player)->value = 0;
    w.write(CombatActionComplete{player, CombatActionType::Move});
    w.frame();
    w.frame();
    EXPECT_FALSE(has_awaiting());
    // A second completion of the same action asks again while points remain.
    w.world().get_mut<ActionPointState>(player)->value = 1;
    w.write(CombatActionComplete{player, CombatActionType::Move});
    w.write(CombatActionComplete{player, CombatActionType::Move});
    w.frame();
    w.frame();
    EXPECT_TRUE(has_awaiting());
}

TEST_F(Completion, ACastEndingUnderAnotherActionCompletesNothing) {
    start(player, CombatActionType::Attack, goblin);
    w.world().insert(player, CastingAbility{"x"});
    w.frame();
    w.world().remove<CastingAbility>(player);
    w.frame();
    EXPECT_TRUE(done.take(w.world()).empty());
    EXPECT_TRUE(w.combat().waiting_for_animation);
}

// A charged cast resolves at its caster's turn start, in the frame in which the caster's next skill
// starts and before that skill's request has become a cast: only the skill's own cast completes it.
TEST_F(Completion, OnlyASkillsOwnCastCompletesIt) {
    const std::string charged = parked_cast(player, PendingAbilityState::charging());
    w.world().insert(player, CastingAbility{charged});
    w.frame();
    start(player, CombatActionType::Skill);
    done.take(w.world());
    w.world().resource_mut<PendingAbilities>().remove(charged);
    w.world().remove<CastingAbility>(player);
    w.frame();
    w.frame();
    EXPECT_TRUE(done.take(w.world()).empty());
    EXPECT_TRUE(w.combat().waiting_for_animation);
    EXPECT_TRUE(w.has<ExecutingAction>(player));

    // Its own cast, immediate: created, then finished.
    w.world().insert(player, CastingAbility{parked_cast(player, PendingAbilityState::awaiting_resolution())});
    w.frame();
    EXPECT_TRUE(done.take(w.world()).empty());
    w.world().remove<CastingAbility>(player);
    w.frame();
    auto completions = done.take(w.world());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].action_type, CombatActionType::Skill);
    EXPECT_FALSE(w.combat().waiting_for_animation);
    w.frame();
    EXPECT_FALSE(w.has<ExecutingAction>(player));
    EXPECT_FALSE(w.has<combat_mode::actions::ActionCast>(player));
}

// The end of a walk that is not the action's own (the step under way when the fight began) completes
// nothing: not another kind of action, not a move whose own walk is still under way, not a choice
// still waiting to be carried out.
TEST_F(Completion, AWalksEndCompletesOnlyAMoveWhoseWalkIsOver) {
    struct Case {
        const char* what;
        std::function<void(Completion&)> setup;
    };
    const Case cases[] = {
        {"a spell under way", [](Completion& t) { t.start(t.player, CombatActionType::Skill); }},
        {"a move setting out",
         [](Completion& t) {
             t.start(t.player, CombatActionType::Move);
             t.w.world().insert(t.player, movement::processing::MovementPath{{{1, 2}}});
         }},
        {"a move on its last step",
         [](Completion& t) {
             t.start(t.player, CombatActionType::Move);
             t.w.world().insert(t.player, movement::processing::IsMoving{});
         }},
        {"a choice not yet carried out",
         [](Completion& t) {
             t.w.turn(t.player);
             t.w.world().insert(t.player, QueuedAction{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup(*this);
        const bool waiting = w.combat().waiting_for_animation;
        done.take(w.world());
        w.write(explore_mode::MovementCompleted{player, {1, 1}});
        w.frame();
        w.frame();
        EXPECT_TRUE(done.take(w.world()).empty());
        EXPECT_EQ(w.combat().waiting_for_animation, waiting);
        EXPECT_TRUE(w.has<QueuedAction>(player));
        w.world().remove<QueuedAction>(player);
        w.world().remove<ExecutingAction>(player);
        w.world().remove<movement::processing::MovementPath>(player);
        w.world().remove<movement::processing::IsMoving>(player);
        w.combat().waiting_for_animation = false;
    }
}

TEST_F(Completion, ARefusalWithoutASkillStillCompletesOne) {
    w.turn(player);
    w.combat().waiting_for_animation = true;
    w.world().insert(player, FailedCastRequest{"x", CastFailureReason::InsufficientMana});
    w.frame();
    auto completions = done.take(w.world());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].action_type, CombatActionType::Skill);
    EXPECT_FALSE(w.combat().waiting_for_animation);
}

} // namespace
