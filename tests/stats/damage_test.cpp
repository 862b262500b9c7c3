// Damage and healing of one target: the attack roll's draws, hit, critical hit and resistance, and
// the health writes with their outcomes.
#include "engine/anim/anim.hpp"
#include "fixture.hpp"

namespace stats_test {

using abilities::action_execution::damage_heal::DamageHealHandler;
using abilities::action_execution::damage_heal::DamageOutcome;
using abilities::action_execution::damage_heal::DamageRoll;
using abilities::action_execution::damage_heal::HealOutcome;
using abilities::action_execution::damage_heal::resolve_damage_roll;
using abilities::actions::DamageAction;
using abilities::actions::DamageType;
using abilities::actions::HealAction;
using abilities::actions::HitRules;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::ManaStat;
using entity_stats::combat_stats::UnreadChanges;
using norrick_dice::Dice;
using norrick_dice::RandomSource;

// Sources built from the same seed give the same draws, so a test can work out on one source what
// the code under test will draw from another.
constexpr std::uint64_t SEED = 0x5eed;

// The damage is of type Fire, so only resistances entered under Fire affect it.
DamageAction action(Dice amount, bool can_miss, bool can_crit, std::int32_t base_accuracy = 0) {
    DamageAction a;
    a.amount = amount;
    a.damage_type = DamageType::Fire;
    a.hit_rules = HitRules{can_miss, can_crit, base_accuracy};
    return a;
}
// Both ends are included, giving 0 to 99. A draw succeeds when it is below the threshold: 100
// covers every draw and 0 covers none.
std::int32_t percentile(RandomSource& s) {
    return norrick_dice::dice_roll_range(s, 0, 99);
}

// Draws in advance from a twin source in the expected order and sets the thresholds around those
// values. A changed order of draws would shift every later roll in the game.
TEST(DamageRoll, DrawsHitThenCriticalThenDice) {
    RandomSource predict(SEED);
    const std::int32_t hit = percentile(predict);
    const std::int32_t crit = percentile(predict);
    const std::int32_t die = norrick_dice::dice_roll_range(predict, 1, 6);

    CombatStats attacker;
    attacker.accuracy = hit + 1; // threshold just above the draw: a hit
    attacker.attack_power = 2;
    attacker.crit_chance = crit + 1;
    attacker.crit_mult = 1.5f;
    RandomSource source(SEED);
    DamageRoll r =
        resolve_damage_roll(action(Dice::Random{6, 1}, true, true), attacker, CombatStats{}, source);
    EXPECT_TRUE(r.hit);
    EXPECT_TRUE(r.critical);
    // Attack power is added before the multiplier and the product is cut to an integer: a die of 5
    // gives (5 + 2) * 1.5 = 10.5, so 10.
    EXPECT_EQ(r.amount, static_cast<std::int32_t>((die + 2) * 1.5f));

    attacker.accuracy = hit; // the draw is not below the threshold: a miss, nothing more drawn
    RandomSource missing(SEED);
    EXPECT_EQ(resolve_damage_roll(action(Dice::Random{6, 1}, true, true), attacker, CombatStats{}, missing),
              (DamageRoll{0, false, false}));
    RandomSource after_one(SEED);
    percentile(after_one);
    // The source of the miss has moved on by one draw, so its next value equals the second of a
    // fresh source.
    EXPECT_EQ(percentile(missing), percentile(after_one));
}

// The number of draws follows from the rules that are switched on and never from the odds, which
// keeps later rolls in step.
TEST(DamageRoll, EachRuleThatIsSetTakesItsDrawWhateverTheOdds) {
    CombatStats defender;
    // Takes 3 off the 10, which gives the 7 in every case.
    defender.resistances[DamageType::Fire] = 3;
    struct Case {
        DamageAction act;
        int draws; // percentile draws taken before the next one
        DamageRoll expected;
    };
    const Case cases[] = {
        {action(Dice::Static{10}, false, false), 0, {7, true, false}},
        // A sure hit still draws for the hit; no critical chance still draws for the critical.
        {action(Dice::Static{10}, true, true, 1000), 2, {7, true, false}},
        {action(Dice::Static{10}, false, true), 1, {7, true, false}},
    };
    for (const Case& c : cases) {
        RandomSource source(SEED), fresh(SEED);
        EXPECT_EQ(resolve_damage_roll(c.act, CombatStats{}, defender, source), c.expected);
        for (int i = 0; i < c.draws; ++i)
            percentile(fresh);
        // The next values agree when the roll has used up as many draws as were taken from the
        // fresh source by hand.
        EXPECT_EQ(percentile(source), percentile(fresh)) << c.draws;
    }
}

// Cases whose outcome must not depend on the draw, since their thresholds lie outside 0 to 99.
TEST(DamageRoll, ThresholdsCriticalsAndResistances) {
    struct Case {
        const char* what;
        DamageAction act;
        CombatStats attacker;
        CombatStats defender;
        DamageRoll expected;
    };
    CombatStats sure_crit;
    // A threshold of 100 lies above every draw. The multiplier keeps its default, so (5 + 2) * 1.5
    // is cut to 10.
    sure_crit.crit_chance = 100;
    sure_crit.attack_power = 2;
    CombatStats resistant;
    // Far more than the 5 damage: the amount stops at 0, but the attack still counts as a hit.
    resistant.resistances[DamageType::Fire] = 50;
    CombatStats weak;
    // Subtracting -4 adds to the damage: 5 + 4 = 9.
    weak.resistances[DamageType::Fire] = -4;
    CombatStats huge;
    huge.crit_chance = 100;
    // The product of 5e9 does not fit 32 bits and is held at INT32_MAX.
    huge.crit_mult = 1e9f;
    CombatStats clumsy;
    clumsy.accuracy = -10;
    const Case cases[] = {
        {"1.5 × 7 truncates to 10", action(Dice::Static{5}, false, true), sure_crit, {}, {10, true, true}},
        {"no crit chance, no crit",
         action(Dice::Static{5}, false, true),
         CombatStats{},
         {},
         {5, true, false}},
        {"resistance above the damage",
         action(Dice::Static{5}, false, false),
         {},
         resistant,
         {0, true, false}},
        {"negative resistance adds", action(Dice::Static{5}, false, false), {}, weak, {9, true, false}},
        {"the critical product saturates",
         action(Dice::Static{5}, false, true),
         huge,
         {},
         {INT32_MAX, true, true}},
        {"threshold 0 or less always misses",
         action(Dice::Static{5}, true, false),
         clumsy,
         {},
         {0, false, false}},
        {"threshold 100 or more always hits",
         action(Dice::Static{5}, true, false, 100),
         {},
         {},
         {5, true, false}},
    };
    for (const Case& c : cases) {
        // Twenty seeds give different draws, so a result that held only by luck would show.
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            RandomSource source(seed);
            EXPECT_EQ(resolve_damage_roll(c.act, c.attacker, c.defender, source), c.expected) << c.what;
        }
    }
}

// Bundles the arguments of one attack, since a system takes a single input value.
struct DamageProbe {
    Entity target;
    DamageAction act;
    CombatStats attacker;
};
// DamageHealHandler is supplied to a system by the world, so the call is wrapped in one. Each run
// appends its result to the resource, and a test finds it by the order of its runs.
void damage(engine::ecs::In<DamageProbe> in, DamageHealHandler handler,
            engine::ecs::ResMut<std::vector<std::expected<DamageOutcome, std::string>>> out) {
    RandomSource source(SEED);
    out->push_back(
        handler.apply_damage(in.value.target, std::nullopt, in.value.attacker, in.value.act, source));
}
// The same arrangement for healing, with the target and the dice as a pair.
void heal(engine::ecs::In<std::pair<Entity, Dice>> in, DamageHealHandler handler,
          engine::ecs::ResMut<std::vector<std::expected<HealOutcome, std::string>>> out) {
    RandomSource source(SEED);
    HealAction h;
    h.amount = in.value.second;
    out->push_back(handler.heal_target(in.value.first, std::nullopt, h, source));
}

// Each probe covers one outcome, and its place in the loop is its index in the results.
TEST(ApplyDamage, WritesHealthAndReportsTheOutcome) {
    StatusWorld w(
        {R"({"id": "sharp", "name": "Sharp", "modifiers": [{"target": "incoming_damage", "op": {"add": 2}}]})"});
    using Outcomes = std::vector<std::expected<DamageOutcome, std::string>>;
    w.world().insert_resource(Outcomes{});
    // A stat holds its current value, the previous one and the maximum, in that order.
    Entity frail = w.world().spawn(HealthStat{{3, 3, 10}});
    // Already at 0 with 4 as the previous value, which shows that a hit on it still moves the
    // previous value on.
    Entity dead = w.world().spawn(HealthStat{{0, 4, 10}});
    Entity sharp = w.actor(20);
    Entity plain = w.actor(20);
    // Has no components at all, so the damage has no health to write to.
    Entity ghost = w.world().spawn_empty();
    w.apply(sharp, "sharp", 3);
    CombatStats clumsy;
    // Puts the hit threshold below every draw, so both probes that use these stats miss.
    clumsy.accuracy = -100;
    for (DamageProbe p : {DamageProbe{frail, action(Dice::Static{5}, false, false), {}},
                          DamageProbe{dead, action(Dice::Static{5}, false, false), {}},
                          DamageProbe{plain, action(Dice::Static{5}, true, false), clumsy},
                          DamageProbe{sharp, action(Dice::Static{5}, true, false), clumsy},
                          DamageProbe{ghost, action(Dice::Static{5}, false, false), {}}})
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &damage, p));
    const auto& out = w.world().resource<Outcomes>();
    // Stops here when a result is an error, as the checks below read the values directly.
    ASSERT_TRUE(out.at(0) && out.at(1) && out.at(2) && out.at(3));
    // The full 5 is reported although the target had only 3 left to lose.
    EXPECT_EQ(out[0]->amount, 5);
    EXPECT_TRUE(out[0]->killed && out[0]->hit);
    EXPECT_EQ(out[0]->damage_type, DamageType::Fire);
    EXPECT_EQ(w.world().get<HealthStat>(frail)->value, (StatValue{0, 3, 10}));
    EXPECT_TRUE(out[1]->killed) << "already at 0";
    EXPECT_EQ(w.world().get<HealthStat>(dead)->value, (StatValue{0, 0, 10}));
    EXPECT_EQ(out[2]->amount, 0);
    EXPECT_FALSE(out[2]->hit || out[2]->critical);
    EXPECT_EQ(out[3]->amount, 2) << "a miss still carries additive damage modifiers";
    EXPECT_FALSE(out[3]->hit);
    // The miss rolls 0, the status adds 2, and 20 - 2 = 18.
    EXPECT_EQ(w.health(sharp), 18);
    // A hit plays the "dmg" animation over the target's own; a miss plays nothing.
    ASSERT_NE(w.world().get<engine::anim::AnimationOverride>(frail), nullptr);
    EXPECT_EQ(w.world().get<engine::anim::AnimationOverride>(frail)->name, "dmg");
    EXPECT_EQ(w.world().get<engine::anim::AnimationOverride>(plain), nullptr);
    EXPECT_EQ(w.world().get<engine::anim::AnimationOverride>(sharp), nullptr);
    // A missing stat comes back as an error value; the system run itself succeeds.
    ASSERT_FALSE(out.at(4).has_value());
    EXPECT_EQ(out[4].error(), "Target " + ghost.to_string() + " has no HealthStat");
}

// Healing fills up to the maximum, and whatever goes beyond it is reported as overflow.
TEST(HealTarget, CapsAtTheMaximumAndReportsTheOverflow) {
    StatusWorld w(std::vector<std::string>{});
    using Outcomes = std::vector<std::expected<HealOutcome, std::string>>;
    w.world().insert_resource(Outcomes{});
    struct Case {
        StatValue before;
        std::int32_t amount;
        StatValue after;
        std::int32_t overflow;
    };
    // In the first row 8 + 5 = 13 is cut to 10 and leaves 3 over. In the fourth the sum passes
    // INT32_MAX, so it has to be formed in a wider type before it is capped.
    const Case cases[] = {
        {{8, 8, 10}, 5, {10, 8, 10}, 3},
        {{12, 5, 10}, 1, {10, 12, 10}, 3},   // above the maximum: brought down
        {{40, 40, 50}, -7, {40, 40, 50}, 0}, // a negative roll heals nothing
        {{INT32_MAX - 1, 0, INT32_MAX}, INT32_MAX, {INT32_MAX, INT32_MAX - 1, INT32_MAX}, INT32_MAX - 1},
        {{0, 0, -100}, INT32_MAX, {-100, 0, -100}, INT32_MAX}, // absurd data: the overflow saturates
    };
    std::vector<Entity> targets;
    for (const Case& c : cases) {
        targets.push_back(w.world().spawn(HealthStat{c.before}));
        ASSERT_TRUE(engine::ecs::run_system_cached_with(
            w.world(), &heal, std::pair<Entity, Dice>{targets.back(), Dice::Static{c.amount}}));
    }
    const auto& out = w.world().resource<Outcomes>();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(out.at(i).has_value());
        // The previous value becomes the one before the healing, except for the negative roll,
        // where 40 stays either way.
        EXPECT_EQ(w.world().get<HealthStat>(targets[i])->value, cases[i].after) << i;
        EXPECT_EQ(out[i]->overflow, cases[i].overflow) << i;
    }
}

// Exercises lose and gain directly, with deltas up to the ends of the integer range.
TEST(StatValueChanges, LossesFloorGainsCapAndPreviousKeepsTheOldValue) {
    struct Case {
        StatValue before;
        std::int32_t delta; // below 0: a loss
        StatValue after;
    };
    const Case cases[] = {
        {{20, 20, 50}, -30, {0, 20, 50}},
        {{40, 35, 50}, 30, {50, 40, 50}},
        {{150, 150, 150}, -150, {0, 150, 150}},
        {{5, 5, 10}, INT32_MIN, {0, 5, 10}},
        {{5, 5, INT32_MAX}, INT32_MAX, {INT32_MAX, 5, INT32_MAX}},
    };
    for (const Case& c : cases) {
        StatValue v = c.before;
        // The sign picks the call. INT32_MIN has no positive counterpart in 32 bits, so INT32_MAX
        // stands in for its loss.
        if (c.delta < 0)
            v.lose(c.delta == INT32_MIN ? INT32_MAX : -c.delta);
        else
            v.gain(c.delta);
        EXPECT_EQ(v, c.after);
    }
    // All three numbers start equal, so a fresh stat shows no change.
    EXPECT_EQ(StatValue::full(7), (StatValue{7, 7, 7}));
}

// A fighter's writes are each counted for the feedback until it reads them, a fall among them;
// sums that could outgrow any integer stop at the largest.
TEST(StatValueChanges, EveryChangeOfAFightersStatIsCountedUntilRead) {
    HealthStat health{StatValue::full(10)};
    health.lose(3);
    health.lose(4);
    health.gain(2);
    // 10 - 3 - 4 + 2 = 5, and the previous value is the 3 from before the last gain.
    EXPECT_EQ(health.value, (StatValue{5, 3, 10}));
    // Losses and gains are summed apart: 3 + 4 = 7 lost and 2 gained, not a net loss of 5.
    EXPECT_EQ(health.unread, (UnreadChanges{7, 2, false}));
    // Only 5 are left, so 5 and not 20 join the losses: 7 + 5 = 12. Reaching 0 also sets the flag.
    health.lose(20);
    health.gain(4);
    // Adds nothing to the counts but is still a write: the previous value moves from 0 to 4.
    health.lose(0);
    EXPECT_EQ(health.value, (StatValue{4, 4, 10}));
    // The flag stays set although the gain of 4 lifted the value above 0 again.
    EXPECT_EQ(health.unread, (UnreadChanges{12, 6, true}));

    // Starts one short of the largest 64-bit sum, so the next loss would overflow the count if it
    // did not stop there.
    ManaStat mana{StatValue::full(INT32_MAX), UnreadChanges{INT64_MAX - 1, 0, false}};
    mana.lose(INT32_MAX);
    // A direct set is counted as well: going from 0 to INT32_MAX is recorded as a gain of that
    // size.
    mana.set(INT32_MAX);
    EXPECT_EQ(mana.unread, (UnreadChanges{INT64_MAX, INT32_MAX, true}));
}

} // namespace stats_test
