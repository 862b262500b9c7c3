// Reading ability definitions and the blocks inside them (targeting, execution, costs, visuals,
// icon) by the rules of the ability files.
#include "engine/json/read.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/spawning/template_file.hpp"

#include <gtest/gtest.h>

using namespace duskmere::gameplay::abilities;
using namespace duskmere::gameplay::abilities::ability_def;
using duskmere::gameplay::items::Renderable;
namespace ex = execution;
namespace tg = targeting;
namespace vx = visuals;

namespace definition_reading_test {

// A complete targeting block that leaves out two optional parts, `require_empty_tile` in the
// filters and `preview`, so tests that use it can also check what those default to. It contains
// line breaks, so anything placed after it in a larger text moves down; the cases that expect a
// line and column put the faulty value before it.
constexpr std::string_view TARGETING = R"({"origin": "caster", "range": {"fixed": 1}, "selection": "unit",
    "filters": {"require_visible": true, "require_walkable_tile": true, "allowed_factions": ["enemy"],
                "allowed_kinds": ["actor"]},
    "aim_rules": {"shape": "single_tile", "rotation_mode": "fixed", "stop_on_blocker": true}})";
// The shortest visuals block used here: `caster_animation` is the one key a visuals record can't
// do without, and an object with a string `animation` reads as the single-animation form.
constexpr std::string_view VISUALS = R"({"caster_animation": {"animation": "attack"}})";

// A definition with the five required keys, then `extra` members (which may repeat or replace one of
// them when `base` is false).
std::string def_text(std::string_view extra, bool base = true) {
    std::string text = "{";
    // With `base` false the caller supplies the members itself. That is needed to leave out a
    // required key or to change one, because adding it to the base text would give the key twice,
    // which is refused.
    if (base)
        text += R"("id": "slash", "name": "Slash", "category": "attack", "targeting": )" +
                std::string(TARGETING) + R"(, "visuals": )" + std::string(VISUALS);
    // The separator goes in only when base members stand before `extra`. An empty `extra` adds
    // nothing, so the object doesn't end in a stray comma.
    if (!extra.empty())
        text += (base ? ", " : "") + std::string(extra);
    return text + "}";
}

// Short form for the tests: the type to read is named explicitly, and the result holds either the
// value or the error with its path, message and position.
template <class T> std::expected<T, engine::json::Error> read(std::string_view text) {
    return engine::json::read_text<T>(text);
}

// A text that is refused at the field `path` (empty: the value itself) with `error`, position
// included.
struct Refusal {
    // The whole JSON text to read, also printed when a check fails so the case can be found in its
    // table.
    std::string text;
    // Dotted path from the value down to the field, such as `revalidation.on_failure`. A value
    // given as an array still reports the field's name, not its index.
    std::string path;
    // Compared with `to_string()`, which adds the line and column to the message where the error
    // has them; `message` alone carries no position.
    std::string error;
};
// Reads the text as `T` and compares both the path and the full error text, so a refusal for the
// wrong reason also fails the test.
template <class T> void expect_refused(const Refusal& c) {
    auto r = read<T>(c.text);
    // The error may be looked at only when the read failed, hence the assertion. It returns from
    // this helper alone, so the caller's loop goes on to its next case.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().path, c.path) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error) << c.text;
}

TEST(AbilityDefReading, MinimalDefinitionTakesEveryDefault) {
    auto def = read<AbilityDef>(def_text(""));
    ASSERT_TRUE(def) << def.error().message;
    EXPECT_EQ(def->id, "slash");
    EXPECT_EQ(def->description, "");
    EXPECT_TRUE(def->tags.empty());
    EXPECT_TRUE(def->icon.is_none());
    // One action point is the cost when the block is left out. It isn't a default for the key
    // itself: a `costs` object without `action_points` is refused.
    EXPECT_EQ(def->costs, (ex::AbilityCosts{1, 0, 0, 0, 0}));
    // Left out, `usage` asks for line of sight but no path, and allows both empty and occupied
    // targets. A block that is given must list its targets itself.
    EXPECT_EQ(def->usage, (AbilityUsageRules{
                              true, false, {AbilityTargetType::AnyEmpty, AbilityTargetType::AnyOccupied}}));
    // A missing `execution` means immediate, the same kind that an explicit `null` gives.
    EXPECT_TRUE(std::holds_alternative<ex::AbilityExecutionDef::Immediate>(def->execution.value));
    EXPECT_TRUE(def->begin_phase.empty());
    EXPECT_TRUE(def->complete_phase.empty());
    // The sustain and interrupt phases are optional values, so "not given" stays distinct from an
    // empty list. The begin and complete phases are plain lists and come out empty instead.
    EXPECT_FALSE(def->sustain_phase.has_value());
    EXPECT_FALSE(def->interrupt_phase.has_value());
    EXPECT_EQ(def->audio, vx::AbilityAudio{});
    EXPECT_EQ(def->ui, (AbilityUiHints{true, true, true, AbilityIntent::Idle}));
    EXPECT_EQ(def->ai_weight, 1.0f);
    // Defaults reach into nested blocks too: the targeting text has no `preview` and no
    // `require_empty_tile`, and they read as two true flags and false.
    EXPECT_EQ(def->targeting.preview, (tg::PreviewHints{true, true}));
    EXPECT_FALSE(def->targeting.filters.require_empty_tile);
}

TEST(AbilityDefReading, RefusedDefinitions) {
    // Copies as `std::string`, so that `+` can join them with the literals below.
    const std::string t(TARGETING), v(VISUALS);
    // Several cases mark the edge of a rule accepted elsewhere: `costs` may be a short array but
    // not six values long, `sustain_phase` may be null but `begin_phase` may not, and `2.0` is no
    // integer even though it is whole. The target kind `Own` is spelled `self` in files, so `own`
    // is unknown. Immediate execution is written as null, not as a name.
    const std::string refused[] = {
        // each required key left out
        def_text(R"("name": "S", "category": "attack", "targeting": )" + t + R"(, "visuals": )" + v, false),
        def_text(R"("id": "s", "category": "attack", "targeting": )" + t + R"(, "visuals": )" + v, false),
        def_text(R"("id": "s", "name": "S", "targeting": )" + t + R"(, "visuals": )" + v, false),
        def_text(R"("id": "s", "name": "S", "category": "attack", "visuals": )" + v, false),
        def_text(R"("id": "s", "name": "S", "category": "attack", "targeting": )" + t, false),
        // a key spelled with a capital letter is unknown, so `name` is missing
        def_text(R"("id": "s", "Name": "S", "category": "attack", "targeting": )" + t + R"(, "visuals": )" +
                     v,
                 false),
        def_text(R"("id": "again")"),
        def_text(R"("costs": {})"),
        def_text(R"("costs": {"mana": 3})"),
        def_text(R"("costs": {"action_points": -1})"),
        def_text(R"("costs": {"action_points": 1.5})"),
        def_text(R"("costs": {"action_points": 2.0})"),
        def_text(R"("costs": null)"),
        def_text(R"("costs": [1, 0, 0, 0, 0, 0])"),
        def_text(R"("usage": {"requires_los": true})"),
        def_text(R"("usage": {"requires_los": true, "requires_path": false, "allowed_targets": ["own"]})"),
        def_text(R"("usage": {"requires_los": 1, "requires_path": false, "allowed_targets": []})"),
        def_text(R"("ui": {"show_targeting_overlay": true, "show_predicted_path": true, "intent": "idle"})"),
        def_text(R"("begin_phase": null)"),
        def_text(R"("complete_phase": [{"wait": {"duration_seconds": "1"}}])"),
        def_text(R"("ai_weight": null)"),
        def_text(R"("execution": "immediate")"),
        def_text(R"("execution": "Immediate")"),
        def_text(R"("execution": {})"),
        def_text(R"("execution": 1)"),
        def_text(
            R"("execution": {"charged": {"charge_duration_turns": 1, "commitment": "mandatory_completion",
                     "interruption": {}, "revalidation": {}, "completion_trigger": "start_of_turn"}})"),
        def_text(R"("audio": null)"),
        def_text(R"("category": "ItemAction")", false),
        def_text(R"("tags": "fire")"),
        def_text(R"("tags": [{"fire": true}])"),
        def_text(R"("icon": 5)"),
    };
    // Checks only that the read fails, not why; the tests further down compare exact messages. The
    // text is printed because the cases have no names.
    for (const auto& text : refused)
        EXPECT_FALSE(read<AbilityDef>(text)) << text;
}

TEST(AbilityDefReading, AcceptedForms) {
    auto def = read<AbilityDef>(
        def_text(R"("sustain_phase": null, "interrupt_phase": [], "tags": ["fire", {"fire": null}, "heal"],
        "category": "item_action", "ai_weight": 2, "costs": [2, 3],
        "usage": {"requires_los": false, "requires_path": true, "allowed_targets": ["self", "any_occupied"]},
        "ui": [false, true, false, "support"], "audio": {"on_start": "whoosh"}, "comment": {"nested": [null]},
        "icon": {"image": "icons", "atlas": "icons", "index": 431})",
                 true));
    // `category` is given twice by this text (base and extra) and must be refused...
    EXPECT_FALSE(def);
    // ...so give it once.
    std::string text =
        def_text(R"("sustain_phase": null, "interrupt_phase": [], "tags": ["fire", {"fire": null}, "heal"],
        "ai_weight": 2, "costs": [2, 3],
        "usage": {"requires_los": false, "requires_path": true, "allowed_targets": ["self", "any_occupied"]},
        "ui": [false, true, false, "support"], "audio": {"on_start": "whoosh"}, "comment": {"nested": [null]},
        "icon": {"image": "icons", "atlas": "icons", "index": 431})");
    // The same members without the second `category`. This also shows that an unknown key, here
    // `comment`, is skipped together with whatever is nested in it.
    def = read<AbilityDef>(text);
    ASSERT_TRUE(def) << def.error().message;
    // Null reads as no sustain phase, while the empty list given for the interrupt phase reads as
    // a phase that is present and has no steps.
    EXPECT_FALSE(def->sustain_phase.has_value());
    ASSERT_TRUE(def->interrupt_phase.has_value());
    EXPECT_TRUE(def->interrupt_phase->empty());
    // A tag may be a bare name or an object holding that name with null; both give the same value.
    // Order and repeats are kept, so `fire` appears twice.
    EXPECT_EQ(def->tags,
              (std::vector{common::AbilityTag::Fire, common::AbilityTag::Fire, common::AbilityTag::Heal}));
    // A whole number is accepted where a float is expected, though the reverse isn't true for
    // integer fields.
    EXPECT_EQ(def->ai_weight, 2.0f);
    // An array fills the fields in order, and those it doesn't reach take their defaults: `[2, 3]`
    // becomes 2, 3, 0, 0, 0.
    EXPECT_EQ(def->costs, (ex::AbilityCosts{2, 3, 0, 0, 0}));
    EXPECT_EQ(def->usage.allowed_targets,
              (std::vector{AbilityTargetType::Own, AbilityTargetType::AnyOccupied}));
    // The array form of `ui` gives the three flags and then the intent, by position.
    EXPECT_EQ(def->ui, (AbilityUiHints{false, true, false, AbilityIntent::Support}));
    EXPECT_EQ(def->audio, (vx::AbilityAudio{"whoosh", std::nullopt, std::nullopt}));
    EXPECT_EQ(def->icon, (Renderable{Renderable::ImageAtlas{"icons", "icons", 431}}));

    // An empty target list that is written out stays empty; the two default targets come in only
    // when the whole `usage` block is missing.
    auto empty_targets = read<AbilityDef>(def_text(
        R"("usage": {"requires_los": true, "requires_path": false, "allowed_targets": []}, "ai_weight": 0.4)"));
    ASSERT_TRUE(empty_targets);
    EXPECT_TRUE(empty_targets->usage.allowed_targets.empty());
    EXPECT_EQ(empty_targets->ai_weight, 0.4f);
    // The category is changed by writing out the five required members with `base` false, since
    // the base text already has one.
    auto category = read<AbilityDef>(
        def_text(R"("id": "p", "name": "P", "category": "passive_triggered", "targeting": )" +
                     std::string(TARGETING) + R"(, "visuals": )" + std::string(VISUALS),
                 false));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->category, common::AbilityCategory::PassiveTriggered);
}

TEST(AbilityDefReading, ArrayFormReachesTheLastRequiredKey) {
    // The first fourteen values in field order, ending in a comma and a space so that `visuals`
    // can follow as the fifteenth. Optional fields in between can't be skipped in an array: they
    // need a placeholder, such as null for `icon` and `execution`.
    const std::string head = R"(["slash", "Slash", "", "attack", [], null, [1], [true, false, []], )" +
                             std::string(TARGETING) + R"(, null, [], null, [], null, )";
    auto def = read<AbilityDef>(head + std::string(VISUALS) + "]");
    ASSERT_TRUE(def) << def.error().message;
    // The one-element `costs` array inside the outer array is itself read by position, with the
    // remaining costs at zero.
    EXPECT_EQ(def->costs, (ex::AbilityCosts{1, 0, 0, 0, 0}));
    // `ai_weight` comes after `visuals`, so ending the array there leaves it at its default.
    EXPECT_EQ(def->ai_weight, 1.0f);
    // Cutting two characters drops the trailing comma and space, which leaves a well-formed array
    // of fourteen values that lacks the required `visuals`.
    EXPECT_FALSE(read<AbilityDef>(head.substr(0, head.size() - 2) + "]")); // stops before `visuals`
    EXPECT_FALSE(read<AbilityDef>(head + std::string(VISUALS) + R"(, {}, null, 1.0, "extra"])"));
}

TEST(ExecutionReading, UntaggedKindIsTheFirstRecordThatReads) {
    using E = ex::AbilityExecutionDef;
    // The five keys a charged ability requires, without braces so that more keys can be added to
    // the same object.
    const std::string charged = R"("charge_duration_turns": 1, "commitment": "mandatory_completion",
        "interruption": {"interrupted_by_stun": true}, "revalidation": {"validate_range": true},
        "completion_trigger": "start_of_turn")";
    // `delay_turns` and `min_turns` belong to the other kinds, but a charged record skips keys it
    // doesn't know. As its own five are there, it reads, and the extra keys don't change the kind.
    auto both = read<E>("{" + charged + R"(, "delay_turns": 3, "min_turns": 2})");
    ASSERT_TRUE(both);
    ASSERT_TRUE(std::holds_alternative<ex::ChargedAbilityDef>(both->value));
    // Interruption flags that aren't given are false, so naming the stun flag alone sets just the
    // first of the four.
    EXPECT_EQ(std::get<ex::ChargedAbilityDef>(both->value).interruption,
              (ex::InterruptionRules{true, false, false, false}));

    // The kind isn't named in the text; it follows from the keys. This object lacks
    // `charge_duration_turns` and `delay_turns`, so it can't be read as charged or delayed.
    // `max_turns` and `per_turn_effect` may be left out.
    auto channeled = read<E>(R"({"min_turns": 2, "upkeep_costs": {"action_points": 1}, "interruption": {},
                                  "completion_trigger": "end_of_turn", "commitment": "maintain_or_cancel"})");
    ASSERT_TRUE(channeled);
    const auto& c = std::get<ex::ChanneledAbilityDef>(channeled->value);
    EXPECT_FALSE(c.max_turns.has_value());
    EXPECT_FALSE(c.per_turn_effect.has_value());
    // Null for `max_turns` is the same as leaving it out, and nested blocks may use their array
    // forms: `[1, 2]` for the costs, `[0.5]` for the wait step.
    auto channeled_full =
        read<E>(R"({"min_turns": 2, "max_turns": null, "upkeep_costs": [1, 2], "interruption": {},
        "per_turn_effect": [{"wait": [0.5]}], "completion_trigger": "end_of_turn"})");
    ASSERT_TRUE(channeled_full);
    EXPECT_EQ(std::get<ex::ChanneledAbilityDef>(channeled_full->value).per_turn_effect->size(), 1u);

    auto delayed = read<E>(R"({"delay_turns": 2, "revalidation": {}, "detonation_condition": "start_of_turn",
                               "completion_trigger": "start_of_turn"})");
    ASSERT_TRUE(delayed);
    // An empty `revalidation` object is valid and equals the default rules, but the key itself has
    // to be present.
    EXPECT_EQ(std::get<ex::DelayedAbilityDef>(delayed->value).revalidation, ex::RevalidationRules{});
    EXPECT_TRUE(std::holds_alternative<E::Immediate>(read<E>("null")->value));
    // Arrays are told apart by what fits: three values, a count, a rules object and a condition,
    // match the three fields of a delayed ability.
    EXPECT_TRUE(std::holds_alternative<ex::DelayedAbilityDef>(read<E>(R"([1, {}, "condition_met"])")->value));

    // A value that no kind reads gets the refusal of the kind whose keys it names most, or the one
    // kind whose array length it has; the set's own message only when no kind comes closest.
    const std::string mismatch = "data did not match any variant of untagged enum AbilityExecutionDef";
    // The object with `delay_turns`, `revalidation` and `detonation_condition` names three delayed
    // keys but one charged key, so the delayed refusal is reported. An object with just
    // `interruption` ties charged and channeled: a bad flag inside it is refused alike by both and
    // is reported, while an empty block leaves them missing different keys, so the general message
    // remains. Wrong values are located at their first character, and missing fields at the
    // opening brace of the object that lacks them.
    const Refusal refused[] = {
        {R"({"charge_duration_turns": 1, "commitment": "mandatory_completion", "interruption": {},
            "revalidation": {}})",
         "completion_trigger", "missing field `completion_trigger` at line 1 column 1"},
        {R"({"delay_turns": 1, "revalidation": {"on_failure": "Fizzle"}, "detonation_condition": "start_of_turn"})",
         "revalidation.on_failure",
         "unknown variant `Fizzle`, expected one of `fizzle`, `refund_partial_cost`, `refund_full_cost`, "
         "`retarget_nearest_valid`, `resolve_partial` at line 1 column 51"},
        {R"({"delay_turns": -1, "revalidation": {}, "detonation_condition": "start_of_turn"})", "delay_turns",
         "invalid value: integer `-1`, expected u32 at line 1 column 17"},
        {R"({"delay_turns": 1.5, "revalidation": {}, "detonation_condition": "start_of_turn"})", "delay_turns",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 17"},
        {R"({"charge_duration_turns": 1, "commitment": "mandatory_complete", "interruption": {}, "revalidation": {},
            "completion_trigger": "start_of_turn"})",
         "commitment",
         "unknown variant `mandatory_complete`, expected one of `optional_release`, `mandatory_completion`, "
         "`maintain_or_cancel` at line 1 column 44"},
        {R"({"min_turns": 1, "upkeep_costs": {"mana": 1}, "interruption": {}, "completion_trigger": "end_of_turn"})",
         "upkeep_costs.action_points", "missing field `action_points` at line 1 column 34"},
        {R"({"min_turns": 1, "upkeep_costs": {"action_points": 1}, "interruption": {"interrupted_by_stun": 1},
            "completion_trigger": "end_of_turn"})",
         "interruption.interrupted_by_stun", "invalid type: integer `1`, expected a boolean at line 1 column 96"},
        {R"([2, "optional_release", {}, {}, "someday"])", "completion_trigger",
         "unknown variant `someday`, expected one of `start_of_turn`, `end_of_turn`, `start_of_next_turn`, "
         "`manual_release`, `condition_met` at line 1 column 33"},
        // Keys that two kinds share, refused alike by both, or differently.
        {R"({"interruption": {"interrupted_by_stun": "yes"}})", "interruption.interrupted_by_stun",
         "invalid type: string \"yes\", expected a boolean at line 1 column 42"},
        {R"({"interruption": {}})", "", mismatch},
        {R"({"charge": 2})", "", mismatch},
        {"[]", "", mismatch},
        {"[1, 2, 3, 4]", "", mismatch},
        {"true", "", mismatch},
        {R"("charged")", "", mismatch},
    };
    for (const auto& c : refused)
        expect_refused<E>(c);
    // A channel whose least number of turns exceeds its most is refused at `min_turns`, in both
    // forms; equal counts, or no most, are fine.
    const std::string upkeep = R"("upkeep_costs": {"action_points": 1}, "interruption": {},
                                  "completion_trigger": "end_of_turn")";
    // Here 4 exceeds 3. The error points at the value of `min_turns`, column 15, and quotes the
    // limit it broke, although `max_turns` is read as well.
    auto longer = read<E>(R"({"min_turns": 4, "max_turns": 3, )" + upkeep + "}");
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().path, "min_turns");
    EXPECT_EQ(longer.error().to_string(), "invalid value: integer `4`, expected at most max_turns (3) at line 1 column 15");
    // Six values match the channeled fields: least turns, most turns, costs, interruption,
    // per-turn effect, trigger. The check holds here too, 9 against 2, and still names the field
    // `min_turns`.
    auto positional = read<E>(R"([9, 2, [1], {}, null, "end_of_turn"])");
    ASSERT_FALSE(positional);
    EXPECT_EQ(positional.error().path, "min_turns");
    EXPECT_EQ(positional.error().to_string(), "invalid value: integer `9`, expected at most max_turns (2) at line 1 column 2");
    // The limit is inclusive, so 3 of 3 passes; with null there is no upper limit and 30 passes.
    EXPECT_TRUE(read<E>(R"({"min_turns": 3, "max_turns": 3, )" + upkeep + "}"));
    EXPECT_TRUE(read<E>(R"({"min_turns": 30, "max_turns": null, )" + upkeep + "}"));

    EXPECT_EQ(read<ex::AbilityCosts>("[2]")->action_points, 2u);
    // An empty array fails because the first cost is required. The message gives the full field
    // count, 5, even though one element would have been enough.
    EXPECT_EQ(read<ex::AbilityCosts>("[]").error().message,
              "invalid length 0, expected struct AbilityCosts with 5 elements");
    // Unlike the costs, a charged ability has no defaults to fill in after its first field, so a
    // short array is refused.
    EXPECT_EQ(read<ex::ChargedAbilityDef>("[1]").error().message,
              "invalid length 1, expected struct ChargedAbilityDef with 5 elements");
    // The unknown `mana` is passed over; the refusal is about the required key that isn't there.
    EXPECT_EQ(read<ex::AbilityCosts>(R"({"mana": 3})").error().message, "missing field `action_points`");
}

TEST(TargetingReading, RangesShapesFiltersAndPreview) {
    using tg::EffectShape, tg::RangeDef;
    // A kind without data is written as a bare name, one with data as an object with the kind as
    // its single key. Inside a kind's record unknown keys such as `note` are skipped.
    EXPECT_EQ(*read<RangeDef>(R"("self_only")"), RangeDef{RangeDef::SelfOnly{}});
    EXPECT_EQ(*read<RangeDef>(R"({"fixed": 1})"), RangeDef{RangeDef::Fixed{1}});
    EXPECT_EQ(*read<RangeDef>(R"({"min_max": {"min": 0, "max": 4, "note": "x"}})"),
              (RangeDef{RangeDef::MinMax{0, 4}}));
    EXPECT_EQ(*read<EffectShape>(R"({"line": {"length": 4, "pierce": true}})"),
              (EffectShape{EffectShape::Line{4, true}}));
    // The pattern name may be an empty string; reading doesn't check it.
    EXPECT_EQ(*read<EffectShape>(R"({"custom_pattern": ""})"), EffectShape{EffectShape::CustomPattern{""}});
    EXPECT_EQ(*read<EffectShape>(R"({"ring": [2, 1]})"), (EffectShape{EffectShape::Ring{2, 1}}));
    // 4294967296 is one more than a u32 can hold. A second key beside the kind is refused, even
    // one named `comment`, because the object that names a kind must have exactly one key, unlike
    // an ordinary record. Names are case-sensitive, and `fixed` can't stand without its value.
    for (std::string_view text :
         {R"({"fixed": -1})", R"({"fixed": 4294967296})", R"({"fixed": 1.0})", R"("fixed")",
          R"({"min_max": {"min": 1}})", R"({"fixed": 1, "comment": 2})", R"("Fixed")"})
        EXPECT_FALSE(read<RangeDef>(text)) << text;
    // Shapes follow the same form: a shape with data can't be a bare name, its record must be
    // complete, a flag must be a boolean rather than 1, and a repeated key is refused.
    for (std::string_view text :
         {R"("circle")", R"({"cone": {"length": 3}})", R"("custom_pattern")",
          R"({"line": {"length": 4, "pierce": 1}})", R"({"circle": {"radius": 1, "radius": 2}})"})
        EXPECT_FALSE(read<EffectShape>(text)) << text;
    EXPECT_FALSE(read<tg::SelectionShape>(R"("Unit")"));
    EXPECT_FALSE(read<tg::AimRules>(R"({"shape": "single_tile", "rotation_mode": "fixed"})"));
    // The preview block may be left out as a whole, but once given it needs both flags.
    EXPECT_FALSE(read<tg::PreviewHints>(R"({"show_targeting_overlay": false})"));

    auto filters = read<tg::TargetFilters>(R"({"require_visible": true, "require_walkable_tile": false,
                                               "allowed_factions": [], "allowed_kinds": ["corpse", "corpse"]})");
    ASSERT_TRUE(filters);
    EXPECT_FALSE(filters->require_empty_tile);
    // Repeated kinds are kept as written; the list isn't reduced to a set.
    EXPECT_EQ(filters->allowed_kinds, (std::vector{tg::TargetKind::Corpse, tg::TargetKind::Corpse}));
    EXPECT_FALSE(read<tg::TargetFilters>(
        R"({"require_visible": true, "require_walkable_tile": false, "allowed_factions": []})"));
    // `require_empty_tile` is optional by key but has the third place in the array, before the two
    // lists. With four values a list lands on that flag and the read fails; the five-value form
    // below supplies it.
    EXPECT_FALSE(read<tg::TargetFilters>(R"([true, false, [], []])"));
    EXPECT_TRUE(read<tg::TargetFilters>(R"([true, false, true, [], []])"));
    // A list entry may be a bare name or that name with null. Anything else as its value, such as
    // 1 in the refused texts below, is an error.
    auto factions = read<std::vector<tg::FactionTargetRule>>(R"(["ally", "enemy", {"any": null}])");
    EXPECT_EQ(*factions, (std::vector{tg::FactionTargetRule::Ally, tg::FactionTargetRule::Enemy,
                                      tg::FactionTargetRule::Any}));
    for (std::string_view text : {R"(["Ally"])", R"([{"ally": 1}])", R"([{}])", R"([null])", R"("ally")"})
        EXPECT_FALSE((read<std::vector<tg::FactionTargetRule>>(text))) << text;

    auto def = read<tg::TargetingDef>(std::string(TARGETING));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->preview, (tg::PreviewHints{true, true}));
    std::string five(TARGETING);
    EXPECT_FALSE(read<tg::TargetingDef>(five.substr(0, five.find(R"(, "aim_rules")")) + "}"));
}

TEST(VisualsReading, AnimationSetsEffectsAndAudio) {
    using S = vx::CasterAnimationSet;
    // Both forms could read this object, since `intro` is a staged key. The single form wins when
    // `animation` is a string, and `intro` is ignored.
    EXPECT_EQ(*read<S>(R"({"animation": "attack", "intro": "x"})"), S{S::Single{"attack"}});
    // With no keys there is no `animation`, so the single form fails and the staged form reads
    // with every stage empty.
    EXPECT_EQ(*read<S>("{}"), S{S::Staged{}});
    // A numeric `animation` rules out the single form. The staged form doesn't know that key and
    // skips it, so the object still reads, with only the looped cast set.
    EXPECT_EQ(*read<S>(R"({"animation": 3, "looped_cast": "loop", "release": null})"),
              (S{S::Staged{std::nullopt, "loop", std::nullopt, std::nullopt, std::nullopt}}));
    // An object that names a staged key says which stage is at fault.
    const std::string mismatch = "data did not match any variant of untagged enum CasterAnimationSet";
    // A repeated key is located at its second appearance, column 16. When `animation` and `intro`
    // are both wrong, the two forms match one key each and fail differently, so neither refusal is
    // chosen. The array form isn't accepted for this type.
    const Refusal refused[] = {
        {R"({"intro": "a", "intro": "b"})", "intro", "duplicate field `intro` at line 1 column 16"},
        {R"({"looped_cast": 1})", "looped_cast", "invalid type: integer `1`, expected a string at line 1 column 17"},
        {R"({"animation": 3, "intro": 1})", "", mismatch},
        {R"("attack")", "", mismatch},
        {"3", "", mismatch},
        {"[]", "", mismatch},
        {"null", "", mismatch},
        {R"(["attack"])", "", mismatch},
    };
    for (const auto& c : refused)
        expect_refused<S>(c);
    // Covers the optional parts together: null for no trail, an offset as a pair of numbers where
    // integers are allowed, and a persistent effect in array form.
    auto full = read<vx::AbilityVisuals>(R"({"caster_animation": {"animation": "cast"},
        "targeting_preview": {"vfx": "ring", "scale_with_range": true}, "impact_vfx": [{"vfx": "burst",
        "attach_to_target": false, "offset": [1, -2.5]}], "projectile_vfx": {"vfx": "bolt", "trail_vfx": null},
        "persistent_vfx": [["smoke", "tile"]]})");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->impact_vfx.at(0).offset, (std::pair{1.0f, -2.5f}));
    EXPECT_EQ(full->persistent_vfx.at(0).attach_to, vx::VfxAnchor::Tile);
    // One element is enough, as the fields after `caster_animation` are optional.
    auto one = read<vx::AbilityVisuals>(R"([{"animation": "cast"}])");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->targeting_preview.has_value());
    EXPECT_EQ(read<vx::AbilityVisuals>("[]").error().message,
              "invalid length 0, expected struct AbilityVisuals with 5 elements");
    for (
        std::string_view text :
        {R"({"targeting_preview": null})", R"({"caster_animation": {}, "impact_vfx": null})",
         R"({"caster_animation": {}, "impact_vfx": [{"vfx": "a", "attach_to_target": true, "offset": [1]}]})",
         R"({"caster_animation": {}, "persistent_vfx": [{"vfx": "a", "attach_to": "Caster"}]})"})
        EXPECT_FALSE(read<vx::AbilityVisuals>(text)) << text;
    // The audio block can be left out, but null isn't accepted for it. An object may name just
    // some of the sounds, yet an array of two is refused.
    EXPECT_FALSE(read<vx::AbilityAudio>("null"));
    EXPECT_FALSE(read<vx::AbilityAudio>(R"(["a", null])"));
    EXPECT_EQ(read<vx::AbilityVisuals>(R"({"targeting_preview": null})").error().message,
              "missing field `caster_animation`");
}

// The JSON type decides the form: a string is a plain image, an object an atlas cell, null no
// picture. Unknown keys such as `tint` are skipped.
TEST(RenderableReading, StringAtlasOrNull) {
    EXPECT_EQ(*read<Renderable>(R"("bow")"), Renderable{Renderable::Image{"bow"}});
    EXPECT_EQ(*read<Renderable>(R"({"image": "icons", "atlas": "grid", "index": 7, "tint": "red"})"),
              (Renderable{Renderable::ImageAtlas{"icons", "grid", 7}}));
    EXPECT_TRUE(read<Renderable>("null")->is_none());
    // Only the atlas cell is an object: its own refusal is the one given.
    const std::string mismatch = "data did not match any variant of untagged enum Renderable";
    // The object belongs to one form, so even `{}` gets that form's refusal, for its first missing
    // key. An atlas cell has no array form here, unlike many other records.
    const Refusal refused[] = {
        {R"({"image": "icons", "atlas": "grid"})", "index", "missing field `index` at line 1 column 1"},
        {R"({"image": "icons", "atlas": "grid", "index": -1})", "index",
         "invalid value: integer `-1`, expected u32 at line 1 column 46"},
        {"{}", "image", "missing field `image` at line 1 column 1"},
        {"5", "", mismatch},
        {"[]", "", mismatch},
        {"true", "", mismatch},
        {R"(["icons", "grid", 1])", "", mismatch},
    };
    for (const auto& c : refused)
        expect_refused<Renderable>(c);
}

// Every block that is read in several forms names, through the file's own reader, the field and
// line at fault inside it, not the block alone.
TEST(BlockReading, AFaultInsideABlockOfSeveralFormsNamesItsFieldAndLine) {
    enum class File : std::uint8_t { Ability, Item, Status, Template };
    // Runs the text through the reader for that kind of file and returns the error of the first
    // definition it skipped. A faulty definition is expected to be listed as skipped, not to fail
    // the whole file.
    auto first_refusal = [](File file, const std::string& text) -> engine::json::Error {
        // Generic, because the readers return different result types that share a `skipped` list.
        // If nothing was skipped, it returns a made-up error that can't match an expected one, so
        // the case fails with a clear message instead of reading an empty list.
        auto first = [](const auto& read) {
            if (!read || read->skipped.empty())
                return engine::json::custom("the file failed, or skipped no definition");
            return read->skipped.front().error;
        };
        switch (file) {
        case File::Ability:
            return first(read_ability_def_set(text));
        case File::Item:
            return first(duskmere::gameplay::items::item_def::read_item_file(text));
        case File::Status:
            return first(status::def::read_status_file(text));
        case File::Template:
            return first(duskmere::spawning::template_file::read_template_file(text));
        }
        // Reached only for a value outside the enum; it gives the lambda a result on that path
        // too.
        return engine::json::custom("no such file");
    };
    // The ability's other required keys follow the block under test.
    const std::string rest = R"(, "targeting": )" + std::string(TARGETING) + R"(, "visuals": )" +
                             std::string(VISUALS) + "}]";
    const std::string ability = R"([{"id": "slash", "name": "Slash", "category": "attack",
)";
    const struct {
        File file;
        std::string text;
        std::string path;
        std::string error;
    } cases[] = {
        {File::Ability, ability + R"(  "execution": {"charge_duration_turns": "one", "commitment": "optional_release",
                "interruption": {}, "revalidation": {}, "completion_trigger": "start_of_turn"})" + rest,
         "execution.charge_duration_turns", "invalid type: string \"one\", expected u32 at line 2 column 42"},
        {File::Ability, ability + R"(  "execution": {"delay_turns": 2,
                "revalidation": {"validate_range": "yes"}, "detonation_condition": "start_of_turn"})" + rest,
         "execution.revalidation.validate_range",
         "invalid type: string \"yes\", expected a boolean at line 3 column 52"},
        {File::Ability, ability + R"(  "execution": {"delay_turns": 2,
                "revalidation": {}})" + rest,
         "execution.detonation_condition", "missing field `detonation_condition` at line 2 column 16"},
        {File::Ability, ability + R"(  "execution": {"turns": 2})" + rest, "execution",
         "data did not match any variant of untagged enum AbilityExecutionDef at line 2 column 16"},
        {File::Ability, ability + R"(  "icon": {"image": "icons", "atlas": "ability_icons",
           "index": "3"})" + rest,
         "icon.index", "invalid type: string \"3\", expected u32 at line 3 column 21"},
        {File::Ability, ability + R"(  "visuals": {"caster_animation": {"intro": "cast",
           "release": 5}}, "targeting": )" + std::string(TARGETING) + "}]",
         "visuals.caster_animation.release", "invalid type: integer `5`, expected a string at line 3 column 23"},
        {File::Item, R"([{"id": "potion", "name": "Potion", "kind": "material",
  "icon": {"image": "icons",
           "atlas": "icons"}}])",
         "icon.index", "missing field `index` at line 2 column 11"},
        {File::Status, R"([{"id": "burn", "name": "Burn",
  "icon": {"image": 3, "atlas": "icons", "index": 1}}])",
         "icon.image", "invalid type: integer `3`, expected a string at line 2 column 21"},
        {File::Template, R"([{"id": "wolf",
  "sprite": {"atlas": "wolf",
             "animation": 7}}])",
         "sprite.animation", "invalid type: integer `7`, expected a string at line 3 column 27"},
        {File::Template, R"([{"id": "wolf",
  "sprite": {"atlas": "wolf", "atlas": "fox", "animation": "idle"}}])",
         "sprite.atlas", "duplicate field `atlas` at line 2 column 31"},
        {File::Template, R"([{"id": "wolf", "sprite": 5}])", "sprite",
         "data did not match any variant of untagged enum SpawnSprite at line 1 column 27"},
    };
    for (const auto& c : cases) {
        // Adds the text to the failure output, since both checks below compare only the error.
        SCOPED_TRACE(c.text);
        const engine::json::Error error = first_refusal(c.file, c.text);
        EXPECT_EQ(error.path, c.path) << error.to_string();
        EXPECT_EQ(error.to_string(), c.error);
    }
}

} // namespace definition_reading_test
