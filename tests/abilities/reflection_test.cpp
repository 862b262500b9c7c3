// Run-time type descriptions of the ability types: identity, field and variant tables, apply,
// conversion, comparison, hashing, clones, dynamic forms and registration.
#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/abilities/ability_def.hpp"

#include <gtest/gtest.h>

namespace r = engine::reflect;
using namespace duskmere::gameplay::abilities;
using namespace duskmere::gameplay::abilities::actions;
namespace ad = ability_def;
namespace ex = execution;
namespace tg = targeting;
namespace vx = visuals;
using norrick_dice::Dice;

namespace reflection_test {

// Collects the names in index order. A field without a name, as in a tuple, gives "?". Callers
// pass references to temporaries, which is sound because those live until the end of the whole
// comparison.
std::vector<std::string> field_names(r::Ref value) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r::field_count(value); ++i)
        out.emplace_back(r::name_at(value, i).value_or("?"));
    return out;
}

// Copies the path into a string so that it can be compared and printed on its own.
template <class T> std::string path() {
    return std::string(r::type_path_of<T>().type_path);
}

TEST(AbilityReflection, TypePathsAndDeclarationOrders) {
    EXPECT_EQ(path<DamageAction>(), "duskmere::gameplay::abilities::actions::DamageAction");
    EXPECT_EQ(path<common::AbilityCategory>(), "duskmere::gameplay::abilities::common::AbilityCategory");
    EXPECT_EQ(path<ad::AbilityUsageRules>(), "duskmere::gameplay::abilities::ability_def::AbilityUsageRules");
    EXPECT_EQ(path<tg::RangeDef>(), "duskmere::gameplay::abilities::targeting::RangeDef");
    EXPECT_EQ(path<ex::RevalidationRules>(), "duskmere::gameplay::abilities::execution::RevalidationRules");
    EXPECT_EQ(path<vx::VfxAnchor>(), "duskmere::gameplay::abilities::visuals::VfxAnchor");
    auto p = r::type_path_of<common::AbilityCategory>();
    // The full path splits into the module, "::" and the short path. For a type without template
    // arguments the short path and the bare identifier are the same.
    EXPECT_EQ(p.short_path, "AbilityCategory");
    EXPECT_EQ(p.ident, "AbilityCategory");
    EXPECT_EQ(p.module(), "duskmere::gameplay::abilities::common");
    // The first segment of the path.
    EXPECT_EQ(r::crate_name(r::as_ref(common::AbilityCategory::Spell)), "duskmere");

    // The order matters beyond this test: fields are addressed by index as well as by name, so
    // reordering the members of a record changes what an index means.
    EXPECT_EQ(field_names(r::as_ref(SpawnEntityAction{})),
              (std::vector<std::string>{"prefab", "spawn_on", "team_rule", "placement_rule", "duration"}));
    EXPECT_EQ(field_names(r::as_ref(tg::TargetingDef{})),
              (std::vector<std::string>{"origin", "range", "selection", "filters", "aim_rules", "preview"}));
    EXPECT_EQ(field_names(r::as_ref(ex::ChanneledAbilityDef{})),
              (std::vector<std::string>{"min_turns", "max_turns", "upkeep_costs", "interruption",
                                        "per_turn_effect", "completion_trigger"}));
    EXPECT_EQ(field_names(r::as_ref(ad::AbilityUiHints{})),
              (std::vector<std::string>{"show_targeting_overlay", "show_predicted_path",
                                        "show_affected_tiles", "intent"}));
    EXPECT_EQ(field_names(r::as_ref(vx::AbilityAnimationCue{})),
              (std::vector<std::string>{"event", "animation_event_name"}));
    // The record has six fields, 0 to 5, so 6 is the first index out of range. It yields a null
    // reference and not an error; an unknown name likewise yields no index.
    EXPECT_FALSE(r::field_at(r::as_ref(tg::TargetingDef{}), 6).ptr);
    EXPECT_FALSE(r::index_of(r::as_ref(tg::TargetingDef{}), "shape"));
    EXPECT_EQ(r::index_of(r::as_ref(vx::ImpactVfxDef{}), "offset"), 2u);

    // Variant indices and names follow the declarations, not the JSON names.
    struct V {
        // A reference only: the table does not own the values it describes.
        r::Ref value;
        std::size_t index;
        std::string name;
    };
    // These values are named locals because the table below keeps references to them. A temporary
    // written into the table would be gone before the loop reads it.
    const AbilityAction wait = WaitAction{};
    const vx::CasterAnimationSet staged{vx::CasterAnimationSet::Staged{}};
    const auto heal = common::AbilityTag::Heal;
    const auto idle = ad::AbilityIntent::Idle;
    const auto passive = common::AbilityCategory::PassiveTriggered;
    const auto own = ad::AbilityTargetType::Own;
    const auto any = tg::FactionTargetRule::Any;
    // Indices count from zero, so Wait at 14 is the fifteenth action kind. Inserting a variant in
    // the middle of a declaration would shift those after it and break these rows.
    const V variants[] = {
        {r::as_ref(wait), 14, "Wait"},    {r::as_ref(heal), 17, "Heal"},
        {r::as_ref(idle), 6, "Idle"},     {r::as_ref(passive), 4, "PassiveTriggered"},
        {r::as_ref(own), 0, "Own"},       {r::as_ref(any), 4, "Any"},
        {r::as_ref(staged), 1, "Staged"},
    };
    for (const V& v : variants) {
        EXPECT_EQ(r::variant_index(v.value), v.index) << v.name;
        EXPECT_EQ(r::variant_name(v.value), v.name);
    }
    tg::EffectShape path_shape{tg::EffectShape::Path{3}};
    EXPECT_EQ(r::variant_index(r::as_ref(path_shape)), 7u);
    tg::EffectShape line{tg::EffectShape::Line{4, true}};
    // An enumeration value shows the fields of the variant it holds at the moment, not those of
    // all its variants.
    EXPECT_EQ(field_names(r::as_ref(line)), (std::vector<std::string>{"length", "pierce"}));
    tg::EffectShape pattern{tg::EffectShape::CustomPattern{"x"}};
    // This variant holds its text as an unnamed tuple field: it can be counted and reached by
    // index, but asking for its name gives nothing.
    EXPECT_EQ(r::field_count(r::as_ref(pattern)), 1u);
    EXPECT_FALSE(r::name_at(r::as_ref(pattern), 0));
    EXPECT_EQ(r::field_count(r::as_ref(staged)), 5u);
    EXPECT_EQ(r::index_of(r::as_ref(staged), "recovery"), 3u);
    // A name the held variant does not have yields a null reference.
    EXPECT_FALSE(r::field(r::as_ref(staged), "animation").ptr);
    // Every action is wrapped the same way, as a tuple variant whose only field, number 0, is the
    // record. This is why the tests below pass their data as a tuple.
    EXPECT_TRUE(r::is_variant(r::as_ref(wait), r::VariantKind::Tuple));
    EXPECT_FALSE(r::name_at(r::as_ref(wait), 0));
    // The path of the type, then "::" and the variant name.
    EXPECT_EQ(r::variant_path(r::as_ref(DamageType::Fire)),
              "duskmere::gameplay::abilities::actions::DamageType::Fire");
    EXPECT_EQ(r::variant_path(r::as_ref(tg::TargetKind::Corpse)),
              "duskmere::gameplay::abilities::targeting::TargetKind::Corpse");
}

TEST(AbilityReflection, ApplyFollowsTheRulesForEachShape) {
    // A record takes the fields the source names, in the source's order, until the first error.
    HitRules hit{false, false, 10};
    // Names one real field and one unknown. The accuracy goes from 10 to 75, the unknown name is
    // passed over, and the two flags that are not mentioned keep their values.
    r::DynamicStruct partial;
    partial.insert("base_accuracy", std::int32_t{75});
    partial.insert("unknown", std::string("ignored"));
    ASSERT_TRUE(r::try_apply(r::as_mut(hit), r::as_ref(partial)));
    EXPECT_EQ(hit, (HitRules{false, false, 75}));
    r::DynamicStruct wrong;
    // The order of the inserts is what is tested. The accuracy is applied first and stays at 5,
    // then the integer offered for can_miss is refused. A record is not rolled back when a later
    // field fails.
    wrong.insert("base_accuracy", std::int32_t{5});
    wrong.insert("can_miss", std::int32_t{1});
    auto err = r::try_apply(r::as_mut(hit), r::as_ref(wrong));
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().message(), "`i32` is not `bool`");
    EXPECT_EQ(hit.base_accuracy, 5);
    r::DynamicList list;
    HealAction heal{ActionTarget::Caster, Dice::Static{1}};
    // The kinds are compared before any content, so even an empty list cannot be applied to a
    // record.
    EXPECT_EQ(r::try_apply(r::as_mut(heal), r::as_ref(list)).error().message(),
              "attempted to apply `List` to `Struct`");

    // Unit enumerations switch by exact variant name.
    auto type = DamageType::Slash;
    ASSERT_TRUE(r::try_apply(r::as_mut(type), r::as_ref(r::DynamicEnum("Fire"))));
    EXPECT_EQ(type, DamageType::Fire);
    // Names are compared with their case: "fire" is unknown although "Fire" exists. The value set
    // before stays.
    EXPECT_EQ(r::try_apply(r::as_mut(type), r::as_ref(r::DynamicEnum("fire"))).error().message(),
              "variant with name `fire` does not exist on enum "
              "`duskmere::gameplay::abilities::actions::DamageType`");
    EXPECT_EQ(type, DamageType::Fire);
    auto target_type = ad::AbilityTargetType::Enemy;
    ASSERT_TRUE(r::try_apply(r::as_mut(target_type), r::as_ref(r::DynamicEnum("AnyOccupied"))));
    EXPECT_EQ(target_type, ad::AbilityTargetType::AnyOccupied);

    // Switching an action needs a convertible record at field 0; a failed switch changes nothing.
    AbilityAction action = DamageAction{ActionTarget::Caster, Dice::Static{3}, DamageType::Ice, {}};
    const AbilityAction before = action;
    // The name is known, but without data there is no field 0 to build the new record from.
    EXPECT_EQ(r::try_apply(r::as_mut(action), r::as_ref(r::DynamicEnum("Heal"))).error().message(),
              "enum variant `Heal` doesn't have a field named `.0`");
    r::DynamicTuple pull_data;
    pull_data.insert(PullAction{ActionTarget::Caster, 2});
    // The tuple holds a complete record of the wrong type. A concrete type is not taken apart
    // field by field to fit another, even where field names agree.
    EXPECT_EQ(r::try_apply(r::as_mut(action), r::as_ref(r::DynamicEnum("Heal", 2, std::move(pull_data))))
                  .error()
                  .message(),
              "`duskmere::gameplay::abilities::actions::PullAction` is not "
              "`duskmere::gameplay::abilities::actions::HealAction`");
    // Unlike a record, which keeps the fields applied before an error, a switch builds the new
    // variant first and replaces the old one only when that has worked.
    EXPECT_EQ(action, before);
    // The same variant applies field 0 to the held record and ignores further fields.
    AbilityAction healing = HealAction{ActionTarget::Caster, Dice::Static{1}};
    r::DynamicStruct new_target;
    // Only the target is named. That suffices because the variant stays the same and its record is
    // patched in place, where a switch would need the amount too.
    new_target.insert("target", r::DynamicEnum("PrimaryTarget", 1));
    r::DynamicTuple heal_data;
    heal_data.insert(std::move(new_target));
    // The second tuple field has no counterpart in the action and is passed over without an error.
    heal_data.insert(std::int32_t{9});
    ASSERT_TRUE(r::try_apply(r::as_mut(healing), r::as_ref(r::DynamicEnum("Heal", 2, std::move(heal_data)))));
    EXPECT_EQ(healing.get_if<HealAction>()->target, ActionTarget::PrimaryTarget);

    // A record variant switch needs every field of the new variant.
    SpawnPlacementRule rule{SpawnPlacementRule::ExactTileOnly{}};
    // The right name with an empty record: the missing field is reported by its name, where tuple
    // variants report it as ".0".
    EXPECT_EQ(
        r::try_apply(r::as_mut(rule), r::as_ref(r::DynamicEnum("NearestValidTile", 1, r::DynamicStruct{})))
            .error()
            .message(),
        "enum variant `NearestValidTile` doesn't have a field named `max_radius`");
    r::DynamicStruct radius;
    radius.insert("max_radius", std::uint32_t{3});
    ASSERT_TRUE(
        r::try_apply(r::as_mut(rule), r::as_ref(r::DynamicEnum("NearestValidTile", 1, std::move(radius)))));
    EXPECT_EQ(rule, SpawnPlacementRule{SpawnPlacementRule::NearestValidTile{3}});

    tg::RangeDef range{tg::RangeDef::Fixed{3}};
    r::DynamicStruct min_only;
    min_only.insert("min", std::uint32_t{1});
    // Only the minimum is given, and the present value holds a Fixed range from which no maximum
    // could be taken over.
    EXPECT_EQ(r::try_apply(r::as_mut(range), r::as_ref(r::DynamicEnum("MinMax", 2, std::move(min_only))))
                  .error()
                  .message(),
              "enum variant `MinMax` doesn't have a field named `max`");
    r::DynamicTuple flag;
    flag.insert(true);
    // The variant stays the same here, so the field itself is applied, and a bool is not accepted
    // for an unsigned integer. After both failures the range is still Fixed with 3.
    EXPECT_EQ(r::try_apply(r::as_mut(range), r::as_ref(r::DynamicEnum("Fixed", 1, std::move(flag))))
                  .error()
                  .message(),
              "`bool` is not `u32`");
    EXPECT_EQ(range, tg::RangeDef{tg::RangeDef::Fixed{3}});

    vx::CasterAnimationSet single{vx::CasterAnimationSet::Single{"attack"}};
    r::DynamicStruct stages;
    // Four of the five stages are given, each as an empty optional. An empty value still has to be
    // present as a field, so leaving out "recovery" fails the switch.
    for (const char* name : {"intro", "looped_cast", "release", "interrupt"})
        stages.insert(name, r::DynamicEnum("None", 0));
    EXPECT_EQ(r::try_apply(r::as_mut(single), r::as_ref(r::DynamicEnum("Staged", 1, std::move(stages))))
                  .error()
                  .message(),
              "enum variant `Staged` doesn't have a field named `recovery`");
    EXPECT_EQ(single, vx::CasterAnimationSet{vx::CasterAnimationSet::Single{"attack"}});

    // Switching needs no index or data for a unit variant; its name is enough.
    ex::FailureHandling handling = ex::FailureHandling::Fizzle;
    ASSERT_TRUE(r::try_apply(r::as_mut(handling), r::as_ref(r::DynamicEnum("RefundFullCost"))));
    EXPECT_EQ(handling, ex::FailureHandling::RefundFullCost);
}

TEST(AbilityReflection, ListsGrowButNeverShrink) {
    SpawnProjectileAction arrow{"arrow",
                                ProjectileOrigin::Caster,
                                ProjectileTargeting::TargetEntity,
                                {WaitAction{1}, WaitAction{2}, WaitAction{3}},
                                {}};
    // Elements are applied by position. Two values onto the list 1, 2, 3 give 10, 20, 3: the tail
    // beyond the source stays.
    r::DynamicList two;
    two.push(AbilityAction(WaitAction{10}));
    two.push(AbilityAction(WaitAction{20}));
    ASSERT_TRUE(r::try_apply(r::as_mut(arrow.on_hit), r::as_ref(two)));
    EXPECT_EQ(arrow.on_hit, (std::vector<AbilityAction>{WaitAction{10}, WaitAction{20}, WaitAction{3}}));
    // The source now has four elements against three. The first three are applied in place and the
    // fourth is appended, which is why index 3 holds the heal.
    two.push(AbilityAction(WaitAction{30}));
    two.push(AbilityAction(HealAction{ActionTarget::Caster, Dice::Static{1}}));
    ASSERT_TRUE(r::try_apply(r::as_mut(arrow.on_hit), r::as_ref(two)));
    ASSERT_EQ(arrow.on_hit.size(), 4u);
    EXPECT_EQ(arrow.on_hit[3].index(), 2u);

    // An element that cannot become an action ends the apply; the elements before it stay.
    r::DynamicList bad;
    bad.push(AbilityAction(WaitAction{7}));
    // With the first 7 this makes five good elements before the bad one. Four overwrite what is
    // there, turning the heal at index 3 into a wait, the fifth is appended, and the string fails.
    // The list is left with five elements, partly changed.
    for (int i = 0; i < 4; ++i)
        bad.push(AbilityAction(WaitAction{8}));
    bad.push(std::string("not an action"));
    auto err = r::try_apply(r::as_mut(arrow.on_hit), r::as_ref(bad));
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().code, r::ApplyError::Code::MismatchedTypes);
    // The second text of the error names the type that was expected.
    EXPECT_EQ(err.error().second, "duskmere::gameplay::abilities::actions::AbilityAction");
    EXPECT_EQ(arrow.on_hit.size(), 5u);
    EXPECT_EQ(arrow.on_hit[0], AbilityAction(WaitAction{7}));

    ad::AbilityUsageRules usage;
    // Applying rules that allow only enemies does not narrow the list. The default list has two
    // entries; the first is overwritten and AnyOccupied stays. Code that wants to replace a list
    // has to assign it.
    ad::AbilityUsageRules enemy_only{true, false, {ad::AbilityTargetType::Enemy}};
    ASSERT_TRUE(r::try_apply(r::as_mut(usage), r::as_ref(enemy_only)));
    EXPECT_EQ(usage.allowed_targets,
              (std::vector{ad::AbilityTargetType::Enemy, ad::AbilityTargetType::AnyOccupied}));
}

TEST(AbilityReflection, ConversionNeedsEveryFieldAndKnowsNoDefaults) {
    r::DynamicStruct spawn;
    spawn.insert("prefab", std::string("wolf"));
    spawn.insert("spawn_on", r::DynamicEnum("SelectedTile", 3));
    spawn.insert("team_rule", r::DynamicEnum("Neutral", 1));
    spawn.insert("placement_rule", r::DynamicEnum("AnyAffectedTile", 2));
    // Four of the five fields are there. The optional duration counts as missing until it is given
    // as an explicit "None", which is the one addition that makes the second attempt succeed.
    EXPECT_FALSE(r::from_reflect<SpawnEntityAction>(r::as_ref(spawn)));
    spawn.insert("duration", r::DynamicEnum("None", 0));
    auto built = r::from_reflect<SpawnEntityAction>(r::as_ref(spawn));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->team_rule, SpawnTeamRule::Neutral);

    // Unit variants convert by name alone, whatever else the source carries or represents.
    r::DynamicTuple extra;
    extra.insert(std::int32_t{1});
    r::DynamicEnum caster("Caster", 5, std::move(extra));
    EXPECT_EQ(r::from_reflect<ActionTarget>(r::as_ref(caster)), ActionTarget::Caster);
    r::DynamicEnum neutral("Neutral", 0);
    // The source claims to stand for another enumeration. The claim is not checked; the name
    // "Neutral" decides.
    neutral.set_represented_type(&r::type_info_of<ProjectileOrigin>());
    EXPECT_EQ(r::from_reflect<SpawnTeamRule>(r::as_ref(neutral)), SpawnTeamRule::Neutral);
    // A plain string holding the right name is refused: the source must itself be an enumeration.
    EXPECT_FALSE(r::from_reflect<SpawnTeamRule>(r::as_ref(std::string("Neutral"))));
    EXPECT_EQ(r::from_reflect<ad::AbilityTargetType>(r::as_ref(r::DynamicEnum("Own"))),
              ad::AbilityTargetType::Own);
    // Only declared names count. "Own" is one and "self" is not, and the lower-case "summon" below
    // fails in the same way.
    EXPECT_FALSE(r::from_reflect<ad::AbilityTargetType>(r::as_ref(r::DynamicEnum("self"))));
    EXPECT_FALSE(r::from_reflect<tg::TargetKind>(r::as_ref(r::DynamicEnum("summon"))));

    r::DynamicStruct hints;
    hints.insert("show_targeting_overlay", true);
    hints.insert("show_predicted_path", false);
    hints.insert("show_affected_tiles", true);
    // The intent is missing. A default-constructed value would have one, but conversion does not
    // fall back on it.
    EXPECT_FALSE(r::from_reflect<ad::AbilityUiHints>(r::as_ref(hints)));
    hints.insert("intent", r::DynamicEnum("Support", 5));
    EXPECT_EQ(r::from_reflect<ad::AbilityUiHints>(r::as_ref(hints)),
              (ad::AbilityUiHints{true, false, true, ad::AbilityIntent::Support}));

    // Fields that JSON may leave out are required here.
    r::DynamicStruct costs = r::to_dynamic_struct(r::as_ref(ex::AbilityCosts{2, 3, 0, 0, 0}));
    EXPECT_EQ(r::from_reflect<ex::AbilityCosts>(r::as_ref(costs)), (ex::AbilityCosts{2, 3, 0, 0, 0}));
    r::DynamicStruct no_mana;
    no_mana.insert("action_points", std::uint32_t{1});
    // One cost out of five is not enough; the others are not taken as zero.
    EXPECT_FALSE(r::from_reflect<ex::AbilityCosts>(r::as_ref(no_mana)));
    r::DynamicStruct filters = r::to_dynamic_struct(r::as_ref(tg::TargetFilters{}));
    // Default values survive the round trip, since their empty lists and optionals are written out
    // as fields.
    EXPECT_TRUE(r::from_reflect<tg::TargetFilters>(r::as_ref(filters)));
    r::DynamicStruct visuals = r::to_dynamic_struct(r::as_ref(vx::AbilityVisuals{}));
    EXPECT_TRUE(r::from_reflect<vx::AbilityVisuals>(r::as_ref(visuals)));
    r::DynamicStruct offset_wide;
    offset_wide.insert("vfx", std::string("v"));
    offset_wide.insert("attach_to_target", true);
    r::DynamicTuple wide;
    // The literals are doubles. Numbers are not converted to another width, so the offset cannot
    // be built and the whole record fails, although every name is right.
    wide.insert(1.0);
    wide.insert(2.0);
    offset_wide.insert("offset", std::move(wide));
    EXPECT_FALSE(r::from_reflect<vx::ImpactVfxDef>(r::as_ref(offset_wide)));
}

TEST(AbilityReflection, ComparisonHashCloneAndDynamicForms) {
    HitRules hit{true, false, 90};
    r::DynamicStruct same = r::to_dynamic_struct(r::as_ref(hit));
    EXPECT_EQ(r::partial_eq(r::as_ref(hit), r::as_ref(same)), true);
    // One extra field makes the two unequal, although all the real fields agree. Comparison is
    // stricter here than apply, which ignores unknown names.
    same.insert("extra", true);
    EXPECT_EQ(r::partial_eq(r::as_ref(hit), r::as_ref(same)), false);
    r::DynamicStruct wide = r::to_dynamic_struct(r::as_ref(hit));
    // The same number in a wider integer type. The values are compared with their types, so 90
    // does not equal 90 here.
    wide.insert("base_accuracy", std::int64_t{90});
    EXPECT_EQ(r::partial_eq(r::as_ref(hit), r::as_ref(wide)), false);

    // The hash is optional. A true result means that one exists, whatever its value.
    EXPECT_TRUE(r::reflect_hash(r::as_ref(DamageType::Fire)));
    EXPECT_EQ(r::reflect_hash(r::as_ref(DamageType::Fire)), r::reflect_hash(r::as_ref(DamageType::Fire)));
    EXPECT_NE(r::reflect_hash(r::as_ref(DamageType::Fire)), r::reflect_hash(r::as_ref(DamageType::Ice)));
    EXPECT_TRUE(r::reflect_hash(r::as_ref(ad::AbilityIntent::Idle)));
    // A variant with an integer inside can be hashed too.
    EXPECT_TRUE(r::reflect_hash(r::as_ref(SpawnPlacementRule{SpawnPlacementRule::NearestValidTile{2}})));
    // An action holding a wait offers no hash, and neither do the records below. Such values
    // cannot be keyed by this hash.
    EXPECT_FALSE(r::reflect_hash(r::as_ref(AbilityAction(WaitAction{1}))));
    EXPECT_FALSE(r::reflect_hash(r::as_ref(hit)));
    EXPECT_FALSE(r::reflect_hash(r::as_ref(ad::AbilityUiHints{})));

    ad::AbilityUsageRules a{true, false, {ad::AbilityTargetType::Enemy, ad::AbilityTargetType::Ally}};
    ad::AbilityUsageRules b{true, false, {ad::AbilityTargetType::Ally, ad::AbilityTargetType::Enemy}};
    // The same two targets in another order are not equal: the lists are compared by position. The
    // comparison returns an optional, so expecting false demands a definite answer and not a
    // missing one.
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(b)), false);
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(a)), true);
    tg::EffectShape c2{tg::EffectShape::Circle{2}}, s2{tg::EffectShape::Square{2}};
    EXPECT_EQ(r::partial_eq(r::as_ref(c2), r::as_ref(c2)), true);
    // Both hold the number 2, but the variants differ.
    EXPECT_EQ(r::partial_eq(r::as_ref(c2), r::as_ref(s2)), false);
    EXPECT_EQ(r::partial_eq(r::as_ref(tg::RangeDef{}), r::as_ref(hit)), false);

    // Clones are deep and keep the exact type; nested projectiles included.
    SpawnProjectileAction inner{
        "inner", ProjectileOrigin::Caster, ProjectileTargeting::Direction, {WaitAction{1}}, {}};
    // The inner projectile is used in both lists, so the copy and the dynamic form below have to
    // descend through two levels on each side.
    AbilityAction tree = SpawnProjectileAction{
        "outer", ProjectileOrigin::SelectedTile, ProjectileTargeting::TargetTile, {inner}, {inner}};
    auto copy = r::clone_and_take(tree);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, tree);
    auto dynamic = r::to_dynamic(r::as_ref(tree));
    EXPECT_TRUE(r::is_dynamic(dynamic.ref()));
    // Compared by address: the dynamic value points to the one description of the type it was made
    // from.
    EXPECT_EQ(r::represented_type_info(dynamic.ref()), &r::type_info_of<AbilityAction>());
    // Starts as another kind, so the apply has to switch the variant and build the whole tree. The
    // conversion further down reaches the same result without an existing value.
    AbilityAction rebuilt = WaitAction{0};
    ASSERT_TRUE(r::try_apply(r::as_mut(rebuilt), dynamic.ref()));
    EXPECT_EQ(rebuilt, tree);
    EXPECT_EQ(r::from_reflect<AbilityAction>(dynamic.ref()), tree);

    ex::AbilityExecutionDef delayed{ex::DelayedAbilityDef{2, {}, ex::CompletionTrigger::StartOfTurn}};
    r::DynamicEnum as_dynamic = r::to_dynamic_enum(r::as_ref(delayed));
    EXPECT_EQ(as_dynamic.variant_name(), "Delayed");
    EXPECT_EQ(as_dynamic.variant_index(), 3u);
    // The dynamic form keeps the wrapping of the variant: a tuple with one field, which is the
    // record.
    EXPECT_EQ(as_dynamic.tuple().field_len(), 1u);
    // A default-constructed definition holds the first variant.
    EXPECT_EQ(r::to_dynamic_enum(r::as_ref(ex::AbilityExecutionDef{})).variant_index(), 0u);

    // Push and pull carry the same fields but are different types.
    PushAction push{ActionTarget::Caster, 2};
    // Assignment takes ownership of the box. When the type does not match, the box comes back as
    // the error with its content intact, which the downcast to the pull action confirms.
    auto refused = r::assign(r::as_mut(push), r::make_box(PullAction{ActionTarget::Caster, 2}));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().downcast<PullAction>(), nullptr);
}

TEST(AbilityReflection, DebugPrintsNameTheTypePath) {
    // Records print their full type path, whereas unit variants print the bare name. A wrapped
    // action shows both: the short variant name outside, the full path of the record inside. Text
    // that is compared against such output changes when a type moves to another namespace.
    EXPECT_EQ(r::debug_string(r::as_ref(HitRules{true, false, 5})),
              "duskmere::gameplay::abilities::actions::HitRules { can_miss: true, can_crit: false, "
              "base_accuracy: 5 }");
    EXPECT_EQ(r::debug_string(r::as_ref(DamageType::Fire)), "Fire");
    EXPECT_EQ(r::debug_string(r::as_ref(ad::AbilityUiHints{})),
              "duskmere::gameplay::abilities::ability_def::AbilityUiHints { show_targeting_overlay: true, "
              "show_predicted_path: true, show_affected_tiles: true, intent: Idle }");
    EXPECT_EQ(r::debug_string(r::as_ref(ad::AbilityTargetType::Own)), "Own");
    // A whole float keeps its decimal part, so 1 prints as 1.0.
    EXPECT_EQ(r::debug_string(r::as_ref(AbilityAction(WaitAction{1}))),
              "Wait(duskmere::gameplay::abilities::actions::WaitAction { duration_seconds: 1.0 })");
}

TEST(AbilityReflection, Registration) {
    r::TypeRegistry registry;
    // Registering the action type alone must also bring in the types its variants lead to; the
    // loop below looks each of them up by path.
    EXPECT_TRUE(registry.register_type<AbilityAction>());
    const char* records[] = {"MoveCasterAction",  "DamageAction",          "HealAction",
                             "ApplyStatusAction", "RemoveStatusAction",    "PushAction",
                             "PullAction",        "TeleportAction",        "SpawnEntityAction",
                             "SpawnHazardAction", "SpawnProjectileAction", "ModifyTerrainAction",
                             "PlayVfxAction",     "PlaySfxAction",         "WaitAction",
                             "HitRules",          "ActionTarget",          "DamageType",
                             "SpawnLocation",     "SpawnTeamRule",         "SpawnPlacementRule",
                             "CasterMoveMode",    "ProjectileOrigin",      "ProjectileTargeting",
                             "AbilityAction"};
    for (const char* name : records) {
        const auto* reg =
            registry.get_with_type_path(std::string("duskmere::gameplay::abilities::actions::") + name);
        ASSERT_NE(reg, nullptr) << name;
        // Exactly two pieces of type data, the two checked next. Attaching another to one of these
        // types changes this count.
        EXPECT_EQ(reg->data_len(), 2u) << name;
        EXPECT_NE(reg->data<r::ReflectFromPtr>(), nullptr);
        EXPECT_NE(reg->data<r::ReflectFromReflect>(), nullptr);
    }
    // Field types that are not ability types are reached as well: numbers, text, dice, and the
    // optional and list instances used inside the actions.
    for (const auto& ops :
         {&r::ops_of<norrick_dice::Dice>(), &r::ops_of<std::uint32_t>(), &r::ops_of<std::int32_t>(),
          &r::ops_of<float>(), &r::ops_of<bool>(), &r::ops_of<std::string>(),
          &r::ops_of<std::optional<std::uint32_t>>(), &r::ops_of<std::vector<AbilityAction>>()})
        EXPECT_TRUE(registry.contains(ops->key()));
    const std::size_t size = registry.size();
    // A second registration reports false and adds nothing, so the call can be repeated without
    // growing the registry.
    EXPECT_FALSE(registry.register_type<AbilityAction>());
    EXPECT_EQ(registry.size(), size);

    r::TypeRegistry usage;
    usage.register_type<ad::AbilityUsageRules>();
    EXPECT_TRUE(usage.contains(r::type_key<bool>()));
    EXPECT_TRUE(usage.contains(r::type_key<std::vector<ad::AbilityTargetType>>()));
    EXPECT_TRUE(usage.contains(r::type_key<ad::AbilityTargetType>()));
    // The rules themselves, bool, the list and its element type. The two bool fields share one
    // entry.
    EXPECT_EQ(usage.size(), 4u);

    // The application's registry holds every described ability type from the start, and no
    // description of the asset types.
    r::TypeRegistry all;
    // Fills the registry without naming a single type here, so a type missing from the full
    // registration shows up in the loop below by its path.
    r::register_all_types(all);
    for (const char* p : {"duskmere::gameplay::abilities::common::AbilityTag",
                          "duskmere::gameplay::abilities::common::AbilityCategory",
                          "duskmere::gameplay::abilities::ability_def::AbilityIntent",
                          "duskmere::gameplay::abilities::ability_def::AbilityTargetType",
                          "duskmere::gameplay::abilities::ability_def::AbilityUiHints",
                          "duskmere::gameplay::abilities::ability_def::AbilityUsageRules",
                          "duskmere::gameplay::abilities::targeting::TargetingDef",
                          "duskmere::gameplay::abilities::execution::AbilityExecutionDef",
                          "duskmere::gameplay::abilities::visuals::AbilityAudio",
                          "duskmere::gameplay::abilities::visuals::AbilityAnimationCue"})
        EXPECT_NE(all.get_with_type_path(p), nullptr) << p;
    // The definition and its index are assets and have no description, so looking them up by path
    // gives null, although their parts are registered.
    EXPECT_EQ(all.get_with_type_path("duskmere::gameplay::abilities::ability_def::AbilityDef"), nullptr);
    EXPECT_EQ(all.get_with_type_path("duskmere::gameplay::abilities::ability_def::AbilityDefIndex"), nullptr);
    // The short name leads to an entry too, with no module in front of it.
    EXPECT_NE(all.get_with_short_type_path("AbilityUsageRules"), nullptr);
}

} // namespace reflection_test
