// Ability actions: reading them from the definition files, their plain debug text and their
// run-time descriptions.
#include "engine/json/read.hpp"
#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/abilities/actions.hpp"

#include <gtest/gtest.h>

namespace r = engine::reflect;
using namespace duskmere::gameplay::abilities::actions;
using norrick_dice::Dice;

namespace actions_test {

// The text passes through two steps that can each fail: the parser rejects malformed JSON, and the
// deserializer rejects well-formed JSON that is not an action. Both report the same error type, so
// callers need not tell them apart. The parsed document is local and gone on return, so the action
// handed back must own its strings.
std::expected<AbilityAction, engine::json::Error> read_action(std::string_view text) {
    auto doc = engine::json::parse(text);
    if (!doc)
        return std::unexpected(doc.error());
    return deserialize_ability_action(doc->root());
}

// Folds success and failure into one string so that a table row can state either. Only the error's
// message is kept, so the expected texts in the table carry no position.
std::string outcome(std::string_view text) {
    auto a = read_action(text);
    return a ? "ok" : a.error().message;
}

// The common tail of the unknown-variant messages. The order of the names is part of the expected
// text, so adding, renaming or moving an action kind means editing this list too. It is a plain
// character pointer, which is why the rows that append it start from a std::string.
const char* const KINDS =
    "expected one of `move_caster`, `damage`, `heal`, `apply_status`, `remove_status`, `push`, "
    "`pull`, `teleport`, `spawn_entity`, `spawn_hazard`, `spawn_projectile`, `modify_terrain`, "
    "`play_vfx`, `play_sfx`, `wait`";

// The rows run from the outside in: first the shape of the value, then the key, then whether a
// payload is present, then the record itself. A map with two unknown keys is therefore refused for
// having two keys, and "walk" on its own for its name, although neither has a usable payload.
TEST(AbilityActionReading, ShapeKeyPresenceAndRecordAreCheckedInThatOrder) {
    // Both members own their text because several rows are put together at run time from the heal
    // record or the list of kinds.
    struct Case {
        std::string text;
        std::string outcome;
    };
    // A complete and valid record, so the row that pairs it with a second key can fail only
    // because of that key.
    const std::string heal = R"({"target": "caster", "amount": 4})";
    const Case cases[] = {
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"heal": )" + heal + R"(, "damage": 1})", "invalid value: map, expected map with a single key"},
        {R"({"walk": 1, "run": 2})", "invalid value: map, expected map with a single key"},
        {"5", "invalid type: integer `5`, expected string or map"},
        {"null", "invalid type: unit value, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"},
        {R"("walk")", std::string("unknown variant `walk`, ") + KINDS},
        {R"({"Damage": {}})", std::string("unknown variant `Damage`, ") + KINDS},
        {R"({" damage": {}})", std::string("unknown variant ` damage`, ") + KINDS},
        {R"("wait")", "invalid type: unit variant, expected newtype variant"},
        {R"("damage")", "invalid type: unit variant, expected newtype variant"},
        {R"({"damage": null})", "invalid type: unit value, expected struct DamageAction"},
        {R"({"wait": 1})", "invalid type: integer `1`, expected struct WaitAction"},
        {R"({"heal": ["caster"]})", "invalid length 1, expected struct HealAction with 2 elements"},
        {R"({"heal": ["caster", "1d6", 5]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"heal": {"target": "caster", "target": "caster", "amount": 1}})", "duplicate field `target`"},
        {R"({"heal": {"target": "Caster", "amount": 1}})",
         "unknown variant `Caster`, expected one of `caster`, `primary_target`, `selected_tile`, "
         "`affected_tiles`, "
         "`affected_entities`, `traversed_tiles`, `traversed_entities`, `spawned_entities`"},
        {R"({"heal": {"target": {"caster": 1}, "amount": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"push": {"target": "caster", "distance": 2.0}})",
         "invalid type: floating point `2.0`, expected u32"},
        {R"({"push": {"target": "caster", "distance": -1}})", "invalid value: integer `-1`, expected u32"},
        // The first fault in member order wins; absent fields are reported after the walk.
        {R"({"push": {"distance": -1, "target": 3}})", "invalid value: integer `-1`, expected u32"},
        {R"({"damage": {"amount": 1}})", "missing field `target`"},
        {R"({"spawn_projectile": {"projectile": "arrow", "from": "caster", "toward": "direction", "on_hit": []}})",
         "missing field `on_expire`"},
        {R"({"spawn_projectile": {"projectile": "a", "from": "caster", "toward": "direction", "on_hit": null, "on_expire": []}})",
         "invalid type: unit value, expected a sequence"},
        {R"({"spawn_projectile": {"projectile": "a", "from": "caster", "toward": "direction", "on_hit": {}, "on_expire": []}})",
         "invalid type: map, expected a sequence"},
        {R"({"spawn_entity": {"prefab": "w", "spawn_on": "selected_tile", "team_rule": "neutral", "placement_rule": "nearest_valid_tile"}})",
         "invalid type: unit variant, expected struct variant"},
        {R"({"spawn_entity": {"prefab": "w", "spawn_on": "selected_tile", "team_rule": "neutral", "placement_rule": {"nearest_valid_tile": {}}}})",
         "missing field `max_radius`"},
        {R"({"heal": {"target": "caster", "amount": "2d"}})", "ok_not"},
    };
    // A failed expectation does not stop the loop, and each one prints its input, so a single run
    // shows all the rows that differ.
    for (const Case& c : cases) {
        // The word "ok_not" is a marker of this table and not a message: the row has to fail, but
        // the wording is left open. It is used for the unfinished dice text "2d", while the other
        // rows pin the exact message.
        if (c.outcome == "ok_not")
            EXPECT_NE(outcome(c.text), "ok") << c.text;
        else
            EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
    }
}

// Expected values are compared as whole actions, so both the chosen alternative and its fields
// have to match.
TEST(AbilityActionReading, AcceptedFormsGiveTheirRecords) {
    // The "comment" key belongs to no field of the record. It is skipped together with its nested
    // value, so data files can carry notes.
    EXPECT_EQ(*read_action(R"({"heal": {"target": "primary_target", "amount": 4, "comment": {"x": [1]}}})"),
              AbilityAction(HealAction{ActionTarget::PrimaryTarget, Dice::Static{4}}));
    // A record may be written as a list, with values in member order. The dice text "1d6" becomes
    // value 6 and amount 1: the sides come first in the initializer and the number of dice second,
    // the reverse of the written order.
    EXPECT_EQ(*read_action(R"({"heal": ["caster", "1d6"]})"),
              AbilityAction(HealAction{ActionTarget::Caster, Dice::Random{6, 1}}));
    // A record with a single member still needs its list brackets in this form; the bare number 1
    // is refused in the table above.
    EXPECT_EQ(*read_action(R"({"wait": [0.5]})"), AbilityAction(WaitAction{0.5f}));
    // The integer 1 is accepted for a float member. The opposite does not hold: the table above
    // refuses 2.0 where a u32 is expected.
    EXPECT_EQ(*read_action(R"({"wait": {"duration_seconds": 1}})"), AbilityAction(WaitAction{1.0f}));
    // A plain name may also be written as a map from that name to null. Only null fits there, as
    // the row with {"caster": 1} in the table above shows.
    EXPECT_EQ(*read_action(R"({"heal": {"target": {"caster": null}, "amount": 1}})"),
              AbilityAction(HealAction{ActionTarget::Caster, Dice::Static{1}}));
    // The two notations mix freely: the outer record is a map while the hit rules inside it are a
    // list. The accuracy of -5 is read as it stands, so the reader sets no lower limit of zero on
    // it.
    EXPECT_EQ(
        *read_action(R"({"damage": {"target": "affected_entities", "amount": "2d6+2", "damage_type": "fire",
                                          "hit_rules": [false, true, -5]}})"),
        AbilityAction(DamageAction{ActionTarget::AffectedEntities, Dice::Bonus{6, 2, 2}, DamageType::Fire,
                                   HitRules{false, true, -5}}));

    // The text stops before the closing brace of the record. The helper below appends the duration
    // part, if there is one, and then closes the record and the action.
    const std::string spawn =
        R"({"prefab": "test_beholder", "spawn_on": "selected_tile", "team_rule": "inherit_caster",
                                  "placement_rule": {"nearest_valid_tile": {"max_radius": 3}})";
    auto with = [&](std::string duration) {
        return *read_action(R"({"spawn_entity": )" + spawn + duration + "}}");
    };
    // Absent and null both give no duration, while 0 is kept as a value of its own. Code that uses
    // the field has to test for presence and not for a non-zero number.
    EXPECT_EQ(with("").get_if<SpawnEntityAction>()->duration, std::nullopt);
    EXPECT_EQ(with(R"(, "duration": null)").get_if<SpawnEntityAction>()->duration, std::nullopt);
    EXPECT_EQ(with(R"(, "duration": 0)").get_if<SpawnEntityAction>()->duration, 0u);
    auto placed = with(R"(, "duration": 1)");
    EXPECT_EQ(placed.get_if<SpawnEntityAction>()->placement_rule,
              SpawnPlacementRule{SpawnPlacementRule::NearestValidTile{3}});
    // Two list forms nest here, the action's record and the max_radius record inside the placement
    // rule. The trailing null stands for the duration, which has a place of its own in a list.
    EXPECT_TRUE(read_action(
        R"({"spawn_entity": ["w", "selected_tile", "opposing", {"nearest_valid_tile": [2]}, null]})"));
    // This list stops after four values, without the trailing null that the accepted list above
    // carries, and it is refused. Leaving the duration out works in the map form only.
    EXPECT_FALSE(read_action(R"({"spawn_entity": ["w", "selected_tile", "opposing", "exact_tile_only"]})"));
}

// Three projectiles deep, with a fault at the bottom failing the whole action.
TEST(AbilityActionReading, ProjectilesNestToAnyDepth) {
    // The argument is spliced in as the single element of on_hit, so the result of one call can be
    // the argument of the next.
    auto projectile = [](std::string on_hit) {
        return R"({"spawn_projectile": {"projectile": "arrow", "from": "caster", "toward": "target_entity", "on_hit": [)" +
               on_hit + R"(], "on_expire": []}})";
    };
    std::string damage =
        R"({"damage": {"target": "primary_target", "amount": "1d6", "damage_type": "piercing",
                                        "hit_rules": {"can_miss": true, "can_crit": true, "base_accuracy": 90}}})";
    // The innermost call wraps the damage action, so on_hit has to be followed three times before
    // the damage is reached.
    auto nested = read_action(projectile(projectile(projectile(damage))));
    ASSERT_TRUE(nested) << nested.error().message;
    const auto* outer = nested->get_if<SpawnProjectileAction>();
    const auto* middle = outer->on_hit.at(0).get_if<SpawnProjectileAction>();
    const auto* inner = middle->on_hit.at(0).get_if<SpawnProjectileAction>();
    // Checked before it is used below, since get_if gives null when the action holds another
    // alternative.
    ASSERT_NE(inner, nullptr);
    // Index 1 is the damage alternative. The number depends on the order of the alternatives in
    // AbilityAction, which the data checks on shipped abilities rely on as well.
    EXPECT_EQ(inner->on_hit.at(0).index(), 1u);

    // Copies are deep and independent.
    AbilityAction copy = *nested;
    // Emptying the list of the copy would show in the original if both shared one list, so the
    // size checked next proves they are separate.
    std::get<SpawnProjectileAction>(copy.value).on_hit.clear();
    EXPECT_EQ(nested->get_if<SpawnProjectileAction>()->on_hit.size(), 1u);

    // Only the target name is wrong here, and the rest of the record is complete. The failure
    // therefore has to travel up through three lists from that one name.
    std::string bad =
        R"({"damage": {"target": "nobody", "amount": 1, "damage_type": "fire", "hit_rules": [true, true, 1]}})";
    EXPECT_FALSE(read_action(projectile(projectile(projectile(bad)))));
}

TEST(AbilityActionReading, NestingDeeperThanTheParserLimitIsRefusedWhileParsing) {
    // Each projectile adds three levels (action, record, list); the outer array is the first.
    auto wrap = [](int projectiles) {
        std::string text = "[";
        // on_hit is written last in each record, so the next projectile lands inside a list that
        // is still open. The second loop can then close list, record and action with the same
        // three characters each time.
        for (int i = 0; i < projectiles; ++i)
            text +=
                R"({"spawn_projectile": {"projectile": "p", "from": "caster", "toward": "direction", "on_expire": [], "on_hit": [)";
        for (int i = 0; i < projectiles; ++i)
            text += "]}}";
        return text + "]";
    };
    // 1 + 3 * 42 = 127 levels read; one more projectile goes past the limit.
    auto ok = engine::json::parse(wrap(42));
    ASSERT_TRUE(ok);
    // A document that parses at the deepest allowed level must also be readable as actions, so the
    // reader has to cope with all the depth that the parser lets through.
    EXPECT_TRUE(engine::json::read<std::vector<AbilityAction>>(ok->root()));
    auto deep = engine::json::parse(wrap(43));
    // The refusal comes from the parser, before any action is read. Too deep a file thus stops
    // there and does not reach the recursive reader.
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message.find("recursion limit exceeded"), std::string::npos);
}

// An action held in AbilityAction prints the name of its alternative around the record, while a
// bare record prints only itself. Whole floats keep a decimal part, so 1.0f reads "1.0" and not
// "1".
TEST(AbilityActionText, PlainDebugTextUsesBareNames) {
    AbilityAction heal = HealAction{ActionTarget::PrimaryTarget, Dice::Static{4}};
    EXPECT_EQ(r::debug_text(heal), "Heal(HealAction { target: PrimaryTarget, amount: Static(4) })");
    EXPECT_EQ(r::debug_text(WaitAction{1.0f}), "WaitAction { duration_seconds: 1.0 }");
    EXPECT_EQ(r::debug_text(ApplyStatusAction{ActionTarget::Caster, "say \"hi\"\\", 2}),
              R"(ApplyStatusAction { target: Caster, status: "say \"hi\"\\", duration: 2 })");
    SpawnEntityAction spawn{"wolf", SpawnLocation::SelectedTile, SpawnTeamRule::InheritCaster,
                            SpawnPlacementRule{SpawnPlacementRule::NearestValidTile{3}}, std::nullopt};
    EXPECT_EQ(r::debug_text(spawn),
              "SpawnEntityAction { prefab: \"wolf\", spawn_on: SelectedTile, team_rule: "
              "InheritCaster, placement_rule: NearestValidTile { max_radius: 3 }, duration: None }");
    // Optional members print as None or Some(...), so a duration of 0 would still look different
    // from no duration at all.
    spawn.duration = 2;
    EXPECT_NE(r::debug_text(spawn).find("duration: Some(2)"), std::string::npos);

    // Lists print between square brackets, and an empty one as []. The nested action repeats the
    // full text of an action, wrapper name included.
    SpawnProjectileAction arrow{"arrow",
                                ProjectileOrigin::Caster,
                                ProjectileTargeting::TargetEntity,
                                {DamageAction{ActionTarget::PrimaryTarget, Dice::Random{6, 1},
                                              DamageType::Piercing, HitRules{true, false, 90}}},
                                {}};
    EXPECT_EQ(
        r::debug_text(AbilityAction(arrow)),
        "SpawnProjectile(SpawnProjectileAction { projectile: \"arrow\", from: Caster, toward: TargetEntity, "
        "on_hit: [Damage(DamageAction { target: PrimaryTarget, amount: Random { value: 6, amount: 1 }, "
        "damage_type: Piercing, hit_rules: HitRules { can_miss: true, can_crit: false, base_accuracy: 90 } "
        "})], "
        "on_expire: [] })");
    // Very small floats switch to exponent form and are not written out as a long decimal.
    EXPECT_EQ(r::debug_text(WaitAction{1e-5f}), "WaitAction { duration_seconds: 1e-5 }");
    // The second argument asks for the indented form: four spaces for each level and a comma after
    // the last member too.
    EXPECT_EQ(r::debug_text(AbilityAction(WaitAction{0.5f}), true),
              "Wait(\n    WaitAction {\n        duration_seconds: 0.5,\n    },\n)");
}

} // namespace actions_test
