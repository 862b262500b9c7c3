// Applying reflected values, building records from them, and typed assignment.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "tests/reflect/helpers.hpp"

using namespace fixture;

namespace {

// Reduces the outcome to text so that success and each error can be compared in one line. The
// target is really changed, also by the part of a failing apply that came before the error.
std::string apply_error(r::Mut target, r::Ref other) {
    auto res = r::try_apply(target, other);
    return res ? "ok" : res.error().message();
}

} // namespace

TEST(ReflectApply, RecordsTakeFieldsByNameInTheOthersOrder) {
    // The two records differ in every field, so equality afterwards means that each one was
    // carried over.
    DamageAction a{ActionTarget::Caster, fixed(1), DamageType::Ice, HitRules{false, false, 1}};
    DamageAction b{ActionTarget::SelectedTile, rolled(2, 6), DamageType::Fire, HitRules{true, true, 90}};
    EXPECT_EQ(apply_error(r::as_mut(a), r::as_ref(b)), "ok");
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(b)), true);

    PushAction push_a{ActionTarget::Caster, 1};
    PullAction pull_a{ActionTarget::Caster, 1};
    // Neither record has a "speed", and unknown names are passed over without error. The target
    // isn't mentioned in the source and so keeps its value.
    auto only_distance = dyn_struct(field("distance", std::uint32_t{5}), field("speed", 3.0f));
    EXPECT_EQ(apply_error(r::as_mut(push_a), r::as_ref(only_distance)), "ok");
    EXPECT_EQ(apply_error(r::as_mut(pull_a), r::as_ref(only_distance)), "ok");
    EXPECT_EQ(push_a.distance, 5u);
    EXPECT_EQ(pull_a.distance, 5u);
    EXPECT_EQ(push_a.target, ActionTarget::Caster);

    HealAction h{ActionTarget::PrimaryTarget, fixed(3)};
    // Source and target are different types that share just the "target" field. That one is taken,
    // and the distance stays 5.
    EXPECT_EQ(apply_error(r::as_mut(push_a), r::as_ref(h)), "ok");
    EXPECT_EQ(push_a.target, ActionTarget::PrimaryTarget);
    EXPECT_EQ(push_a.distance, 5u);
}

TEST(ReflectApply, AFailureKeepsWhatWasAppliedBeforeIt) {
    PushAction p{ActionTarget::Caster, 1};
    // Fields are applied in the order they were inserted. Here the target is already written when
    // the distance fails, and nothing is rolled back.
    r::DynamicStruct target_then_bad;
    target_then_bad.insert("target", unit_enum("PrimaryTarget"));
    target_then_bad.insert("distance", std::int32_t{4});
    EXPECT_EQ(apply_error(r::as_mut(p), r::as_ref(target_then_bad)), "`i32` is not `u32`");
    EXPECT_EQ(p.target, ActionTarget::PrimaryTarget);

    PushAction q{ActionTarget::Caster, 1};
    // The same two fields the other way round: the error comes first, so the good value after it
    // is not reached.
    r::DynamicStruct bad_then_target;
    bad_then_target.insert("distance", std::int32_t{4});
    bad_then_target.insert("target", unit_enum("PrimaryTarget"));
    EXPECT_EQ(apply_error(r::as_mut(q), r::as_ref(bad_then_target)), "`i32` is not `u32`");
    EXPECT_EQ(q.target, ActionTarget::Caster);
    EXPECT_EQ(q.distance, 1u);

    HitRules rules{false, false, 10};
    // base_accuracy is the last field of HitRules but the first in this source. It is 50 by the
    // time the text fails, which shows that the source sets the order.
    auto text_for_bool =
        dyn_struct(field("base_accuracy", std::int32_t{50}), field("can_miss", std::string("yes")));
    EXPECT_EQ(apply_error(r::as_mut(rules), r::as_ref(text_for_bool)), "`std::string` is not `bool`");
    EXPECT_EQ(rules.base_accuracy, 50);
}

TEST(ReflectApply, KindMismatchesAndUnknownVariants) {
    HitRules rules;
    DamageType fire = DamageType::Fire;
    std::uint32_t n = 3;
    HealAction h;
    std::vector<std::uint32_t> list{1};
    // The message names the kind of the source first and that of the target second.
    EXPECT_EQ(apply_error(r::as_mut(rules), r::as_ref(fire)), "attempted to apply `Enum` to `Struct`");
    EXPECT_EQ(apply_error(r::as_mut(fire), r::as_ref(n)), "attempted to apply `Opaque` to `Enum`");
    EXPECT_EQ(apply_error(r::as_mut(h), r::as_ref(list)), "attempted to apply `List` to `Struct`");

    EXPECT_EQ(apply_error(r::as_mut(fire), r::as_ref(unit_enum("Fire"))), "ok");
    EXPECT_EQ(fire, DamageType::Fire);
    EXPECT_EQ(apply_error(r::as_mut(fire), r::as_ref(unit_enum("Ice"))), "ok");
    EXPECT_EQ(fire, DamageType::Ice);
    // Variant names are matched with their case, and an unknown one leaves the current value
    // alone.
    EXPECT_EQ(apply_error(r::as_mut(fire), r::as_ref(unit_enum("fire"))),
              "variant with name `fire` does not exist on enum `fixture::abilities::actions::DamageType`");
    EXPECT_EQ(fire, DamageType::Ice);
}

TEST(ReflectApply, VariantSwitchesBuildTheNewContentsFirst) {
    AbilityAction a = damage();
    AbilityAction h = heal(ActionTarget::Caster, 7);
    EXPECT_EQ(apply_error(r::as_mut(a), r::as_ref(h)), "ok");
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(h)), true);

    struct Case {
        r::DynamicEnum other;
        std::string error;
    };
    // The rows are a variant without contents, one with the wrong record inside, and a name that
    // doesn't exist. ".0" is how the message names the first field of a tuple variant.
    Case cases[] = {
        {r::DynamicEnum("Heal", 1), "enum variant `Heal` doesn't have a field named `.0`"},
        {tuple_enum("Heal", r::make_box(WaitAction{1.0f})),
         "`fixture::abilities::actions::WaitAction` is not `fixture::abilities::actions::HealAction`"},
        {r::DynamicEnum("heal", 1), "variant with name `heal` does not exist on enum "
                                    "`fixture::abilities::actions::AbilityAction`"},
    };
    for (Case& c : cases) {
        AbilityAction d = damage();
        EXPECT_EQ(apply_error(r::as_mut(d), r::as_ref(c.other)), c.error);
        // After each failure the old Damage contents are still whole: they are replaced once the
        // new ones are complete, unlike struct fields, which are written one by one.
        EXPECT_EQ(r::partial_eq(r::as_ref(d), r::as_ref(damage())), true) << c.error;
    }

    // A source of another record with the same field names converts.
    AbilityAction d = damage();
    EXPECT_EQ(apply_error(r::as_mut(d), r::as_ref(tuple_enum("Heal", r::make_box(DamageAction{})))), "ok");
    EXPECT_EQ(r::variant_name(r::as_ref(d)), "Heal");
}

TEST(ReflectApply, SameVariantUpdatesInPlace) {
    AbilityAction a = damage();
    // The source gives just the amount. As the variant stays the same, the record inside is
    // updated and not rebuilt, so the damage type remains Fire.
    EXPECT_EQ(apply_error(r::as_mut(a), r::as_ref(tuple_enum(
                                            "Damage", r::make_box(dyn_struct(field("amount", fixed(9))))))),
              "ok");
    const auto& d = std::get<DamageAction>(a.value);
    EXPECT_EQ(r::debug_text(d.amount), "Static(9)");
    EXPECT_EQ(d.damage_type, DamageType::Fire);
    // Struct-shaped or unit sources of the same variant change nothing.
    EXPECT_EQ(
        apply_error(r::as_mut(a), r::as_ref(struct_enum("Damage", dyn_struct(field("amount", fixed(1)))))),
        "ok");
    EXPECT_EQ(apply_error(r::as_mut(a), r::as_ref(r::DynamicEnum("Damage", 0))), "ok");
    EXPECT_EQ(r::debug_text(std::get<DamageAction>(a.value).amount), "Static(9)");

    SpawnPlacementRule rule;
    EXPECT_EQ(apply_error(r::as_mut(rule),
                          r::as_ref(struct_enum("NearestValidTile",
                                                dyn_struct(field("max_radius", std::uint32_t{3}))))),
              "ok");
    EXPECT_EQ(r::debug_text(rule), "NearestValidTile { max_radius: 3 }");
    // Starts as ExactTileOnly, so both calls below have to switch. Building a struct variant needs
    // its field by name and with the exact type, and a failure leaves the old variant in place.
    SpawnPlacementRule exact;
    EXPECT_EQ(apply_error(r::as_mut(exact),
                          r::as_ref(tuple_enum("NearestValidTile", r::make_box(std::uint32_t{3})))),
              "enum variant `NearestValidTile` doesn't have a field named `max_radius`");
    EXPECT_EQ(apply_error(r::as_mut(exact),
                          r::as_ref(struct_enum("NearestValidTile",
                                                dyn_struct(field("max_radius", std::string("3")))))),
              "`std::string` is not `u32`");
    EXPECT_EQ(r::variant_name(r::as_ref(exact)), "ExactTileOnly");
    // Already in the variant, either shape updates the radius.
    EXPECT_EQ(apply_error(r::as_mut(rule),
                          r::as_ref(tuple_enum("NearestValidTile", r::make_box(std::uint32_t{5})))),
              "ok");
    EXPECT_EQ(r::debug_text(rule), "NearestValidTile { max_radius: 5 }");
}

TEST(ReflectApply, ListsGrowButNeverShrinkAndOptionalsSwitch) {
    SpawnProjectileAction p{"arrow", {push(ActionTarget::Caster, 1), push(ActionTarget::Caster, 2)}, {}};
    std::vector<AbilityAction> three{push(ActionTarget::Caster, 5), push(ActionTarget::Caster, 6), damage()};
    // Refers to the vector inside p and not to its elements, so it stays usable when the vector
    // grows and moves them.
    r::Mut on_hit = r::field_mut(r::as_mut(p), "on_hit");
    // The first two elements are updated in place and the third is added, turning distances 1 and
    // 2 into 5 and 6.
    EXPECT_EQ(apply_error(on_hit, r::as_ref(three)), "ok");
    ASSERT_EQ(p.on_hit.size(), 3u);
    EXPECT_EQ(std::get<PushAction>(p.on_hit[0].value).distance, 5u);
    EXPECT_EQ(r::variant_name(r::as_ref(p.on_hit[2])), "Damage");
    // A shorter source touches just the elements it has: the list keeps three entries, with
    // distances 9 and 6 in the first two.
    std::vector<AbilityAction> one{push(ActionTarget::Caster, 9)};
    EXPECT_EQ(apply_error(on_hit, r::as_ref(one)), "ok");
    ASSERT_EQ(p.on_hit.size(), 3u);
    EXPECT_EQ(std::get<PushAction>(p.on_hit[0].value).distance, 9u);
    EXPECT_EQ(std::get<PushAction>(p.on_hit[1].value).distance, 6u);
    EXPECT_EQ(apply_error(on_hit, r::as_ref(DamageType::Fire)), "attempted to apply `Enum` to `List`");

    SpawnEntityAction s;
    // Optionals are switched like enums, by the variant names "Some" and "None".
    EXPECT_EQ(apply_error(r::as_mut(s), r::as_ref(dyn_struct(field(
                                            "duration", tuple_enum("Some", r::make_box(std::uint32_t{4})))))),
              "ok");
    EXPECT_EQ(s.duration, 4u);
    EXPECT_EQ(apply_error(r::as_mut(s), r::as_ref(dyn_struct(field("duration", r::DynamicEnum("None", 0))))),
              "ok");
    EXPECT_EQ(s.duration, std::nullopt);
    s.duration = 2;
    // The value inside must match exactly. A signed 4 isn't converted, and the earlier 2 survives.
    EXPECT_EQ(apply_error(r::as_mut(s), r::as_ref(dyn_struct(field(
                                            "duration", tuple_enum("Some", r::make_box(std::int32_t{4})))))),
              "`i32` is not `u32`");
    EXPECT_EQ(s.duration, 2u);
}

TEST(ReflectApply, ApplyStopsTheProgramOnFailure) {
    // While this object lives, a fatal error is thrown as an exception. It has to exist before the
    // failing call, which would otherwise end the test program.
    engine::log::ThrowOnFatal intercept;
    HitRules rules;
    r::apply(r::as_mut(rules), r::as_ref(HitRules{true, true, 5}));
    EXPECT_EQ(rules.base_accuracy, 5);
    // Caught by hand because the message is checked as well. FAIL covers the case where apply
    // returns normally.
    try {
        r::apply(r::as_mut(rules), r::as_ref(DamageType::Fire));
        FAIL() << "apply of a mismatched kind returned";
    } catch (const engine::log::FatalError& e) {
        EXPECT_NE(e.message.find("MismatchedKinds { from_kind: Enum, to_kind: Struct }"), std::string::npos)
            << e.message;
    }
}

TEST(ReflectDynamic, RepresentedTypesMustBeOfTheContainersKind) {
    engine::log::ThrowOnFatal intercept;
    r::DynamicEnum e;
    EXPECT_THROW(e.set_represented_type(&r::type_info_of<HitRules>()), engine::log::FatalError);
    r::DynamicStruct s;
    EXPECT_THROW(s.set_represented_type(&r::type_info_of<DamageType>()), engine::log::FatalError);
    // The same container accepts a struct type after having refused an enum, and hands back the
    // very pointer it was given.
    s.set_represented_type(&r::type_info_of<HitRules>());
    EXPECT_EQ(s.represented_type(), &r::type_info_of<HitRules>());
}

TEST(ReflectFromReflect, BuildsWholeRecordsOrNothing) {
    // Makes a source for push or pull records with the distance left to the caller. The box is
    // moved in, so each box serves for one source.
    auto push_shape = [](r::Box distance) {
        r::DynamicStruct s;
        s.insert("target", unit_enum("PrimaryTarget"));
        s.insert_boxed("distance", std::move(distance));
        return s;
    };
    auto ok = push_shape(r::make_box(std::uint32_t{3}));
    auto built = r::from_reflect<PushAction>(r::as_ref(ok));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->target, ActionTarget::PrimaryTarget);
    EXPECT_EQ(built->distance, 3u);
    // The source carries no type of its own, so the same fields also build the other record with
    // that shape.
    EXPECT_TRUE(r::from_reflect<PullAction>(r::as_ref(ok)));
    // A surplus field doesn't prevent building; a missing or mistyped one does, as the next cases
    // show.
    ok.insert("extra", true);
    EXPECT_TRUE(r::from_reflect<PushAction>(r::as_ref(ok)));
    // Another width or signedness, or a dynamic value, where a u32 is declared.
    std::vector<r::Box> wrongs;
    wrongs.push_back(r::make_box(std::uint64_t{3}));
    wrongs.push_back(r::make_box(std::int32_t{3}));
    wrongs.push_back(r::make_box(r::DynamicStruct{}));
    for (r::Box& wrong : wrongs) {
        auto src = push_shape(std::move(wrong));
        EXPECT_FALSE(r::from_reflect<PushAction>(r::as_ref(src)));
    }

    r::DynamicStruct spawn;
    spawn.insert("prefab", std::string("wolf"));
    spawn.insert("spawn_on", unit_enum("SelectedTile"));
    spawn.insert("placement_rule", unit_enum("ExactTileOnly"));
    EXPECT_FALSE(r::from_reflect<SpawnEntityAction>(r::as_ref(spawn))); // no defaults, even for optionals
    spawn.insert("duration", unit_enum("None"));
    auto s1 = r::from_reflect<SpawnEntityAction>(r::as_ref(spawn));
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->duration, std::nullopt);
    // Inserting under a name already present replaces the value, so the duration goes from None to
    // 2 without a second entry.
    spawn.insert("duration", tuple_enum("Some", r::make_box(std::uint32_t{2})));
    EXPECT_EQ(r::from_reflect<SpawnEntityAction>(r::as_ref(spawn))->duration, 2u);

    AbilityAction d = damage();
    r::DynamicEnum as_dyn = r::to_dynamic_enum(r::as_ref(d));
    EXPECT_TRUE(r::from_reflect<AbilityAction>(r::as_ref(as_dyn)));
    EXPECT_FALSE(r::from_reflect<AbilityAction>(r::as_ref(r::DynamicEnum("damage", 0))));
    // The name is right but the contents are missing, and Damage can't be built without its
    // record.
    EXPECT_FALSE(r::from_reflect<AbilityAction>(r::as_ref(r::DynamicEnum("Damage", 0))));

    SpawnProjectileAction p{
        "arrow", {}, {push(ActionTarget::Caster, 1), push(ActionTarget::Caster, 2), damage()}};
    r::DynamicStruct pd = r::to_dynamic_struct(r::as_ref(p));
    EXPECT_TRUE(r::from_reflect<SpawnProjectileAction>(r::as_ref(pd)));
    // Points into pd, so the change below alters the source itself. One misspelt variant in the
    // third list element is enough to make the whole record fail.
    auto* expire = r::downcast<r::DynamicList>(pd.field_mut("on_expire"));
    *r::downcast<r::DynamicEnum>(expire->at_mut(2)) = r::DynamicEnum("Damge", 0);
    EXPECT_FALSE(r::from_reflect<SpawnProjectileAction>(r::as_ref(pd)));

    // Lists are built whole, whatever the record's default holds.
    StatusDef status{"x", "X", "", {}, {}, {TargetType::Own, TargetType::Enemy}, 2.0f};
    auto rebuilt = r::from_reflect<StatusDef>(r::to_dynamic(r::as_ref(status)).ref());
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->allowed, status.allowed);

    // A unit variant needs no contents, so the stray field is ignored.
    r::DynamicStruct with_field;
    with_field.insert("x", 1);
    auto exact =
        r::from_reflect<SpawnPlacementRule>(r::as_ref(struct_enum("ExactTileOnly", std::move(with_field))));
    ASSERT_TRUE(exact);
    EXPECT_EQ(r::variant_name(r::as_ref(*exact)), "ExactTileOnly");
    EXPECT_FALSE(r::from_reflect<DamageType>(r::as_ref(unit_enum("lightning"))));
    EXPECT_EQ(*r::from_reflect<DamageType>(r::as_ref(unit_enum("Lightning"))), DamageType::Lightning);
    // Fire has index 4, but a bare number isn't taken as an enum value.
    EXPECT_FALSE(r::from_reflect<DamageType>(r::as_ref(std::int32_t{4})));
    EXPECT_FALSE(r::from_reflect<HitRules>(r::as_ref(std::int32_t{4})));

    // A dynamic enum named after a variant but representing another type still builds.
    r::DynamicEnum neutral("Heal", 0, r::DynamicTuple{});
    neutral.set_represented_type(&r::type_info_of<SpawnPlacementRule>());
    // Heal needs a record and the tuple is empty, so this one yields nothing.
    EXPECT_FALSE(r::from_reflect<AbilityAction>(r::as_ref(neutral)));
    r::DynamicEnum caster("Caster", 3);
    caster.set_represented_type(&r::type_info_of<DamageType>());
    // The name alone picks the variant; the represented DamageType doesn't get in the way.
    EXPECT_EQ(*r::from_reflect<ActionTarget>(r::as_ref(caster)), ActionTarget::Caster);
    // Text that spells a variant name is still a string and not an enum, so it is refused.
    EXPECT_FALSE(r::from_reflect<ActionTarget>(r::as_ref(std::string("Caster"))));

    r::DynamicStruct static_named;
    // Static prints like a tuple, yet a struct-shaped source can fill it when the field is called
    // "value".
    static_named.insert("value", std::int32_t{4});
    EXPECT_EQ(
        r::debug_text(*r::from_reflect<Dice>(r::as_ref(struct_enum("Static", std::move(static_named))))),
        "Static(4)");
}

TEST(ReflectAssign, OnlyExactlyTheSameType) {
    SpawnProjectileAction target{"a", {damage()}, {}};
    // Takes the box and replaces the whole value, with no merging by name as apply does.
    auto res =
        r::assign(r::as_mut(target), r::make_box(SpawnProjectileAction{"b", {}, {damage(), damage()}}));
    ASSERT_TRUE(res);
    EXPECT_EQ(target.projectile, "b");
    EXPECT_EQ(target.on_expire.size(), 2u);
    // On a type mismatch the box comes back inside the error, so its contents aren't lost, and the
    // target keeps what it had.
    auto back = r::assign(r::as_mut(target), r::make_box(SpawnEntityAction{"wolf", {}, {}, {}}));
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().downcast<SpawnEntityAction>()->prefab, "wolf");
    EXPECT_EQ(target.projectile, "b");
    PushAction push_a;
    // Apply would accept this pair because the field names and types agree; assign compares the
    // types themselves.
    EXPECT_FALSE(r::assign(r::as_mut(push_a), r::make_box(PullAction{ActionTarget::Caster, 1})));
}
