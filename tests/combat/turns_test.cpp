// Casts carried across turns: countdowns and cooldowns at turn starts, casts made ready, channels
// that end, interruptions and the handling of failed re-checks.
#include <algorithm>
#include <functional>

#include "phase_fixture.hpp"
#include "src/gameplay/abilities/multi_turn_managers.hpp"

namespace cast_test {

using abilities::execution::ChanneledAbilityDef;
using abilities::execution::ChargedAbilityDef;
using abilities::execution::DelayedAbilityDef;
using abilities::execution::FailureHandling;
using abilities::execution::InterruptionRules;
using abilities::multi_turn_managers::RevalidationManager;
using abilities::runtime::FailureReason;
using abilities::runtime::InterruptReason;
using abilities::runtime::TargetLockMode;
using abilities::status::components::Silenced;
using abilities::status::components::Stunned;
using engine::log::Level;

// Builds a charged ability that needs `turns` turn starts of its caster before it is due. Its hit
// of 2 is what takes a target from 10 to 8 hit points in the tests below; `rules` decides which
// statuses break the charge.
AbilityDef charged(std::string id, std::uint32_t turns, InterruptionRules rules = {}) {
    AbilityDef def = quick(std::move(id), {}, {hit(ActionTarget::SelectedTile, "2")});
    def.execution = {ChargedAbilityDef{turns, {}, rules, {}, {}}};
    return def;
}

// Compares whole Info lines, not parts of them, so expectations must spell out the pending id and
// the number exactly. A negative check through this helper rules out just that one wording.
bool logged(const engine::log::CaptureSink& sink, const std::string& line) {
    const auto info = lines(sink, Level::Info);
    return std::ranges::find(info, line) != info.end();
}

// A turn start lowers the countdown and cooldown of the caster whose turn it is, while casts
// already at zero are picked up whoever's turn begins. Here two starts of a take brew from 3 to 1
// and its cooldown from 3 to 1, c's slow stays at 2, and b's zap resolves.
TEST(Turns, OnlyTheHoldersCastsCountDownButAnyCastAtZeroBecomesReady) {
    PhaseWorld w;
    AbilityDef brew = charged("brew", 3);
    brew.costs.cooldown = 3;
    w.add(brew);
    w.add(charged("zap", 0));
    w.add(charged("slow", 2));
    const Entity a = w.wounded(1, 1), b = w.wounded(2, 2), c = w.wounded(3, 3), target = w.wounded(5, 5);
    // The order of the casts fixes the ids the log lines name: brew becomes pending_0 and zap
    // pending_1.
    w.cast(a, "brew", at(5, 5));
    w.cast(b, "zap", at(5, 5));
    w.cast(c, "slow", at(5, 5));
    engine::log::CaptureSink sink;
    // Both starts are sent before a single update, so the turn handling must take in every start
    // of the frame rather than note that there was one.
    w.started(a);
    w.started(a);
    w.app.update();
    EXPECT_EQ(w.record(a)->progress.turns_remaining, 1u) << "two starts in one frame, two turns";
    EXPECT_EQ(w.get<AbilityCooldowns>(a)->get("brew"), 1u);
    EXPECT_EQ(w.record(c)->progress.turns_remaining, 2u);
    EXPECT_EQ(w.hp(target), 8) << "b's cast was due and resolved at a's turn start";
    EXPECT_FALSE(w.get<CastingAbility>(b));
    // This is the line of the first start, 3 to 2. The second start takes the count on to 1, so
    // the starts are worked off one by one.
    EXPECT_TRUE(logged(sink, "Advanced ability pending_0: 2 turns remaining"));
    EXPECT_TRUE(logged(sink, "Ability pending_1 ready for resolution (start of turn)"));
}

// Runs the same charge with countdowns of 0 and 2. With 2, the other unit's starts change nothing,
// a's first start leaves the target at 10 and a's second brings it to 8 within the same update.
TEST(Turns, AChargeResolvesInTheFrameOfTheTurnStartThatEndsItsCountdown) {
    for (std::uint32_t turns : {0u, 2u}) {
        PhaseWorld w;
        w.add(charged("blast", turns));
        const Entity a = w.wounded(1, 1), other = w.wounded(2, 2), target = w.wounded(5, 5);
        w.cast(a, "blast", at(5, 5));
        engine::log::CaptureSink sink;
        // With a countdown of 0 this loop has no rounds, which is why that case gets its own block
        // below.
        for (std::uint32_t start = 1; start <= turns; ++start) {
            w.started(other);
            w.app.update();
            EXPECT_EQ(w.hp(target), 10) << turns;
            w.started(a);
            w.app.update();
            EXPECT_EQ(w.hp(target), start == turns ? 8 : 10) << turns << " at the caster's start " << start;
        }
        if (turns == 0) {
            w.started(a);
            w.app.update();
            EXPECT_EQ(w.hp(target), 8);
            // A start that meets a countdown of 0 must leave it there. The turns are given as an
            // unsigned number, and one less than zero would wrap to a huge count.
            EXPECT_TRUE(logged(sink, "Advanced ability pending_0: 0 turns remaining"));
        }
        EXPECT_TRUE(w.pending().empty());
    }
}

TEST(Turns, AChannelIsSustainedEachTurnAndResolvesAfterItsMinimumTurns) {
    PhaseWorld w;
    AbilityDef beam = quick("beam", {}, {hit(ActionTarget::SelectedTile, "3")});
    // The 2 is the minimum number of turns: the first start keeps the channel going and the second
    // resolves it, taking the target from 10 to 7.
    beam.execution = {ChanneledAbilityDef{2, std::nullopt, {}, {}, std::nullopt, {}}};
    w.add(beam);
    const Entity a = w.wounded(1, 1), target = w.wounded(5, 5);
    w.cast(a, "beam", at(5, 5));
    engine::log::CaptureSink sink;
    w.started(a);
    w.app.update();
    EXPECT_EQ(w.record(a)->state, PendingAbilityState::channeling());
    w.started(a);
    w.app.update();
    EXPECT_EQ(w.hp(target), 7);
    EXPECT_TRUE(w.pending().empty());
    const auto info = lines(sink, Level::Info);
    // The sustain step runs on both starts, including the one on which the channel resolves.
    EXPECT_EQ(std::ranges::count(info, "Would execute sustain phase for channeled ability pending_0"), 2);
}

// Cooldowns drop by one at the caster's own turn start, and the turn of the cast counts as the
// first. So cd1 goes 1 to 0 and is free next turn, while cd2 goes 2, 1, 0 and is free one turn
// later.
TEST(Turns, ACooldownOfTwoBlocksThroughTheNextTurnAndOneOnlyThisTurn) {
    PhaseWorld w;
    for (std::uint32_t cd : {1u, 2u}) {
        AbilityDef def = quick("cd" + std::to_string(cd), {}, {});
        def.costs.cooldown = cd;
        w.add(def);
    }
    const Entity a = w.wounded(1, 1);
    w.cast(a, "cd1", at(2, 1));
    w.cast(a, "cd2", at(2, 1));
    w.cast(a, "cd1", at(2, 1));
    EXPECT_EQ(w.refusal(a), CastFailureReason::OnCooldown) << "blocked for the rest of this turn";
    w.started(a);
    w.app.update();
    // The pointer is used only until the next update. The last check fetches the component again
    // instead of relying on an address across a frame.
    const AbilityCooldowns* left = w.get<AbilityCooldowns>(a);
    EXPECT_EQ(left->get("cd1"), 0u);
    EXPECT_TRUE(left->is_on_cooldown("cd2")) << "still blocked in the next turn";
    w.started(a);
    w.app.update();
    EXPECT_FALSE(w.get<AbilityCooldowns>(a)->is_on_cooldown("cd2"));
}

// Each caster is both stunned and silenced, so the ability's own rules alone decide the outcome.
// An interruption shows as the interrupt phase healing the caster from 10 to 13, and as the record
// and CastingAbility disappearing.
TEST(Turns, StunnedOrSilencedCastersLoseTheirCastAndItsInterruptPhaseRuns) {
    struct Case {
        const char* name;
        abilities::execution::AbilityExecutionDef kind;
        std::optional<InterruptReason> reason;
    };
    // The first flag lets a stun break the cast and the second a silence. The last two stay off in
    // this test.
    const InterruptionRules both{true, true, false, false}, silence{false, true, false, false};
    const Case cases[] = {
        {"stun is tested first", {ChargedAbilityDef{2, {}, both, {}, {}}}, InterruptReason::Stunned},
        {"silence alone", {ChargedAbilityDef{2, {}, silence, {}, {}}}, InterruptReason::Silenced},
        {"a channel too",
         {ChanneledAbilityDef{3, std::nullopt, {}, both, std::nullopt, {}}},
         InterruptReason::Stunned},
        {"a delayed cast carries no interruption rules", {DelayedAbilityDef{2, {}, {}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        PhaseWorld w;
        AbilityDef def = quick("focus", {}, {hit(ActionTarget::SelectedTile, "5")});
        def.execution = c.kind;
        def.interrupt_phase = std::vector<AbilityAction>{heal(ActionTarget::Caster, "3")};
        w.add(def);
        const Entity a = w.wounded(1, 1), b = w.wounded(2, 2), target = w.wounded(5, 5);
        w.cast(a, "focus", at(5, 5));
        w.world().insert(a, Stunned{}, Silenced{});
        engine::log::CaptureSink sink;
        // No turn start or end is sent, so the interruption has to come from an ordinary frame.
        w.app.update();
        const bool interrupted = c.reason.has_value();
        EXPECT_EQ(w.hp(a), interrupted ? 13 : 10) << c.name;
        EXPECT_EQ(w.pending().empty(), interrupted) << c.name;
        EXPECT_EQ(w.get<CastingAbility>(a) == nullptr, interrupted) << c.name;
        EXPECT_EQ(w.hp(target), 10) << c.name << ": no complete phase";
        if (interrupted) {
            EXPECT_TRUE(logged(sink, fmt::format("Interrupting ability pending_0: {}",
                                                 engine::reflect::debug_text(*c.reason))))
                << c.name;
        }
        EXPECT_FALSE(logged(sink, "Found 1 interrupted abilities")) << "no turn ended";
        (void)b;
    }
}

TEST(Turns, InterruptionsAreCountedInTheFrameATurnEnds) {
    PhaseWorld w;
    w.add(charged("focus", 2, {true, false, false, false}));
    const Entity a = w.wounded(1, 1), b = w.wounded(2, 2);
    w.cast(a, "focus", at(5, 5));
    w.cast(b, "focus", at(5, 5));
    w.world().insert(a, Stunned{});
    w.world().insert(b, Stunned{});
    engine::log::CaptureSink sink;
    // Only b's turn ends, yet the count of 2 includes a's cast: the tally covers the interrupted
    // casts of all holders, not just those of the unit whose turn is over.
    w.ended(b);
    w.app.update();
    EXPECT_TRUE(logged(sink, "Found 2 interrupted abilities"));
    EXPECT_TRUE(logged(sink, "Handling interrupted ability pending_1: Stunned"));
    EXPECT_TRUE(w.pending().empty());

    // A cast waiting for resolution is never interrupted.
    AbilityDef held = ability("held");
    w.add(held);
    // The stun is lifted for the cast and put back afterwards, so it meets a cast that is already
    // waiting.
    w.world().remove<Stunned>(a);
    w.cast(a, "held", at(2, 1));
    w.world().insert(a, Stunned{});
    w.app.update();
    ASSERT_TRUE(w.record(a));
    EXPECT_EQ(w.record(a)->state, PendingAbilityState::awaiting_resolution());
}

using RevalidationJob = std::function<void(RevalidationManager&)>;
// Gives a test access to RevalidationManager, which is handed to a system as a parameter and so is
// reached from inside a system run. The job travels as a pointer and must stay alive until the run
// has returned.
void run_revalidation(engine::ecs::In<RevalidationJob*> job, RevalidationManager manager) {
    (*job.value)(manager);
}

// Reports a failed re-check for a waiting cast under each handling. Fizzle and the two refund
// kinds end the cast; retargeting and partial resolution log their own line and keep it.
TEST(Turns, AFailedRecheckFollowsTheCastsFailureHandling) {
    struct Case {
        FailureHandling handling;
        bool fails;
        const char* line;
    };
    const Case cases[] = {
        {FailureHandling::Fizzle, true, nullptr},
        {FailureHandling::RefundPartialCost, true, nullptr},
        {FailureHandling::RefundFullCost, true, nullptr},
        {FailureHandling::RetargetNearestValid, false, "Attempting retarget for ability pending_0"},
        {FailureHandling::ResolvePartial, false, "Resolving ability pending_0 with partial targets"},
    };
    for (const Case& c : cases) {
        PhaseWorld w;
        AbilityDef def = ability("lob", {RangeDef::Fixed{8}}, 1, 2);
        // Only the third flag is set here. CastsLockedAtCastAreNotRechecked sets the other four
        // and leaves this one off, so the third is what puts a cast on the re-check list.
        def.execution = {DelayedAbilityDef{0, {false, false, true, false, false, c.handling}, {}}};
        w.add(def);
        const Entity a = w.wounded(1, 1);
        w.cast(a, "lob", at(3, 1));
        // The delay is 0, so this one start makes the cast ready. It also brings the 1 mana
        // counted in the final sum.
        w.started(a);
        w.app.update();
        const PendingAbility* record = w.record(a);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, PendingAbilityState::awaiting_resolution()) << "held by its animation";
        EXPECT_EQ(record->targeting.target_lock_mode, TargetLockMode::RevalidateAtResolve);

        engine::log::CaptureSink sink;
        RevalidationJob job = [&](RevalidationManager& m) {
            EXPECT_EQ(m.abilities_to_revalidate(), std::vector<std::string>{"pending_0"});
            // The failure is passed in by hand. The target at (3,1) is two tiles from the caster
            // and well within the range of 8, so the test covers the handling and not the range
            // check.
            m.handle_revalidation_failure("pending_0", FailureReason::TargetOutOfRange);
        };
        // The expectations inside the job count for nothing if the system does not run, hence the
        // assertion on the run itself.
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &run_revalidation, &job));
        EXPECT_TRUE(
            logged(sink, fmt::format("Ability pending_0 revalidation failed: TargetOutOfRange, handling: {}",
                                     engine::reflect::debug_text(c.handling))));
        if (c.line) {
            EXPECT_TRUE(logged(sink, c.line));
        }
        w.app.update();
        EXPECT_EQ(w.get<CastingAbility>(a) == nullptr, c.fails) << engine::reflect::debug_text(c.handling);
        // 5 - 2 paid, + 1 regenerated at the turn start; nothing is refunded.
        EXPECT_EQ(w.mana(a).current, 4) << "nothing is refunded";
    }
}

TEST(Turns, CastsLockedAtCastAreNotRechecked) {
    PhaseWorld w;
    AbilityDef def = ability("lob");
    def.execution = {DelayedAbilityDef{0, {true, true, false, true, true, FailureHandling::Fizzle}, {}}};
    w.add(def);
    const Entity a = w.wounded(1, 1);
    w.cast(a, "lob", at(3, 1));
    w.started(a);
    w.app.update();
    RevalidationJob job = [&](RevalidationManager& m) {
        EXPECT_TRUE(m.abilities_to_revalidate().empty());
        EXPECT_EQ(m.abilities_awaiting_resolution(), std::vector<std::string>{"pending_0"});
        EXPECT_TRUE(m.revalidate_ability("pending_0"));
        // No cast was given the id pending_9. An unknown id comes back as the error SourceDead,
        // not as a success.
        EXPECT_EQ(m.revalidate_ability("pending_9"), std::unexpected(FailureReason::SourceDead));
    };
    ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &run_revalidation, &job));
}

TEST(Turns, NothingIsCarriedAcrossTurnsInExploreMode) {
    PhaseWorld w;
    // Both interruption rules are on, so that the stun below would break this cast outside explore
    // mode; without them the unchanged state would prove nothing.
    AbilityDef brew = charged("brew", 1, {true, true, false, false});
    brew.costs.cooldown = 2;
    w.add(brew);
    const Entity a = w.wounded(1, 1);
    w.cast(a, "brew", at(5, 5));
    // The mode changes after the cast, so the record, its countdown of 1 and the cooldown of 2
    // already exist. The stun, turn start and turn end that follow in one frame must leave all of
    // them as they are.
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.world().insert(a, Stunned{});
    w.started(a);
    w.ended(a);
    w.app.update();
    ASSERT_TRUE(w.record(a));
    EXPECT_EQ(w.record(a)->state, PendingAbilityState::charging());
    EXPECT_EQ(w.record(a)->progress.turns_remaining, 1u);
    EXPECT_EQ(w.get<AbilityCooldowns>(a)->get("brew"), 2u);
}

} // namespace cast_test
