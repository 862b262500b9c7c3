// The initiation chain in combat: validation of cast requests, creation of casts in flight, payment
// with cooldowns, the caster's cast animation and the item that pays for a cast.
#include <functional>

#include "cast_fixture.hpp"

namespace cast_test {

using engine::log::Level;
using Reason = CastFailureReason;

// The four fields are, in order, the caster, its cell, the target cell and the text of the range.
// It is a runtime pointer to fmt, so the caller wraps it in fmt::runtime.
constexpr const char* RANGE_LINE = "Target out of range for {}: {} -> {} (range {})";

// Waiting is checked by absence. The request stays on the caster while no verdict (validated,
// failed or casting) appears beside it. The two passes cover another actor holding the turn and
// nobody holding it. An early request is neither refused nor warned about, so it can still be
// taken up later.
TEST(CastValidation, RequestsWaitForTheCastersTurn) {
    CastWorld w;
    w.add(ability("slash"));
    Entity caster = w.actor(1, 2), other = w.actor(3, 3);
    engine::log::CaptureSink sink;
    for (std::optional<Entity> holder : {std::optional<Entity>(other), std::optional<Entity>()}) {
        w.turn(holder);
        w.request(caster, "slash", at(2, 2));
        w.app.update();
        EXPECT_TRUE(w.get<AbilityCastRequest>(caster));
        EXPECT_FALSE(w.get<ValidatedCastRequest>(caster));
        EXPECT_FALSE(w.get<FailedCastRequest>(caster));
        EXPECT_FALSE(w.get<CastingAbility>(caster));
    }
    EXPECT_TRUE(lines(sink, Level::Warn).empty());
    EXPECT_EQ(w.points(caster), 3u);
}

// One request per case, on a caster at [1, 2] with 3 action points and 5 mana.
struct ValidationCase {
    const char* name;
    // The loop asks for "probe" whatever stands here, so a definition with another id is how a
    // case produces AbilityNotFound.
    AbilityDef def;
    RequestedTargeting target;
    // Runs once the actor exists and before the request is made, so it can replace the default
    // stats or add a status.
    std::function<void(CastWorld&, Entity)> setup;
    std::optional<Reason> reason; // none: accepted
    std::string warning;          // "" : no warning at all; the first "{}" stands for the caster
};

// A refusal leaves a single reason, so the order of the checks shows only in cases that break two
// rules at once. "stunned and broke" costs 9 of 3 points yet reports Silenced. "short of both"
// lacks points (4 of 3) and mana (9 of 5) and reports the points. "on cooldown and out of range"
// reports the cooldown. Keep such pairs when adding a check, since cases with one fault would pass
// in whatever order the checks ran.
TEST(CastValidation, ChecksRunInOrderAndTheFirstFailureDecides) {
    using R = RangeDef;
    // Takes the definition by value, so the change is made to a copy and the result can be used
    // directly in the table.
    auto with = [](AbilityDef d, auto change) {
        change(d);
        return d;
    };
    auto spell = [&](std::string id, std::uint32_t ap, std::uint32_t mana) {
        return with(ability(id, {R::Fixed{8}}, ap, mana),
                    [](AbilityDef& d) { d.category = abilities::common::AbilityCategory::Spell; });
    };
    auto none = [](CastWorld&, Entity) {};
    auto stunned = [](CastWorld& w, Entity e) {
        w.world().insert(e, abilities::status::components::Stunned{});
    };
    auto silenced = [](CastWorld& w, Entity e) {
        w.world().insert(e, abilities::status::components::Silenced{});
    };
    // The amount is captured by value because the returned setup runs long after this call has
    // ended. Inserting ManaStat replaces the 5 mana the actor starts with.
    auto mana = [](std::int32_t m) {
        return [m](CastWorld& w, Entity e) { w.world().insert(e, ManaStat{StatValue::full(m)}); };
    };
    auto cooldown = [](std::uint32_t turns) {
        return [turns](CastWorld& w, Entity e) {
            AbilityCooldowns c;
            c.remaining["probe"] = turns; // written raw: an entry of 0 is bad data that must not block
            w.world().insert(e, std::move(c));
        };
    };
    // Without a tracked cell for the caster there is nothing to measure from, and the range check
    // lets the cast through: [90, 90] is accepted at range 1.
    auto untracked = [](CastWorld& w, Entity e) { w.world().resource_mut<GridTracker>().untrack_entity(e); };
    // The caster's "{}" is left in place for the loop to fill, since the entity does not exist
    // until its world is built. The cell [1, 2] is where the loop puts it.
    const std::string OUT = "Target out of range for {}: [1, 2] -> ";
    // Distance is the sum of both axes: from [1, 2], [3, 3] is 2 + 1 = 3 and passes Fixed 3, while
    // [3, 4] is 2 + 2 = 4 and fails. Two cases guard the arithmetic. A mana cost of UINT32_MAX
    // would become -1, and affordable, if cast to a signed 32-bit value. The corner at INT32_MIN
    // is 2147483649 + 2147483650 = 4294967299 away, which wrapped to 32 bits is 3 and would fit
    // within 8.
    const ValidationCase cases[] = {
        {"unknown id", ability("other"), at(1, 3), none, Reason::AbilityNotFound,
         "Ability cast validation failed for {}: AbilityNotFound"},
        {"stunned attack", ability("probe"), at(1, 3), stunned, Reason::Silenced, ""},
        {"silenced attack", ability("probe"), at(1, 3), silenced, std::nullopt, ""},
        {"silenced spell", spell("probe", 1, 0), at(1, 3), silenced, Reason::Silenced, ""},
        {"stunned and broke", ability("probe", {R::Fixed{8}}, 9), at(1, 3), stunned, Reason::Silenced, ""},
        {"mana 5 of 5", spell("probe", 1, 5), at(1, 3), none, std::nullopt, ""},
        {"mana 5 of 4", spell("probe", 1, 5), at(1, 3), mana(4), Reason::InsufficientMana,
         "Insufficient resources for {}: InsufficientMana"},
        {"short of both", spell("probe", 4, 9), at(1, 3), none, Reason::InsufficientActionPoints,
         "Insufficient resources for {}: InsufficientActionPoints"},
        {"u32-max mana", spell("probe", 1, UINT32_MAX), at(1, 3), mana(INT32_MAX), Reason::InsufficientMana,
         "Insufficient resources for {}: InsufficientMana"},
        {"cooldown entry 0", ability("probe"), at(1, 3), cooldown(0), std::nullopt, ""},
        {"cooldown 2", ability("probe"), at(1, 3), cooldown(2), Reason::OnCooldown,
         "Ability on cooldown for {}"},
        {"on cooldown and out of range", ability("probe", {R::Fixed{1}}), at(9, 9), cooldown(1),
         Reason::OnCooldown, "Ability on cooldown for {}"},
        {"fixed 3 at 3", ability("probe", {R::Fixed{3}}), at(3, 3), none, std::nullopt, ""},
        {"fixed 3 at 4", ability("probe", {R::Fixed{3}}), at(3, 4), none, Reason::OutOfRange,
         OUT + "[3, 4] (range Fixed(3))"},
        {"minmax at 1", ability("probe", {R::MinMax{2, 6}}), at(2, 2), none, Reason::OutOfRange,
         OUT + "[2, 2] (range MinMax { min: 2, max: 6 })"},
        {"minmax at 2", ability("probe", {R::MinMax{2, 6}}), at(2, 3), none, std::nullopt, ""},
        {"minmax at 6", ability("probe", {R::MinMax{2, 6}}), at(7, 2), none, std::nullopt, ""},
        {"minmax at 7", ability("probe", {R::MinMax{2, 6}}), at(1, 9), none, Reason::OutOfRange,
         OUT + "[1, 9] (range MinMax { min: 2, max: 6 })"},
        {"weapon at 5", ability("probe", {R::WeaponRange{}}), at(6, 2), none, std::nullopt, ""},
        {"weapon at 6", ability("probe", {R::WeaponRange{}}), at(4, 5), none, Reason::OutOfRange,
         OUT + "[4, 5] (range WeaponRange)"},
        {"self on own corner", ability("probe", {R::SelfOnly{}}), at(1, 2), none, std::nullopt, ""},
        {"far, caster off the grid", ability("probe", {R::Fixed{1}}), at(90, 90), untracked, std::nullopt,
         ""},
        {"no target at all", ability("probe", {R::Fixed{0}}), {}, none, std::nullopt, ""},
        {"far corner of i32", ability("probe", {R::Fixed{8}}), at(INT32_MIN, INT32_MIN), none,
         Reason::OutOfRange, OUT + "[-2147483648, -2147483648] (range Fixed(8))"},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case keeps a status, cooldown or cast from leaking into the next one.
        CastWorld w;
        w.add(c.def);
        Entity caster = w.actor(1, 2);
        c.setup(w, caster);
        // Opened after the setup, so that the comparison below sees only what the cast itself
        // logs.
        engine::log::CaptureSink sink;
        w.cast(caster, "probe", c.target);
        EXPECT_EQ(w.refusal(caster), c.reason);
        // Acceptance and refusal exclude each other: a cast in flight exists exactly when the case
        // expects no reason.
        EXPECT_EQ(w.get<CastingAbility>(caster) != nullptr, !c.reason);
        EXPECT_FALSE(w.get<AbilityCastRequest>(caster));
        EXPECT_FALSE(w.get<ValidatedCastRequest>(caster));
        std::vector<std::string> expected;
        if (!c.warning.empty()) {
            std::string line = c.warning;
            // Plain text replacement rather than fmt::format, because "MinMax { min: 2, max: 6 }"
            // has braces that a format string would read as a field. A non-empty warning must
            // contain "{}": if find returned npos, replace would throw.
            line.replace(line.find("{}"), 2, fmt::format("{}", caster));
            expected.push_back(line);
        }
        // The whole list is compared, so a refusal that should be silent, such as Silenced, fails
        // here if it warns, and so does a warning given twice.
        EXPECT_EQ(lines(sink, Level::Warn), expected);
        if (c.reason) {
            EXPECT_EQ(w.points(caster), 3u) << "a refused request costs nothing";
        }
    }
}

TEST(CastValidation, RangesMeasureFromFirstCells) {
    CastWorld w;
    w.add(ability("self", {RangeDef::SelfOnly{}}));
    w.add(ability("near", {RangeDef::Fixed{1}}));
    Entity big = w.actor(1, 2, 9, 5, 2); // covers [1..2, 2..3]
    engine::log::CaptureSink sink;
    // [2, 2] lies inside the caster's own two-by-two footprint but is not its corner, so SelfOnly
    // refuses it.
    w.cast(big, "self", at(2, 2));
    EXPECT_EQ(w.refusal(big), Reason::OutOfRange);
    EXPECT_EQ(lines(sink, Level::Warn), std::vector<std::string>{fmt::format(
                                            fmt::runtime(RANGE_LINE), big, "[1, 2]", "[2, 2]", "SelfOnly")});
    // A target entity counts by its corner: [4, 2] is 3 away, its cell [5, 3] would be 1.
    Entity target = w.actor(4, 2, 0, 0, 2);
    Entity small = w.actor(5, 4);
    w.cast(small, "near", RequestedTargeting{target, std::nullopt, std::nullopt});
    EXPECT_EQ(w.refusal(small), Reason::OutOfRange);
    // The tile wins over the entity.
    w.world().remove<FailedCastRequest>(small);
    // The entity is the same one that was refused a moment ago at distance 3. The cast is accepted
    // only because [5, 3], one step from [5, 4], is measured instead.
    w.cast(small, "near", RequestedTargeting{target, IVec2{5, 3}, std::nullopt});
    EXPECT_TRUE(w.get<CastingAbility>(small));
}

// Each kind is cast on turn 7 with the same targeting, so differences between the records come
// from the execution definition alone. The due turn is the cast turn plus the duration: 7 + 0 for
// an immediate cast, 7 + 2 = 9 for the longer charge, 7 + 3 = 10 for the delay. A channel has no
// due turn.
TEST(PendingCastCreation, TheExecutionKindChoosesStateDueTurnAndRules) {
    using namespace abilities::execution;
    const InterruptionRules stun_only{true, false, false, false};
    // The third flag is what decides the target lock: both kinds that carry these rules expect
    // RevalidateAtResolve. The rules below re-check something else, and the charge that uses them
    // stays LockedAtCast.
    const RevalidationRules tile_check{false, false, true, false, false, FailureHandling::RefundFullCost};
    const RevalidationRules source_check{true, false, false, false, false, FailureHandling::Fizzle};
    struct Case {
        const char* name;
        AbilityExecutionDef execution;
        PendingAbilityState state;
        // Empty for a channel, whose length is not fixed when it is cast.
        std::optional<std::uint32_t> due;
        // The count the record starts from. For the channel of 2 to 4 turns it is 2, the lower
        // bound.
        std::uint32_t turns;
        InterruptionRules interruption;
        RevalidationRules revalidation;
        abilities::runtime::TargetLockMode lock;
    };
    using abilities::runtime::TargetLockMode;
    const Case cases[] = {
        {"immediate",
         {AbilityExecutionDef::Immediate{}},
         PendingAbilityState::awaiting_resolution(),
         7,
         0,
         {},
         {},
         TargetLockMode::LockedAtCast},
        {"charged 2",
         {ChargedAbilityDef{2, CommitmentMode::MandatoryCompletion, stun_only, source_check,
                            CompletionTrigger::StartOfTurn}},
         PendingAbilityState::charging(),
         9,
         2,
         stun_only,
         source_check,
         TargetLockMode::LockedAtCast},
        {"charged re-checking its tile",
         {ChargedAbilityDef{
             1, CommitmentMode::OptionalRelease, {}, tile_check, CompletionTrigger::StartOfTurn}},
         PendingAbilityState::charging(),
         8,
         1,
         {},
         tile_check,
         TargetLockMode::RevalidateAtResolve},
        {"delayed 3",
         {DelayedAbilityDef{3, tile_check, CompletionTrigger::StartOfTurn}},
         PendingAbilityState::charging(),
         10,
         3,
         {},
         tile_check,
         TargetLockMode::RevalidateAtResolve},
        // A channel counts its minimum down like a charge so that it can end.
        {"channeled",
         {ChanneledAbilityDef{2, 4, {}, stun_only, std::nullopt, CompletionTrigger::EndOfTurn}},
         PendingAbilityState::channeling(),
         std::nullopt,
         2,
         stun_only,
         {},
         TargetLockMode::LockedAtCast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastWorld w;
        AbilityDef def = ability("probe");
        def.execution = c.execution;
        w.add(def);
        Entity caster = w.actor(1, 2), target = w.actor(2, 2);
        w.turn(caster, 7);
        engine::log::CaptureSink sink;
        // Entity, tile and direction are given together so that the record can be checked for
        // keeping the three of them, not just the one that wins for range or facing.
        w.cast(caster, "probe", RequestedTargeting{target, IVec2{2, 2}, IVec2{1, 0}});
        const PendingAbility* p = w.record(caster);
        ASSERT_TRUE(p);
        // The number comes from a counter kept per world, and this world has seen no other cast.
        EXPECT_EQ(p->instance_id, "pending_0");
        EXPECT_EQ(p->ability_id, "probe");
        EXPECT_EQ(p->caster, caster);
        EXPECT_EQ(p->state, c.state);
        EXPECT_EQ(p->created_on_turn, 7u);
        EXPECT_EQ(p->resolve_on_turn, c.due);
        EXPECT_EQ(p->progress.turns_remaining, c.turns);
        EXPECT_EQ(p->progress.current_phase_index, 0u);
        EXPECT_EQ(p->interruption, c.interruption);
        EXPECT_EQ(p->revalidation, c.revalidation);
        EXPECT_EQ(p->targeting.target_lock_mode, c.lock);
        EXPECT_EQ(p->targeting.primary_target, target);
        EXPECT_EQ(p->targeting.selected_tile, (IVec2{2, 2}));
        EXPECT_EQ(p->targeting.selected_direction, (IVec2{1, 0}));
        // Creation leaves the affected tiles unset.
        EXPECT_FALSE(p->targeting.cached_affected_tiles);
        EXPECT_EQ(p->snapshot_policy, abilities::runtime::SnapshotPolicy::SnapshotAtCast);
        // The state is logged through the reflected debug text inside "Some(...)", so renaming a
        // state changes this line too.
        EXPECT_TRUE(sink.contains(
            Level::Info, fmt::format("Created pending ability pending_0 for caster {} (state Some({}))",
                                     caster, engine::reflect::debug_text(c.state))));
    }
}

// Turn arithmetic is unsigned and may wrap: 4294967294 + 3 = 4294967297, which is 1 in 32 bits.
// Ids come from a counter that only moves forward, so removing a record does not free its number.
TEST(PendingCastCreation, IdsRunOnAndTheTurnSumWraps) {
    CastWorld w;
    AbilityDef def = ability("probe", {RangeDef::Fixed{8}}, 0);
    def.execution = {abilities::execution::DelayedAbilityDef{3, {}, {}}};
    w.add(def);
    Entity a = w.actor(1, 2), b = w.actor(4, 4);
    w.turn(a, UINT32_MAX - 1);
    w.cast(a, "probe");
    EXPECT_EQ(w.record(a)->resolve_on_turn, 1u);
    w.cast(b, "probe");
    EXPECT_EQ(w.get<CastingAbility>(b)->instance_id, "pending_1");
    // Taking out the newest record would expose an id built from the number of live records: one
    // is left, which would give "pending_1" again.
    w.world().resource_mut<PendingAbilities>().remove("pending_1");
    w.cast(a, "probe"); // a second cast over one in flight: the older record stays
    EXPECT_EQ(w.get<CastingAbility>(a)->instance_id, "pending_2");
    EXPECT_TRUE(w.pending().get("pending_0"));
    // The two are "pending_0", no longer the caster's current cast, and "pending_2". Starting a
    // new cast does not cancel the old record.
    EXPECT_EQ(w.pending().size(), 2u);
    const auto state = w.record(a)->state;
    EXPECT_EQ(state, PendingAbilityState::charging());
}

// Covers the gap between validation and creation. The request is given its validated mark by hand,
// then the definition is removed before creation can read it. The outcome is an error in the log
// and a clean caster: both request components go, no failure is recorded and nothing is paid.
TEST(PendingCastCreation, AVanishedDefinitionDropsTheRequest) {
    CastWorld w;
    auto handle = w.add(ability("probe"));
    Entity caster = w.actor(1, 2);
    w.world().insert(caster, AbilityCastRequest{"probe", {}, 0}, ValidatedCastRequest{"probe", handle});
    // The validated request still holds its handle, so creation has to cope with a handle that
    // leads to nothing.
    w.world().resource_mut<engine::asset::Assets<AbilityDef>>().remove(handle.id());
    engine::log::CaptureSink sink;
    w.app.update(); // nobody's turn: validation leaves it; creation finds the definition gone
    EXPECT_EQ(lines(sink, Level::Error),
              std::vector<std::string>{"Ability asset disappeared during processing"});
    EXPECT_FALSE(w.get<AbilityCastRequest>(caster));
    EXPECT_FALSE(w.get<ValidatedCastRequest>(caster));
    EXPECT_FALSE(w.get<FailedCastRequest>(caster));
    EXPECT_FALSE(w.get<CastingAbility>(caster));
    EXPECT_TRUE(w.pending().empty());
    EXPECT_EQ(w.points(caster), 3u);
}

// Two abilities split the cases: bolt has costs but no cooldown, nova a cooldown but no point
// cost. From 3 points and 5 mana, bolt leaves 3 - 2 = 1 and 5 - 5 = 0.
TEST(CostPayment, PaysPointsAndManaAndStartsTheCooldown) {
    CastWorld w;
    AbilityDef bolt = ability("bolt", {RangeDef::Fixed{8}}, 2, 5);
    bolt.costs.stamina = 4;
    bolt.costs.health = 10;
    w.add(bolt);
    AbilityDef nova = ability("nova", {RangeDef::Fixed{8}}, 0);
    nova.costs.cooldown = 2;
    w.add(nova);
    Entity caster = w.actor(1, 2);
    engine::log::CaptureSink sink;
    w.cast(caster, "bolt", at(2, 2));
    EXPECT_EQ(w.points(caster), 1u);
    EXPECT_EQ(w.mana(caster).current, 0);
    // The payment also keeps the amount held before it, not just the new one.
    EXPECT_EQ(w.mana(caster).previous, 5);
    EXPECT_FALSE(w.get<AbilityCooldowns>(caster)) << "a cooldown of 0 records nothing";
    EXPECT_TRUE(sink.contains(
        Level::Info, fmt::format("Applied costs for ability bolt on caster {} (cooldown 0 turns)", caster)));

    w.cast(caster, "nova", at(2, 2));
    ASSERT_TRUE(w.get<AbilityCooldowns>(caster));
    // The whole map is compared, which also shows that the earlier bolt left no entry.
    EXPECT_EQ(w.get<AbilityCooldowns>(caster)->remaining,
              (std::unordered_map<std::string, std::uint32_t>{{"nova", 2}}));
    // An entry of 0 left in the map does not block, and is overwritten.
    w.world().get_mut<AbilityCooldowns>(caster)->remaining["nova"] = 0;
    // Goes through only if validation reads the leftover 0 as ready. Payment then writes 2 over
    // it.
    w.cast(caster, "nova", at(2, 2));
    EXPECT_EQ(w.get<AbilityCooldowns>(caster)->get("nova"), 2u);
    EXPECT_EQ(w.points(caster), 1u);
}

// The second cast is charged on top of the first: 3 - 1 - 1 = 1 point and 5 - 2 - 1 = 2 mana. The
// two-turn charge is what keeps the first cast in flight while the second is made.
TEST(CostPayment, ACastOverOneInFlightIsPaidAndAnimatedToo) {
    CastWorld w;
    AbilityDef charge = ability("charge", {RangeDef::Fixed{8}}, 1, 2);
    charge.costs.cooldown = 3;
    charge.execution = {abilities::execution::ChargedAbilityDef{2, {}, {}, {}, {}}};
    w.add(charge);
    AbilityDef jab = ability("jab", {RangeDef::Fixed{8}}, 1, 1);
    w.add(jab);
    Entity caster = w.actor(1, 2);
    w.cast(caster, "charge", at(2, 2));
    // Cleared so that the override found at the end can only come from the second cast. That cast
    // also aims to the other side, so the facing proves the same.
    w.world().remove<AnimationOverride>(caster);
    w.cast(caster, "jab", at(0, 2));
    EXPECT_EQ(w.get<CastingAbility>(caster)->instance_id, "pending_1");
    EXPECT_EQ(w.points(caster), 1u);
    EXPECT_EQ(w.mana(caster).current, 2);
    EXPECT_TRUE(w.get<AnimationOverride>(caster));
    EXPECT_EQ(w.get<Facing>(caster)->direction, Direction::Left);
}

// With no ActionPointState, an ability that costs 0 points still passes validation and gets its
// record, and only payment finds the component missing. The record is then marked failed instead
// of being removed, and the steps that depend on payment do not happen: no cooldown, no animation,
// no turn toward [2, 2].
TEST(CostPayment, AnUnpaidCastFails) {
    CastWorld w;
    AbilityDef free = ability("free", {RangeDef::Fixed{8}}, 0);
    free.costs.cooldown = 2;
    w.add(free);
    Entity caster = w.actor(1, 2);
    w.world().remove<ActionPointState>(caster);
    engine::log::CaptureSink sink;
    w.cast(caster, "free", at(2, 2));
    ASSERT_TRUE(w.record(caster));
    EXPECT_EQ(w.record(caster)->state,
              PendingAbilityState::failed(abilities::runtime::FailureReason::ConsumedResourceMissing));
    EXPECT_EQ(lines(sink, Level::Warn),
              std::vector<std::string>{
                  fmt::format("Failed to consume costs for ability free on caster {}", caster)});
    EXPECT_FALSE(w.get<AbilityCooldowns>(caster));
    EXPECT_FALSE(w.get<AnimationOverride>(caster));
    EXPECT_EQ(w.get<Facing>(caster)->direction, Direction::Down);
}

// Only the horizontal sign of the aim matters. The vertical half comes from the old facing: LeftUp
// aimed at [3, 0] becomes RightUp, and LeftDown aimed along its own row at [4, 2] becomes
// RightDown. A facing with no diagonal gives a plain side, so Down aimed at [0, 5] becomes Left.
// With no horizontal difference, or no target, the facing stays.
TEST(CasterAnimation, TurnsTowardTheTargetKeepingTheVerticalPart) {
    struct Case {
        Direction before;
        RequestedTargeting target;
        Direction after;
    };
    const Case cases[] = {
        {Direction::LeftUp, at(3, 0), Direction::RightUp},
        {Direction::Down, at(0, 5), Direction::Left},
        {Direction::RightDown, at(0, 2), Direction::LeftDown},
        {Direction::LeftDown, at(4, 2), Direction::RightDown},
        {Direction::Up, at(1, 9), Direction::Up}, // straight below: unchanged
        {Direction::Up, {std::nullopt, std::nullopt, IVec2{-1, 1}}, Direction::Left},
        {Direction::Left, {}, Direction::Left},
    };
    for (const Case& c : cases) {
        CastWorld w;
        // The range is wide enough for every target in the table, and the cost is 0, so no case
        // can fail in validation.
        w.add(ability("probe", {RangeDef::Fixed{30}}, 0));
        Entity caster = w.actor(1, 2);
        w.world().insert(caster, Facing{c.before});
        w.cast(caster, "probe", c.target);
        EXPECT_EQ(w.get<Facing>(caster)->direction, c.after) << engine::anim::to_string(c.before);
    }
    // The selected tile wins over the primary target.
    CastWorld w;
    w.add(ability("probe", {RangeDef::Fixed{30}}, 0));
    Entity caster = w.actor(5, 2), left = w.actor(2, 2);
    // The entity at [2, 2] would turn the caster left, the tile at [7, 2] turns it right.
    w.cast(caster, "probe", RequestedTargeting{left, IVec2{7, 2}, std::nullopt});
    EXPECT_EQ(w.get<Facing>(caster)->direction, Direction::Right);
    const AnimationOverride* o = w.get<AnimationOverride>(caster);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->name, "attack");
    EXPECT_EQ(o->data, abilities::systems::initiation::CAST_ANIMATION_DATA);
    // Pins the number itself. The line before only shows that the override uses the shared
    // constant, and would still pass if that constant changed.
    EXPECT_EQ(o->data, engine::anim::AnimationData{333333});
}

// Three outcomes share one log: a clip found, no clip wanted, and a clip wanted but missing. Only
// the last warns, and there the cast goes on without an animation. Both abilities cost 0 points,
// so the repeated casts are never refused for want of them.
TEST(CasterAnimation, FindsDirectionalClipsAndWarnsWhenThereIsNone) {
    using abilities::visuals::CasterAnimationSet;
    CastWorld w;
    AbilityDef cast = ability("cast", {RangeDef::Fixed{30}}, 0);
    cast.visuals.caster_animation = {CasterAnimationSet::Staged{std::nullopt, "cast", "release", "x", "y"}};
    w.add(cast);
    AbilityDef quiet = ability("quiet", {RangeDef::Fixed{30}}, 0);
    // Only the last two stages are set, and those do not start a cast, so there is no name to look
    // for and nothing to warn about.
    quiet.visuals.caster_animation = {
        CasterAnimationSet::Staged{std::nullopt, std::nullopt, std::nullopt, "x", "y"}};
    w.add(quiet);
    // The set has no clip called plain "cast". The lookup must accept the directional names, while
    // the override keeps the undirected one.
    auto diagonals = w.animation_set({"cast_left_down", "cast_left_up", "cast_right_down", "cast_right_up"});
    Entity caster = w.actor(1, 2);
    w.world().insert(caster, engine::anim::AnimationSetHandle{diagonals});
    engine::log::CaptureSink sink;
    w.cast(caster, "cast", at(2, 2));
    ASSERT_TRUE(w.get<AnimationOverride>(caster));
    EXPECT_EQ(w.get<AnimationOverride>(caster)->name, "cast");
    // Removed so that the next check is about the quiet cast and not a leftover of this one.
    w.world().remove<AnimationOverride>(caster);
    w.cast(caster, "quiet", at(2, 2));
    EXPECT_FALSE(w.get<AnimationOverride>(caster));
    EXPECT_TRUE(lines(sink, Level::Warn).empty());

    w.world().remove<engine::anim::AnimationSetHandle>(caster);
    w.cast(caster, "cast", at(2, 2));
    EXPECT_FALSE(w.get<AnimationOverride>(caster));
    EXPECT_EQ(
        lines(sink, Level::Warn),
        std::vector<std::string>{fmt::format(
            "Caster {} lacks animation 'cast' for ability cast — applying effects without an animation gate",
            caster)});
}

// The first three of the five stages are candidates, taken in order, and the first that is present
// wins. The last two never start a cast.
TEST(CasterAnimation, StartAnimationNameTakesTheFirstStartingStage) {
    using abilities::visuals::CasterAnimationSet;
    using abilities::visuals::start_animation_name;
    using S = CasterAnimationSet::Staged;
    EXPECT_EQ(start_animation_name({CasterAnimationSet::Single{"attack"}}), "attack");
    EXPECT_EQ(start_animation_name({S{"a", "b", "c", "d", "e"}}), "a");
    EXPECT_EQ(start_animation_name({S{std::nullopt, "b", "c", "d", "e"}}), "b");
    EXPECT_EQ(start_animation_name({S{std::nullopt, std::nullopt, "", "d", "e"}}), "");
    EXPECT_EQ(start_animation_name({S{}}), std::nullopt);
}

// ItemSource marks which item pays for the next cast. It is removed whatever happens: on
// acceptance with one unit taken, on refusal with none, and when the item or the store is missing.
// A mark left behind would charge a later cast that has nothing to do with the item.
TEST(ItemCasts, OneUnitPaysForAnAcceptedCastAndNoneForARefusedOne) {
    using items::item_store::ItemStack;
    using items::item_store::ItemStore;
    using items::use_item::ItemSource;
    CastWorld w;
    w.add(ability("drink", {RangeDef::SelfOnly{}}, 1));
    Entity caster = w.actor(1, 2);
    w.world().insert(caster, ItemStore{{{"potion", 2}, {"rope", 1}}, 0});
    engine::log::CaptureSink sink;

    w.world().insert(caster, ItemSource{"potion"});
    w.cast(caster, "drink", at(1, 2));
    EXPECT_EQ(w.get<ItemStore>(caster)->stacks, (std::vector<ItemStack>{{"potion", 1}, {"rope", 1}}));
    EXPECT_FALSE(w.get<ItemSource>(caster));
    EXPECT_TRUE(
        sink.contains(Level::Info, fmt::format("Consumed 1x 'potion' from {} on cast acceptance", caster)));
    w.app.update(); // consumed once only
    // A further frame takes nothing more, since the mark went with the first payment.
    EXPECT_EQ(w.get<ItemStore>(caster)->stacks.front().count, 1u);

    w.world().insert(caster, ItemSource{"potion"});
    w.cast(caster, "drink", at(3, 3)); // out of range
    EXPECT_EQ(w.refusal(caster), Reason::OutOfRange);
    EXPECT_FALSE(w.get<ItemSource>(caster));
    EXPECT_EQ(w.get<ItemStore>(caster)->stacks.front().count, 1u);

    // The refusal above logged a range warning, which would otherwise stand in the exact list
    // compared at the end.
    sink.clear();
    w.world().insert(caster, ItemSource{"scroll"});
    w.cast(caster, "drink", at(1, 2));
    EXPECT_TRUE(w.get<CastingAbility>(caster));
    EXPECT_FALSE(w.get<ItemSource>(caster));
    w.world().remove<ItemStore>(caster);
    // Earlier casts spent points, so the count is set back to 3 and the missing store is the only
    // thing tested here.
    w.world().insert(caster, ItemSource{"potion"}, ActionPointState{3});
    w.cast(caster, "drink", at(1, 2));
    EXPECT_FALSE(w.get<ItemSource>(caster));
    EXPECT_EQ(
        lines(sink, Level::Warn),
        (std::vector<std::string>{
            fmt::format("Stale ItemSource: item 'scroll' no longer in store for {}; cast proceeds without "
                        "consumption",
                        caster),
            fmt::format(
                "ItemSource present on {} but entity has no ItemStore; cast proceeds without consumption",
                caster)}));
}

// Takes from the front: of the 2 wanted, the first stack gives 1 and is dropped, and the last
// gives 1 of its 3. The result is the number really removed, which may be less than asked: 5 gems
// wanted, 1 held, 1 returned.
TEST(ItemCasts, RemoveItemFromStoreTakesAcrossStacksAndDropsEmptyOnes) {
    using items::item_store::ItemStack;
    using items::item_store::remove_item_from_store;
    std::vector<ItemStack> stacks{{"potion", 1}, {"rope", 0}, {"potion", 3}};
    EXPECT_EQ(remove_item_from_store(stacks, "potion", 2), 2u);
    EXPECT_EQ(stacks, (std::vector<ItemStack>{{"potion", 2}}));
    std::vector<ItemStack> other{{"rope", 0}, {"gem", 1}};
    EXPECT_EQ(remove_item_from_store(other, "potion", 1), 0u);
    // The sweep for empty stacks runs over the whole list even when nothing was taken, so the rope
    // at 0 goes here too.
    EXPECT_EQ(other, (std::vector<ItemStack>{{"gem", 1}}));
    EXPECT_EQ(remove_item_from_store(other, "gem", 5), 1u);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(remove_item_from_store(other, "gem", 1), 0u);
}

TEST(InitiationChain, NothingRunsInExploreModeAndCastsEndWithTheGame) {
    CastWorld w;
    w.add(ability("probe"));
    Entity caster = w.actor(1, 2);
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.cast(caster, "probe", at(2, 2));
    // The request is kept, not dropped, so the switch to combat below picks up this same one
    // without a new cast.
    EXPECT_TRUE(w.get<AbilityCastRequest>(caster));
    EXPECT_FALSE(w.get<ValidatedCastRequest>(caster));
    EXPECT_EQ(w.points(caster), 3u);

    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    w.app.update(); // accepted, created, paid and animated in one frame
    EXPECT_EQ(w.get<CastingAbility>(caster)->instance_id, "pending_0");
    EXPECT_EQ(w.points(caster), 2u);
    EXPECT_TRUE(w.get<AnimationOverride>(caster));

    using duskmere::system::state::GameState;
    w.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    w.app.update();
    EXPECT_TRUE(w.pending().empty());
    // Leaving the game clears the records but not the counter, so the next id follows "pending_0"
    // and does not repeat it.
    EXPECT_EQ(w.world().resource_mut<PendingAbilities>().next_instance_id(), "pending_1");
}

} // namespace cast_test
