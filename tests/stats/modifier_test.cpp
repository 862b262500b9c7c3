// The modifier manager: effective combat values and final damage and healing amounts.
#include "fixture.hpp"

namespace stats_test {

using abilities::action_execution::modifier_manager::apply_stat_modifiers;
using abilities::action_execution::modifier_manager::ModifierManager;
using abilities::action_execution::modifier_manager::round_to_i32;
using abilities::action_execution::modifier_manager::truncate_to_i32;
using abilities::actions::DamageType;
using entity_stats::combat_stats::CombatStats;
using entity_stats::modifiers::ModifierOp;
using entity_stats::modifiers::ModTarget;
using entity_stats::modifiers::StatModifier;

StatModifier add(ModTarget t, float v) {
    return {t, ModifierOp::add(v)};
}
StatModifier mul(ModTarget t, float v) {
    return {t, ModifierOp::mul(v)};
}
const ModTarget ATTACK{ModTarget::AttackPower{}};

TEST(FloatToInt, RoundsHalvesAwayAndSaturates) {
    struct Case {
        float in;
        std::int32_t rounded, truncated;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while truncation gives 2 and
    // -2. The value 2147483648.0f is one above INT32_MAX, so it saturates. NaN gives 0. A plain
    // C++ cast of NaN or of an out-of-range float would be undefined behaviour, which is why these
    // cases are pinned down.
    const Case cases[] = {{2.5f, 3, 2},
                          {-2.5f, -3, -2},
                          {10.49f, 10, 10},
                          {3e9f, INT32_MAX, INT32_MAX},
                          {-3e9f, INT32_MIN, INT32_MIN},
                          {2147483648.0f, INT32_MAX, INT32_MAX},
                          {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                          {-std::numeric_limits<float>::infinity(), INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_i32(c.in), c.rounded) << c.in;
        EXPECT_EQ(truncate_to_i32(c.in), c.truncated) << c.in;
    }
}

TEST(ApplyStatModifiers, AddsBeforeMultipliesAndNoClamps) {
    CombatStats base;
    base.attack_power = 10;
    base.resistances[DamageType::Ice] = 5;
    struct Case {
        std::vector<StatModifier> mods;
        std::int32_t attack;
    };
    // Each case starts from attack 10. Adding 0.5 gives 10.5, which rounds to 11; adding -10.5
    // gives -0.5, which rounds to -1 and is not raised to 0. In the fourth case the multiplier is
    // listed first but still applies last: (10 + 1) × 2 is 22, where list order would give 21. An
    // Accuracy modifier leaves attack alone.
    const Case cases[] = {
        {{}, 10},
        {{add(ATTACK, 0.5f)}, 11},
        {{add(ATTACK, -10.5f)}, -1},
        {{mul(ATTACK, 2.0f), add(ATTACK, 1.0f)}, 22},
        {{mul(ATTACK, 1e10f)}, INT32_MAX},
        {{add({ModTarget::Accuracy{}}, 7.0f)}, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply_stat_modifiers(base, c.mods).attack_power, c.attack);

    // crit_mult starts at 1.5, and 1.5 - 2 stops at 0. A resistance missing from the base counts
    // as 0: Fire becomes (0 + 10) × 0.5 = 5, and Holy becomes -3 and stays negative. Ice has no
    // modifier and is carried over.
    CombatStats r = apply_stat_modifiers(base, {add({ModTarget::CritMult{}}, -2.0f),
                                                add(ModTarget::resistance(DamageType::Fire), 10.0f),
                                                mul(ModTarget::resistance(DamageType::Fire), 0.5f),
                                                add(ModTarget::resistance(DamageType::Holy), -3.0f)});
    EXPECT_EQ(r.crit_mult, 0.0f);
    EXPECT_EQ(r.resistances, (entity_stats::combat_stats::Resistances{
                                 {DamageType::Ice, 5}, {DamageType::Fire, 5}, {DamageType::Holy, -3}}));
    EXPECT_EQ(base.resistances.size(), 1u) << "the base is not changed";
}

struct ModifierProbe {
    bool healing = false;
    std::int32_t base = 0;
    std::optional<Entity> source;
    Entity target;
};
// Results are appended to a vector resource, so they stand in the order of the runs and the test
// compares them by position.
void probe(engine::ecs::In<ModifierProbe> in, ModifierManager modifiers,
           engine::ecs::ResMut<std::vector<std::int32_t>> out) {
    const ModifierProbe& p = in.value;
    out->push_back(modifiers.modified_amount(p.healing, p.base, p.source, p.target));
}
void effective(engine::ecs::In<Entity> in, ModifierManager modifiers,
               engine::ecs::ResMut<std::vector<CombatStats>> out) {
    out->push_back(modifiers.effective_combat_stats(in.value));
}

TEST(ModifierManager, AmountsUseSourceOutgoingAndTargetIncoming) {
    // This list replaces the default files, so the statuses of TEST_STATUSES are absent from this
    // world.
    StatusWorld w({shipped_statuses(), R"([
      {"id": "fury", "name": "Fury", "stacking": {"stack": {"max_stacks": 3}},
       "modifiers": [{"target": "outgoing_damage", "op": {"mul": 2}}, {"target": "attack_power", "op": {"add": 2}}]},
      {"id": "warded", "name": "Warded", "modifiers": [{"target": "incoming_damage", "op": {"add": -20}}]},
      {"id": "sharp", "name": "Sharp", "modifiers": [{"target": "incoming_damage", "op": {"add": 2}},
                                                     {"target": "outgoing_healing", "op": {"add": 3}},
                                                     {"target": "incoming_healing", "op": {"mul": 2}}]}])"});
    // probe takes this vector as ResMut, so it is inserted before the first probe runs.
    w.world().insert_resource(std::vector<std::int32_t>{});
    Entity berserker = w.actor(), warded = w.actor(), sharp = w.actor(), plain = w.actor();
    // Fury stacks, so applying it twice gives two stacks and its doubling counts once for each: 10
    // × 2 × 2 is 40.
    w.apply(berserker, "fury", 1);
    w.apply(berserker, "fury", 1);
    w.apply(warded, "warded", 1);
    w.apply(sharp, "sharp", 1);
    // Writing the component directly, past StatusManager, sets up both odd entries at once. Each
    // must contribute nothing, so an amount of 10 from plain to plain stays 10.
    w.world().insert(plain, StatusEffects{{{"fury", 1, 0}, {"nowhere", 1, 3}}}); // no stacks, no definition

    // In the self-heal the outgoing bonus comes before the incoming factor: (4 + 3) × 2 is 14, not
    // 4 × 2 + 3 = 11. The last row aims at an entity without components, so only the source
    // counts: 1000 × 4 is 4000.
    const ModifierProbe probes[] = {
        {false, 10, berserker, plain},     // doubled twice: 40
        {false, 10, warded, berserker},    // the target's outgoing and the source's incoming do not count
        {false, 10, std::nullopt, warded}, // 10 - 20 gives 0, not -10
        {false, 0, std::nullopt, sharp},   // a miss with an additive modifier still deals 2
        {true, 4, sharp, sharp},           // own outgoing +3 and incoming ×2: 14
        {false, 10, plain, plain},         {false, 1000, berserker, w.world().spawn_empty()},
    };
    for (const ModifierProbe& p : probes)
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &probe, p));
    EXPECT_EQ(w.world().resource<std::vector<std::int32_t>>(),
              (std::vector<std::int32_t>{40, 10, 0, 2, 14, 10, 4000}));

    w.world().insert_resource(std::vector<CombatStats>{});
    // Only berserker gets CombatStats; plain goes without, to reach the defaults. Attack becomes 5
    // + 2 × 2 = 9, and fury's outgoing_damage modifier does not touch the stats.
    w.world().insert(berserker, CombatStats{5, 1, 2, 3, 2.0f, {}});
    for (Entity e : {berserker, plain})
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w.world(), &effective, e));
    const auto& stats = w.world().resource<std::vector<CombatStats>>();
    EXPECT_EQ(stats.at(0), (CombatStats{9, 1, 2, 3, 2.0f, {}})) << "two stacks add 2 twice";
    EXPECT_EQ(stats.at(1), CombatStats{}) << "no CombatStats: the defaults, crit_mult 1.5";
    EXPECT_EQ(stats.at(1).crit_mult, 1.5f);
}

} // namespace stats_test
