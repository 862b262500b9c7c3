// Reading declared records and enumerations from JSON: every refusal with its text and position.

#include <gtest/gtest.h>

#include "tests/reflect/helpers.hpp"

using namespace fixture;
namespace json = engine::json;

namespace {

// Gives the full text of the refusal, or "ok" when the read succeeds, so a test can also use it to
// state that an input is accepted.
template <class T> std::string read_error(std::string_view text) {
    auto r = json::read_text<T>(text);
    if (r)
        return "ok";
    return r.error().to_string();
}

// A failed read is recorded without ending the test, and the caller gets a value-initialized T to
// go on with. T must therefore be default constructible.
template <class T> T read_ok(std::string_view text) {
    auto r = json::read_text<T>(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
    return r ? std::move(*r) : T{};
}

} // namespace

TEST(JsonRecords, TheRefusalsOfActionsAndRecords) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The keys are the variant names in snake case, listed in the order in which AbilityAction
    // declares them. Adding or reordering a variant there changes this text.
    const std::string all_keys = "`damage`, `heal`, `push`, `pull`, `apply_status`, `spawn_entity`, "
                                 "`spawn_projectile`, `play_sfx`, `wait`";
    // The column points at the part that is at fault. In {"heal": {"target": "caster"}} the
    // missing amount is reported at column 10, the brace that opens the record, because there is
    // no value to point at. A repeated field is reported at its second key, an unknown variant at
    // its name, and a wrong type at the value itself. Two equal keys in an action's map count as a
    // map with more than one key, not as a duplicate field.
    const Case cases[] = {
        // Shape, key, presence of a value, record: in this order.
        {"{}", "invalid value: map, expected map with a single key at line 1 column 1"},
        {"{\"heal\": {}, \"damage\": {}}",
         "invalid value: map, expected map with a single key at line 1 column 1"},
        {"{\"heal\": {}, \"heal\": {}}",
         "invalid value: map, expected map with a single key at line 1 column 1"},
        {"5", "invalid type: integer `5`, expected string or map at line 1 column 1"},
        {"[1]", "invalid type: sequence, expected string or map at line 1 column 1"},
        {"null", "invalid type: unit value, expected string or map at line 1 column 1"},
        {"\"walk\"", "unknown variant `walk`, expected one of " + all_keys + " at line 1 column 1"},
        {"{\"Damage\": {}}", "unknown variant `Damage`, expected one of " + all_keys + " at line 1 column 2"},
        {"{\" damage\": {}}",
         "unknown variant ` damage`, expected one of " + all_keys + " at line 1 column 2"},
        {"\"wait\"", "invalid type: unit variant, expected newtype variant at line 1 column 1"},
        {"\"damage\"", "invalid type: unit variant, expected newtype variant at line 1 column 1"},
        {"{\"damage\": null}", "invalid type: unit value, expected struct DamageAction at line 1 column 12"},
        {"{\"wait\": \"1\"}", "invalid type: string \"1\", expected struct WaitAction at line 1 column 10"},
        // Records from objects.
        {"{\"heal\": {\"target\": \"caster\"}}", "missing field `amount` at line 1 column 10"},
        {"{\"heal\": {\"target\": \"caster\", \"amount\": 1, \"target\": \"caster\"}}",
         "duplicate field `target` at line 1 column 44"},
        {"{\"push\": {\"target\": \"caster\", \"distance\": 2.0}}",
         "invalid type: floating point `2.0`, expected u32 at line 1 column 43"},
        {"{\"push\": {\"target\": \"caster\", \"distance\": -1}}",
         "invalid value: integer `-1`, expected u32 at line 1 column 43"},
        {"{\"push\": {\"target\": \"Caster\", \"distance\": 1}}",
         "unknown variant `Caster`, expected one of `caster`, `primary_target`, `selected_tile`, "
         "`affected_tiles`, "
         "`affected_entities`, `traversed_tiles`, `traversed_entities`, `spawned_entities` at line 1 column "
         "21"},
        {"{\"push\": {\"target\": {\"caster\": 1}, \"distance\": 1}}",
         "invalid type: integer `1`, expected unit at line 1 column 32"},
        {"{\"push\": {\"target\": {}, \"distance\": 1}}",
         "invalid value: map, expected map with a single key at line 1 column 21"},
        {"{\"push\": {\"target\": 3, \"distance\": 1}}",
         "invalid type: integer `3`, expected string or map at line 1 column 21"},
        // Two faults: the one met first in member order wins; missing fields come after the walk.
        {"{\"push\": {\"distance\": -1, \"target\": \"nowhere\"}}",
         "invalid value: integer `-1`, expected u32 at line 1 column 23"},
        {"{\"push\": {\"distance\": 1, \"distance\": 1}}", "duplicate field `distance` at line 1 column 26"},
        // Records from arrays.
        {"{\"heal\": [\"caster\"]}",
         "invalid length 1, expected struct HealAction with 2 elements at line 1 column 10"},
        {"{\"heal\": [\"caster\", \"1d6\", 5]}",
         "invalid length 3, expected 2 elements in sequence at line 1 column 10"},
        {"{\"wait\": [1, 2]}", "invalid length 2, expected 1 element in sequence at line 1 column 10"},
        {"{\"wait\": []}", "invalid length 0, expected struct WaitAction with 1 element at line 1 column 10"},
        // Enumerations with data.
        {"{\"spawn_entity\": {\"prefab\": \"w\", \"spawn_on\": \"selected_tile\", \"placement_rule\": "
         "\"nearest_valid_tile\"}}",
         "invalid type: unit variant, expected struct variant at line 1 column 81"},
        {"{\"spawn_entity\": {\"prefab\": \"w\", \"spawn_on\": \"selected_tile\", \"placement_rule\": "
         "{\"nearest_valid_tile\": {}}}}",
         "missing field `max_radius` at line 1 column 104"},
        {"{\"spawn_entity\": {\"prefab\": \"w\", \"spawn_on\": \"selected_tile\", \"placement_rule\": "
         "{\"nearest_valid_tile\": null}}}",
         "invalid type: unit value, expected struct variant at line 1 column 104"},
        {"{\"spawn_entity\": {\"prefab\": \"w\", \"spawn_on\": \"selected_tile\", \"placement_rule\": "
         "{\"nearest_valid_tile\": []}}}",
         "invalid length 0, expected struct variant SpawnPlacementRule::NearestValidTile with 1 element at "
         "line 1 "
         "column 104"},
        // Lists of actions.
        {"{\"spawn_projectile\": {\"projectile\": \"a\", \"on_hit\": null, \"on_expire\": []}}",
         "invalid type: unit value, expected a sequence at line 1 column 52"},
        {"{\"spawn_projectile\": {\"projectile\": \"a\", \"on_hit\": {}, \"on_expire\": []}}",
         "invalid type: map, expected a sequence at line 1 column 52"},
        {"{\"spawn_projectile\": {\"projectile\": \"a\", \"on_hit\": []}}",
         "missing field `on_expire` at line 1 column 22"},
        {"{\"spawn_projectile\": {\"projectile\": \"a\", \"on_hit\": [], \"on_expire\": "
         "[{\"spawn_projectile\": "
         "{\"projectile\": \"b\", \"on_hit\": [\"wait\"], \"on_expire\": []}}]}}",
         "invalid type: unit variant, expected newtype variant at line 1 column 122"},
        // A value type with its own reader.
        {"{\"heal\": {\"target\": \"caster\", \"amount\": true}}",
         "invalid type: boolean `true`, expected an integer or a dice string (e.g., '2d6', '2d6+5') at line "
         "1 "
         "column 41"},
        {"{\"heal\": {\"target\": \"caster\", \"amount\": \"d6\"}}",
         "Invalid dice format: d6 at line 1 column 41"},
    };
    // The input is added to the failure output because every row shares this one assertion. A row
    // that was read without a refusal would show up as "ok".
    for (const Case& c : cases)
        EXPECT_EQ(read_error<AbilityAction>(c.text), c.error) << c.text;
}

TEST(JsonRecords, AcceptedForms) {
    // The amount goes through the reader that Dice brings along, so a plain 4 becomes Static(4).
    // Debug text uses the declared names, while JSON uses the snake case ones.
    auto h = read_ok<AbilityAction>("{\"heal\": {\"target\": \"primary_target\", \"amount\": 4}}");
    EXPECT_EQ(r::debug_text(h), "Heal(HealAction { target: PrimaryTarget, amount: Static(4) })");
    auto s = read_ok<AbilityAction>("{\"spawn_entity\": {\"prefab\": \"test_beholder\", \"spawn_on\": "
                                    "\"selected_tile\", \"placement_rule\": "
                                    "{\"nearest_valid_tile\": {\"max_radius\": 3}}, \"duration\": 1}}");
    // An optional that holds a value prints as Some(1), and a variant with named fields prints
    // like a record.
    EXPECT_EQ(
        r::debug_text(s),
        "SpawnEntity(SpawnEntityAction { prefab: \"test_beholder\", spawn_on: SelectedTile, placement_rule: "
        "NearestValidTile { max_radius: 3 }, duration: Some(1) })");
    // A record may be written as an array of its fields in declared order. std::get throws if
    // another alternative was read, which also fails the test.
    EXPECT_EQ(std::get<WaitAction>(read_ok<AbilityAction>("{\"wait\": [0.5]}").value).duration_seconds, 0.5f);
    // An integer is accepted for a float field, although the table above refuses 2.0 for an
    // unsigned one.
    EXPECT_EQ(std::get<WaitAction>(read_ok<AbilityAction>("{\"wait\": {\"duration_seconds\": 1}}").value)
                  .duration_seconds,
              1.0f);
    // "1d6" is one die with six sides, so value is 6 and amount is 1.
    EXPECT_EQ(r::debug_text(read_ok<AbilityAction>("{\"heal\": [\"caster\", \"1d6\"]}")),
              "Heal(HealAction { target: Caster, amount: Random { value: 6, amount: 1 } })");
    // A unit variant may also be written as a map from its name to null. With anything else as the
    // content, such as the 1 in the table above, it is refused.
    EXPECT_EQ(read_ok<ActionTarget>("{\"primary_target\": null}"), ActionTarget::PrimaryTarget);
    // Own is declared with the name "self", which replaces its usual JSON name; "own" is then
    // unknown.
    EXPECT_EQ(read_ok<TargetType>("\"self\""), TargetType::Own);
    EXPECT_EQ(read_error<TargetType>("\"own\""),
              "unknown variant `own`, expected one of `self`, `ally`, `enemy` at line 1 column 1");
    // The first pass leaves duration out and the second writes it as null; both must give an empty
    // optional.
    for (std::string_view duration : {"", ", \"duration\": null"}) {
        // The unknown key comment must be skipped together with its nested value. The placement
        // rule is given in array form, where [3] stands for max_radius.
        std::string text =
            "{\"prefab\": \"w\", \"spawn_on\": \"target_tile\", \"placement_rule\": {\"nearest_valid_tile\": "
            "[3]}, \"comment\": {\"anything\": [1, 2]}" +
            std::string(duration) + "}";
        auto spawn = read_ok<SpawnEntityAction>(text);
        EXPECT_EQ(spawn.duration, std::nullopt);
        EXPECT_EQ(r::debug_text(spawn.placement_rule), "NearestValidTile { max_radius: 3 }");
    }
    // A duration of 0 is a present value, distinct from an empty optional. The array form needs
    // all four elements: an optional without a declared default can be left out of an object, but
    // the three-element array below is refused.
    EXPECT_EQ(read_ok<SpawnEntityAction>("[\"w\", \"target_tile\", \"any_affected_tile\", 0]").duration, 0u);
    EXPECT_EQ(read_error<SpawnEntityAction>("[\"w\", \"target_tile\", \"any_affected_tile\"]"),
              "invalid length 3, expected struct SpawnEntityAction with 4 elements at line 1 column 1");

    // A projectile that carries another projectile sends the reader back into the action type it
    // started from. The checks walk down to the innermost damage record to show that nothing was
    // lost on the way.
    auto nested = read_ok<AbilityAction>(
        "{\"spawn_projectile\": {\"projectile\": \"arrow\", \"on_hit\": [{\"spawn_projectile\": "
        "{\"projectile\": \"b\", "
        "\"on_hit\": [{\"damage\": {\"target\": \"primary_target\", \"amount\": \"1d6\", \"damage_type\": "
        "\"piercing\", \"hit_rules\": {\"can_miss\": true, \"can_crit\": true, \"base_accuracy\": 90}}}], "
        "\"on_expire\": []}}], \"on_expire\": []}}");
    const auto& outer = std::get<SpawnProjectileAction>(nested.value);
    const auto& inner = std::get<SpawnProjectileAction>(outer.on_hit.at(0).value);
    EXPECT_EQ(std::get<DamageAction>(inner.on_hit.at(0).value).hit_rules.base_accuracy, 90);
}

TEST(JsonRecords, DefaultedAndOptionalFields) {
    // Only the two required keys are given. Fields declared with a default keep the initializer of
    // their member, so allowed holds Ally and weight is 1.0, while sustain is empty because it is
    // an optional.
    auto s = read_ok<StatusDef>("{\"id\": \"x\", \"name\": \"X\"}");
    EXPECT_EQ(s.description, "");
    EXPECT_TRUE(s.tick.empty());
    EXPECT_EQ(s.sustain, std::nullopt);
    EXPECT_EQ(s.allowed, std::vector<TargetType>{TargetType::Ally});
    EXPECT_EQ(s.weight, 1.0f);
    // A list that is given replaces the default instead of adding to it, so an empty allowed
    // really is empty. For sustain, an empty list counts as present, which differs from leaving
    // the key out.
    auto t = read_ok<StatusDef>(
        "{\"id\": \"x\", \"name\": \"X\", \"allowed\": [], \"sustain\": [], \"weight\": 2}");
    EXPECT_TRUE(t.allowed.empty());
    ASSERT_TRUE(t.sustain);
    EXPECT_TRUE(t.sustain->empty());
    EXPECT_EQ(t.weight, 2.0f);
    EXPECT_EQ(read_error<StatusDef>("{\"name\": \"X\"}"), "missing field `id` at line 1 column 1");
    // A default stands in for a missing key, not for null. Column 34 is the null itself.
    EXPECT_EQ(read_error<StatusDef>("{\"id\": \"x\", \"name\": \"X\", \"tick\": null}"),
              "invalid type: unit value, expected a sequence at line 1 column 34");
    // The array form may stop before a defaulted field, but must reach every other one; the
    // error names the array's own length even after a defaulted field was skipped.
    EXPECT_EQ(read_error<StatusDef>("[\"x\", \"X\"]"),
              "invalid length 2, expected struct StatusDef with 7 elements at line 1 column 1");
    // The five elements reach sustain, which has no declared default and so needs its null. The
    // two fields after it, allowed and weight, take their defaults.
    auto a = read_ok<StatusDef>("[\"x\", \"X\", \"d\", [], null]");
    EXPECT_EQ(a.description, "d");
    EXPECT_EQ(a.weight, 1.0f);
    // There is no eighth field, so the extra element is refused instead of being ignored as an
    // unknown key in an object would be.
    EXPECT_EQ(read_error<StatusDef>("[\"x\", \"X\", \"d\", [], null, [], 1, 2]"),
              "invalid length 8, expected 7 elements in sequence at line 1 column 1");

    // A tuple struct with one field is read straight from the value of that field, with no array
    // or object around it.
    EXPECT_EQ(read_ok<ElementId>("\"ok\"").value, "ok");
    EXPECT_EQ(read_error<Marker>("3"),
              "invalid type: integer `3`, expected struct Marker at line 1 column 1");
    // With no fields to fill, any key is unknown and skipped, so an object with content is
    // accepted. The number above is refused because it has the wrong shape.
    EXPECT_EQ(read_error<Marker>("{\"a\": 1}"), "ok");
}

TEST(JsonRecords, TupleVariants) {
    auto s = read_ok<Shape>("{\"segment\": [1, -2]}");
    EXPECT_EQ(r::debug_text(s), "Segment(1, -2)");
    // The count is that of the variant held now, two for Segment. Its members have C++ names, but
    // a tuple variant reports none for them.
    EXPECT_EQ(r::field_count(r::as_ref(s)), 2u);
    EXPECT_EQ(r::name_at(r::as_ref(s), 0), std::nullopt);
    // Too few elements name the variant and the length it wants, while too many, as in the next
    // check, give only the count. Both point at column 13, where the array opens.
    EXPECT_EQ(read_error<Shape>("{\"segment\": [1]}"),
              "invalid length 1, expected tuple variant Shape::Segment with 2 elements at line 1 column 13");
    EXPECT_EQ(read_error<Shape>("{\"segment\": [1, 2, 3]}"),
              "invalid length 3, expected 2 elements in sequence at line 1 column 13");
    EXPECT_EQ(read_error<Shape>("{\"segment\": 3}"),
              "invalid type: integer `3`, expected tuple variant at line 1 column 13");
    // A bare string can only choose a variant without data. That is why "segment" is refused here
    // and "point" is accepted below.
    EXPECT_EQ(read_error<Shape>("\"segment\""),
              "invalid type: unit variant, expected tuple variant at line 1 column 1");
    EXPECT_EQ(r::debug_text(read_ok<Shape>("\"point\"")), "Point");
}

// A refusal deep inside a record says where it lies: the keys and indices down to the refused value,
// whichever form (object or array) each level was written in. The message itself stays as it was.
TEST(JsonRecords, RefusalsNameThePathToTheRefusedValue) {
    struct Case {
        std::string text;
        std::string path;
        std::string error;
    };
    // Keys are joined by dots and list indices stand in brackets, as in tick[1].push.distance. A
    // record written as an array still gives field names: the 1.5 in second place of the push
    // array is reported as distance. A missing field is named in the path although the column is
    // that of its record. An unknown variant such as walk adds nothing, so that path ends at
    // tick[0], and a refusal of the whole document has an empty path.
    const Case cases[] = {
        {R"({"id": "a", "name": "A", "weight": "heavy"})", "weight",
         "invalid type: string \"heavy\", expected f32 at line 1 column 36"},
        {R"({"id": "a"})", "name", "missing field `name` at line 1 column 1"},
        {R"({"id": "a", "id": "b", "name": "A"})", "id", "duplicate field `id` at line 1 column 13"},
        {R"({"id": "a", "name": "A", "tick": [{"heal": {"target": "caster", "amount": 1}},
                                               {"push": {"target": "caster", "distance": -1}}]})",
         "tick[1].push.distance", "invalid value: integer `-1`, expected u32 at line 2 column 90"},
        {R"(["a", "A", "", [{"push": ["caster", 1.5]}]])", "tick[0].push.distance",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 37"},
        {R"({"id": "a", "name": "A", "allowed": ["ally", "nobody"]})", "allowed[1]",
         "unknown variant `nobody`, expected one of `self`, `ally`, `enemy` at line 1 column 46"},
        {R"({"id": "a", "name": "A", "sustain": [{"wait": null}]})", "sustain[0].wait",
         "invalid type: unit value, expected struct WaitAction at line 1 column 47"},
        {R"({"id": "a", "name": "A", "tick": [{"walk": {}}]})", "tick[0]",
         "unknown variant `walk`, expected one of `damage`, `heal`, `push`, `pull`, `apply_status`, "
         "`spawn_entity`, `spawn_projectile`, `play_sfx`, `wait` at line 1 column 36"},
        {"7", "", "invalid type: integer `7`, expected struct StatusDef at line 1 column 1"},
    };
    for (const Case& c : cases) {
        auto r = json::read_text<StatusDef>(c.text);
        // error() may only be called when there is no value, so the test has to stop here if the
        // read succeeded.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().path, c.path) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
    auto segment = json::read_text<Shape>(R"({"segment": [1, "x"]})");
    ASSERT_FALSE(segment);
    // Fields of a tuple variant have no names, so the path falls back to the index in the array.
    EXPECT_EQ(segment.error().path, "segment[1]");
}

TEST(JsonRecords, UntaggedFileSets) {
    auto doc = json::parse("[{\"id\": \"a\", \"name\": \"A\"}, {\"id\": \"b\", \"name\": \"B\"}]");
    // The set may be a list of records or, as in the second document, one record without a list,
    // which gives a set of one.
    auto set = json::read_one_or_many<StatusDef>(doc->root(), "StatusDefSet");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 2u);
    EXPECT_EQ((*set)[1].id, "b");
    auto one = json::parse("{\"id\": \"a\", \"name\": \"A\"}");
    EXPECT_EQ(json::read_one_or_many<StatusDef>(one->root(), "StatusDefSet")->size(), 1u);
    // The second record has no name, and one bad element refuses the whole set. The message names
    // the set and gives no position.
    auto bad = json::parse("[{\"id\": \"a\", \"name\": \"A\"}, {\"id\": \"b\"}]");
    auto r = json::read_one_or_many<StatusDef>(bad->root(), "StatusDefSet");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "data did not match any variant of untagged enum StatusDefSet");
}

// A value that no form of an untagged set reads gets the refusal of the record form it comes
// closest to, whatever that form's place in the order; an attempt that is no record never does.
TEST(JsonRecords, UntaggedSetsReportTheRecordFormTheValueComesClosestTo) {
    // Tries the value as a number and then as three kinds of record, and returns the index of the
    // form that read it, from 0 to 3. Text that does not parse gives the parser's own error.
    auto read_as = [](std::string_view text) -> std::expected<int, json::Error> {
        auto doc = json::parse(text);
        if (!doc)
            return std::unexpected(doc.error());
        // The record argument serves only to carry its type, which decltype picks up inside; its
        // contents are never read.
        auto form = [](int index, auto record) {
            return [index, record](const json::Value& v) -> std::expected<int, json::Error> {
                auto r = json::read<decltype(record)>(v);
                if (!r)
                    return std::unexpected(std::move(r.error()));
                return index;
            };
        };
        // This form is handed over bare, without a field list, so it has nothing by which
        // closeness to a record could be measured.
        auto as_number = [](const json::Value& v) -> std::expected<int, json::Error> {
            auto n = json::read<std::uint32_t>(v);
            if (!n)
                return std::unexpected(std::move(n.error()));
            return 0;
        };
        // Each record reader is paired with the field list of its type, which supplies the names
        // and count a refused value can be held against.
        return json::read_untagged<int>(
            doc->root(), "Effect", as_number,
            json::UntaggedForm{form(1, PushAction{}), r::record_fields<PushAction>()},
            json::UntaggedForm{form(2, ApplyStatusAction{}), r::record_fields<ApplyStatusAction>()},
            json::UntaggedForm{form(3, DamageAction{}), r::record_fields<DamageAction>()});
    };
    const std::string mismatch = "data did not match any variant of untagged enum Effect";
    // The first text has all four keys of DamageAction, so the last form is reported, and
    // damage_type is met before the equally bad amount. The three-element array has the length of
    // ApplyStatusAction. {"target": "nowhere"} gives each record form the same refusal, which is
    // therefore kept. {"target": "caster"} leaves each form missing a different field, distance,
    // status or amount, so only the general message remains. The same message covers an object
    // with no known key, an array longer than any of the records, and a plain string.
    const struct {
        std::string text;
        std::string path;
        std::string error;
    } cases[] = {
        {R"({"target": "caster",
             "damage_type": "fyre", "amount": {"static": [1]}, "hit_rules": [true, true, 0]})",
         "damage_type",
         "unknown variant `fyre`, expected one of `piercing`, `blunt`, `slash`, `magic`, `fire`, `ice`, "
         "`lightning`, `poison`, `holy`, `dark` at line 2 column 29"},
        {R"({"target": "caster", "status": "burn"})", "duration", "missing field `duration` at line 1 column 1"},
        {R"(["caster", "burn", -2])", "duration", "invalid value: integer `-2`, expected u32 at line 1 column 20"},
        {R"({"target": "nowhere"})", "target",
         "unknown variant `nowhere`, expected one of `caster`, `primary_target`, `selected_tile`, "
         "`affected_tiles`, `affected_entities`, `traversed_tiles`, `traversed_entities`, `spawned_entities` at "
         "line 1 column 12"},
        {R"({"target": "caster"})", "", mismatch},
        // Forms that come equally close and refuse alike say so together.
        {R"({"distance": 2, "status": "burn"})", "target", "missing field `target` at line 1 column 1"},
        {R"({"range": 3})", "", mismatch},
        {R"([1, 2, 3, 4, 5])", "", mismatch},
        {R"("caster")", "", mismatch},
    };
    for (const auto& c : cases) {
        auto r = read_as(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().path, c.path) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    }
    EXPECT_EQ(*read_as("7"), 0);
    // PushAction is tried first but refuses for want of distance, so the value goes on to form 2.
    EXPECT_EQ(*read_as(R"({"target": "caster", "status": "burn", "duration": 2})"), 2);
    // An enumeration has no record fields, and asking for them gives an empty list instead of
    // failing to compile.
    EXPECT_EQ(r::record_fields<ActionTarget>().count, 0u);
}

TEST(JsonRecords, DeepNestingIsRefusedWhileParsing) {
    // Each projectile inside a list adds three levels.
    std::string text;
    int depth = 0;
    // The levels are the outer object, the inner object and the on_hit list. The loop runs 43
    // times and stops at depth 129, since another pass would reach 132.
    while (depth + 3 <= 130) {
        text += "{\"spawn_projectile\": {\"projectile\": \"p\", \"on_expire\": [], \"on_hit\": [";
        depth += 3;
    }
    // None of the brackets is ever closed, so the text is also incomplete. The message below shows
    // that the depth is refused during the descent, before the parser gets to the end of the
    // input.
    auto r = json::parse(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}
