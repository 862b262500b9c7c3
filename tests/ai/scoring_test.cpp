// The arithmetic of the AI's judgement: expected damage, dice averages and the worth of an action
// list against scored targets.
#include "fixture.hpp"

namespace {

using namespace ai_test;
using abilities::actions::DamageAction;
using abilities::actions::DamageType;
using combat_mode::ai::targeting::AiScoredTarget;
using combat_mode::ai::targeting::expected_damage;
using combat_mode::ai::targeting::score_ability_effects;
using combat_mode::ai::targeting::score_ability_on_targets;
using norrick_dice::Dice;

Dice fixed(std::int32_t v) {
    return Dice{Dice::Static{v}};
}
Dice dice(std::uint32_t n, std::int32_t sides) {
    return Dice{Dice::Random{sides, n}};
}

DamageAction hit(Dice amount, bool can_miss = false, bool can_crit = false, std::int32_t base_accuracy = 0) {
    DamageAction d;
    d.amount = amount;
    d.damage_type = DamageType::Fire;
    d.hit_rules = {can_miss, can_crit, base_accuracy};
    return d;
}

TEST(AiScoring, ExpectedDamageOfDiceHitChanceCritsAndResistance) {
    CombatStats plain;
    CombatStats resistant;
    resistant.resistances[DamageType::Fire] = 3;
    CombatStats sharp;
    sharp.accuracy = 60;
    sharp.attack_power = 2;
    sharp.crit_chance = 150; // clamped to 100
    sharp.crit_mult = 2.0f;
    CombatStats evasive;
    evasive.evasion = 500;

    struct Case {
        const char* what;
        CombatStats attacker, defender;
        DamageAction action;
        float expected;
    };
    for (const Case& c : {
             Case{"fixed", plain, plain, hit(fixed(7)), 7.0f},
             Case{"2d6", plain, plain, hit(dice(2, 6)), 7.0f},
             Case{"1d0: half a point a die", plain, plain, hit(dice(1, 0)), 0.5f},
             Case{"0d4 rolls one die", plain, plain, hit(dice(0, 4)), 2.5f},
             Case{"2d-4 floors at 0", plain, plain, hit(dice(2, -4)), 0.0f},
             Case{"bonus", plain, plain, hit(Dice{Dice::Bonus{6, 2, 5}}), 12.0f},
             Case{"resistance", plain, resistant, hit(fixed(7)), 4.0f},
             Case{"resistance above the damage", plain, resistant, hit(fixed(2)), 0.0f},
             Case{"attack power", sharp, plain, hit(fixed(4)), 6.0f},
             Case{"miss chance: 60 + 10 - 0", sharp, plain, hit(fixed(4), true, false, 10), 6.0f * 0.7f},
             Case{"miss chance clamped at 0", sharp, evasive, hit(fixed(4), true), 0.0f},
             Case{"miss chance clamped at 100", sharp, plain, hit(fixed(4), true, false, 90), 6.0f},
             Case{"crit: (2 - 1) x 100% + 1", sharp, plain, hit(fixed(4), false, true), 12.0f},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(expected_damage(c.attacker, c.defender, c.action), c.expected);
    }
    // Negative sides average (s - 1) / 2 per die; the damage then floors at 0 but the average shows
    // through attack power.
    CombatStats strong;
    strong.attack_power = 10;
    EXPECT_FLOAT_EQ(expected_damage(strong, plain, hit(dice(2, -4))), 5.0f);
}

AiScoredTarget target(std::int32_t x, std::int32_t health, std::int32_t max_health, bool is_friend,
                      float factor = 1.0f) {
    AiScoredTarget t;
    t.entity = engine::ecs::Entity::PLACEHOLDER;
    t.position = {x, 0};
    t.health = health;
    t.max_health = max_health;
    t.damage_factor = factor;
    t.is_friend = is_friend;
    return t;
}

TEST(AiScoring, EffectsAgainstFoesFriendsAndHealth) {
    const CombatStats caster;
    const std::vector<AbilityAction> ten = {damage(fixed(10))};
    // Damage is worth at most what the target has left.
    const AiScoredTarget weak_foe[] = {target(0, 4, 10, false)};
    EXPECT_FLOAT_EQ(score_ability_effects(caster, weak_foe, ten), 4.0f);
    // Foes count for, friends against, each through its damage factor.
    const AiScoredTarget mixed[] = {target(0, 20, 20, false, 0.5f), target(1, 20, 20, true)};
    EXPECT_FLOAT_EQ(score_ability_effects(caster, mixed, ten), 5.0f - 10.0f);
    // Healing counts only for friends and only what they miss; a full friend is worth nothing.
    const std::vector<AbilityAction> mend = {heal(fixed(6))};
    const AiScoredTarget full[] = {target(0, 10, 10, true), target(1, 1, 10, false)};
    EXPECT_FLOAT_EQ(score_ability_effects(caster, full, mend), 0.0f);
    const AiScoredTarget hurt[] = {target(0, 8, 10, true), target(1, 2, 10, true)};
    EXPECT_FLOAT_EQ(score_ability_effects(caster, hurt, mend), 2.0f + 6.0f);
    // Statuses and summons count once per action, with or without targets; empty lists nothing.
    EXPECT_FLOAT_EQ(score_ability_effects(caster, {}, {apply_status(), spawn_entity(), apply_status()}),
                    41.0f);
    EXPECT_FLOAT_EQ(score_ability_effects(caster, hurt, {}), 0.0f);
    // Only those standing on the tiles count.
    const IVec2 tiles[] = {{1, 0}};
    EXPECT_FLOAT_EQ(score_ability_on_targets(caster, mixed, ten, tiles), -10.0f);
}

} // namespace
