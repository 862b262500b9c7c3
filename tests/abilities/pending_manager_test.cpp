// The operations that end a cast in flight and that run an item's ability at once.
#include "execution_fixture.hpp"

namespace exec_test {

using abilities::actions::ApplyStatusAction;
using abilities::actions::CasterMoveMode;
using abilities::actions::HealAction;
using abilities::actions::MoveCasterAction;

// The begin phase heals by 100 so that running it by mistake would show at once in the user's
// health. Each test supplies only the complete phase.
AbilityDef item_ability(std::vector<AbilityAction> complete) {
    AbilityDef def;
    def.id = "tonic";
    def.begin_phase = {HealAction{ActionTarget::Caster, dice("100")}};
    def.complete_phase = std::move(complete);
    return def;
}

TEST(ExecuteImmediate, RunsTheCompletePhaseOnTheUserAndLeavesNoCastBehind) {
    ExecWorld w;
    w.status("regen");
    const Entity user = w.actor({2, 2}, 20);
    // Lowered from 20 to 5 so that there is room to heal: two uses of 4 give 5 + 4 + 4 = 13, short
    // of the cap.
    w.world().get_mut<HealthStat>(user)->value.current = 5;
    const Entity bystander = w.actor({3, 2}, 20);
    w.world().get_mut<HealthStat>(bystander)->value.current = 5;
    const AbilityDef def = item_ability({HealAction{ActionTarget::PrimaryTarget, dice("4")},
                                         ApplyStatusAction{ActionTarget::PrimaryTarget, "regen", 3}});

    for (int use = 0; use < 2; ++use) {
        std::expected<void, AbilityError> result;
        // The manager exists only inside the callback, so the result is carried out through a
        // captured variable.
        w.with([&](PendingAbilityManager& m) { result = m.execute_immediate(def, user); });
        ASSERT_TRUE(result) << result.error().debug_text();
        EXPECT_EQ(w.context().instance_id, "pending_" + std::to_string(use)) << "consecutive ids";
    }
    EXPECT_EQ(w.hp(user), 13) << "two complete phases, the begin phase never";
    EXPECT_EQ(w.hp(bystander), 5);
    const StatusEffects* statuses = w.world().get<StatusEffects>(user);
    ASSERT_TRUE(statuses);
    // The status is applied twice but stays one entry in the list.
    ASSERT_EQ(statuses->list.size(), 1u);
    EXPECT_EQ(statuses->list[0].id, "regen");
    EXPECT_TRUE(w.pending().empty());
    // Ids 0 and 1 are used up. The counter moves on although both casts are gone, so ids are not
    // handed out again.
    EXPECT_EQ(w.pending().next_id, 2u);
}

TEST(ExecuteImmediate, AFailingActionStopsThePhaseAndStillRemovesTheCast) {
    ExecWorld w;
    const Entity user = w.actor({2, 2}, 20);
    w.world().get_mut<HealthStat>(user)->value.current = 5;
    // The middle action fails. Health goes from 5 to 6 by the first heal; a 7 would mean the list
    // had gone on.
    const AbilityDef def = item_ability({HealAction{ActionTarget::Caster, dice("1")},
                                         MoveCasterAction{CasterMoveMode::TowardTarget, 3, false},
                                         HealAction{ActionTarget::Caster, dice("1")}});
    std::expected<void, AbilityError> result;
    w.with([&](PendingAbilityManager& m) { result = m.execute_immediate(def, user); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().debug_text(), R"(ActionFailed("No target for TowardTarget movement"))");
    EXPECT_EQ(w.hp(user), 6) << "the heal before the failure stays, the one after it never runs";
    EXPECT_TRUE(w.pending().empty());
}

TEST(CompletePendingAbility, RemovesTheRecordAndOnlyTheMarkerThatNamesIt) {
    ExecWorld w;
    const Entity a = w.actor({1, 1}), b = w.actor({2, 1}), c = w.actor({3, 1});
    const std::string first = w.cast(a), second = w.cast(b), third = w.cast(c);
    // The marker is set by hand here. It names the cast that holds the actor, and ending a cast
    // compares that name before removing it.
    w.world().insert(a, CastingAbility{first});
    // b has started a newer cast over `second`: ending the old one must not release it.
    w.world().insert(b, CastingAbility{"pending_9"});

    w.with([&](PendingAbilityManager& m) {
        m.complete_pending_ability(first);
        m.complete_pending_ability(second);
        // No such cast exists; the call must change nothing.
        m.complete_pending_ability("pending_77");
    });
    EXPECT_FALSE(w.world().get<CastingAbility>(a));
    ASSERT_TRUE(w.world().get<CastingAbility>(b));
    EXPECT_EQ(w.world().get<CastingAbility>(b)->instance_id, "pending_9");
    EXPECT_FALSE(w.pending().get(first));
    EXPECT_FALSE(w.pending().get(second));
    // The third cast was not named in the calls above and must survive them.
    EXPECT_TRUE(w.pending().get(third));
    EXPECT_EQ(w.pending().size(), 1u);
}

} // namespace exec_test
