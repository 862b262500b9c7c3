// Dynamic copies, clones, comparison, hashing and debug printing.

#include <gtest/gtest.h>

#include "tests/reflect/helpers.hpp"

using namespace fixture;

TEST(ReflectDynamic, CopiesCarryTheDataAndTheDescription) {
    HitRules rules{true, false, 75};
    r::Box box = r::to_dynamic(r::as_ref(rules));
    auto* d = box.downcast<r::DynamicStruct>();
    ASSERT_NE(d, nullptr);
    // Descriptions are compared by address: the copy points at the one shared TypeInfo of
    // HitRules.
    EXPECT_EQ(d->represented_type(), &r::type_info_of<HitRules>());
    ASSERT_EQ(d->field_len(), 3u);
    EXPECT_EQ(d->name_at(0), "can_miss");
    EXPECT_EQ(d->name_at(2), "base_accuracy");
    EXPECT_EQ(*r::downcast<std::int32_t>(d->field("base_accuracy")), 75);
    // Changing the source afterwards proves that the copy owns its values: it still reads 75.
    rules.base_accuracy = 1;
    EXPECT_EQ(*r::downcast<std::int32_t>(d->field("base_accuracy")), 75);
    // The dynamic copy answers with the path of the type it represents, not with DynamicStruct.
    EXPECT_EQ(r::type_path(box.ref()), "fixture::abilities::actions::HitRules");

    AbilityAction a = damage();
    // Copying is recursive. The Damage payload becomes a DynamicStruct and its Dice a DynamicEnum,
    // each with its own represented type. The downcasts below would give null if a nested value
    // had kept its concrete type.
    r::DynamicEnum e = r::to_dynamic_enum(r::as_ref(a));
    EXPECT_EQ(e.variant_name(), "Damage");
    EXPECT_EQ(e.variant_index(), 0u);
    ASSERT_EQ(e.variant_kind(), r::VariantKind::Tuple);
    auto* inner = r::downcast<r::DynamicStruct>(e.tuple().field_at(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->represented_type(), &r::type_info_of<DamageAction>());
    auto* amount = r::downcast<r::DynamicEnum>(inner->field("amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->represented_type(), &r::type_info_of<Dice>());
    EXPECT_EQ(amount->variant_name(), "Random");
    EXPECT_NE(r::downcast<r::DynamicEnum>(inner->field("damage_type")), nullptr);
    EXPECT_NE(r::downcast<r::DynamicStruct>(inner->field("hit_rules")), nullptr);

    // This variant has named fields, so its payload is reached through fields() by name, where the
    // tuple variant above used tuple() by position.
    r::DynamicEnum rule = r::to_dynamic_enum(r::as_ref(nearest(3)));
    EXPECT_EQ(rule.variant_index(), 1u);
    EXPECT_EQ(rule.variant_kind(), r::VariantKind::Struct);
    EXPECT_EQ(*r::downcast<std::uint32_t>(rule.fields().field("max_radius")), 3u);

    // An optional is reflected as an enum: an empty one is the variant None, and a filled one is
    // Some with its value at position 0.
    SpawnEntityAction spawn{"wolf", SpawnLocation::SelectedTile, nearest(1), std::nullopt};
    r::DynamicStruct ds = r::to_dynamic_struct(r::as_ref(spawn));
    EXPECT_EQ(ds.name_at(3), "duration");
    EXPECT_EQ(r::variant_name(ds.field("duration")), "None");
    spawn.duration = 3;
    // The copy does not follow its source, so it must be taken again to see the new duration.
    ds = r::to_dynamic_struct(r::as_ref(spawn));
    EXPECT_EQ(r::variant_name(ds.field("duration")), "Some");
    EXPECT_EQ(*r::downcast<std::uint32_t>(r::field_at(ds.field("duration"), 0)), 3u);

    SpawnProjectileAction p{"arrow", {damage()}, {}};
    ds = r::to_dynamic_struct(r::as_ref(p));
    auto* on_expire = r::downcast<r::DynamicList>(ds.field("on_expire"));
    ASSERT_NE(on_expire, nullptr);
    // An empty vector is still present as a list of length 0; the field is not left out.
    EXPECT_EQ(on_expire->len(), 0u);
    EXPECT_EQ(r::downcast<r::DynamicList>(ds.field("on_hit"))->len(), 1u);
}

TEST(ReflectClone, DeepAndOfTheSameType) {
    SpawnProjectileAction p{"arrow", {damage(), push(ActionTarget::Caster, 2)}, {}};
    auto c = r::reflect_clone(r::as_ref(p));
    ASSERT_TRUE(c);
    auto* copy = c->downcast<SpawnProjectileAction>();
    ASSERT_NE(copy, nullptr);
    // The copy is shortened and renamed, and the original must keep both actions and its name. A
    // clone that shared the vector or the string would fail here.
    copy->on_hit.pop_back();
    copy->projectile = "bolt";
    EXPECT_EQ(p.on_hit.size(), 2u);
    EXPECT_EQ(p.projectile, "arrow");
    EXPECT_TRUE(*r::partial_eq(r::as_ref(p.on_hit[0]), r::as_ref(copy->on_hit[0])));

    AbilityAction w{WaitAction{0.25f}};
    auto wc = r::reflect_clone(r::as_ref(w));
    ASSERT_TRUE(wc);
    // The clone keeps the outer type: it is an AbilityAction holding a WaitAction, not a bare
    // WaitAction.
    EXPECT_EQ(r::type_path(wc->ref()), "fixture::abilities::actions::AbilityAction");
    EXPECT_EQ(std::get<WaitAction>(wc->downcast<AbilityAction>()->value).duration_seconds, 0.25f);

    // This form returns the typed value directly, so no downcast from a box is needed.
    auto taken = r::clone_and_take(HitRules{true, true, 3});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->base_accuracy, 3);

    auto d = r::reflect_clone(r::as_ref(Dice{Dice::Bonus{6, 2, 5}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(r::debug_text(d->ref()), "Bonus { value: 6, amount: 2, bonus: 5 }");
}

// A clone that would drop a field the description leaves out is refused, from the record itself and
// from any record or list that holds it; the rest of reflection sees the described fields only.
TEST(ReflectClone, AFieldLeftOutOfTheDescriptionRefusesTheClone) {
    const Ticket ticket{7, "seat 12"};
    // The ticket is built from two values but describes only number, so reflection counts one
    // field.
    EXPECT_EQ(r::field_count(r::as_ref(ticket)), 1u);
    EXPECT_EQ(r::debug_string(r::as_ref(ticket)), "fixture::abilities::actions::Ticket { number: 7 }");
    // A dynamic copy is built from the description, so it succeeds with one field where a real
    // clone is refused.
    EXPECT_EQ(r::field_count(r::to_dynamic(r::as_ref(ticket)).ref()), 1u);

    // The error names the innermost record that refuses, so the same value is expected whether the
    // clone starts at the ticket, the booking or the vector.
    const r::CloneError refused{
        r::CloneError::Code::FieldNotCloneable, "fixture::abilities::actions::Ticket", "stub", {}, {}, {}};
    const std::vector<Ticket> tickets{ticket};
    const Booking booking{"Ada", ticket};
    for (r::Ref source : {r::as_ref(ticket), r::as_ref(booking), r::as_ref(tickets)}) {
        auto clone = r::reflect_clone(source);
        ASSERT_FALSE(clone) << r::type_path(source);
        EXPECT_EQ(clone.error(), refused) << r::type_path(source);
    }
    // The typed form passes the same refusal on instead of returning a ticket with an empty stub.
    auto taken = r::clone_and_take(ticket);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().debug_text(), "FieldNotCloneable { field: \"stub\", variant: None, "
                                          "container_type_path: \"fixture::abilities::actions::Ticket\" }");
}

TEST(ReflectCompare, HashAndEqualityFollowShapeNotType) {
    auto eq = [](r::Ref a, r::Ref b) { return r::partial_eq(a, b); };
    PushAction push_a{ActionTarget::Caster, 2};
    PullAction pull_a{ActionTarget::Caster, 2};
    DamageAction dmg{};
    HealAction hl{};
    // The records have the same field names and equal values, so they are equal although their
    // types differ.
    EXPECT_EQ(eq(r::as_ref(push_a), r::as_ref(pull_a)), true);
    // DamageAction has fields that HealAction lacks, so the shapes differ.
    EXPECT_EQ(eq(r::as_ref(dmg), r::as_ref(hl)), false);
    r::Box dyn = r::to_dynamic(r::as_ref(push_a));
    EXPECT_EQ(eq(r::as_ref(push_a), dyn.ref()), true);
    // Equality must hold in both directions, with the dynamic value on either side.
    EXPECT_EQ(eq(dyn.ref(), r::as_ref(push_a)), true);
    ActionTarget t1 = ActionTarget::SelectedTile;
    SpawnLocation t2 = SpawnLocation::SelectedTile;
    // The enums are unrelated types, but both hold a unit variant named SelectedTile.
    EXPECT_EQ(eq(r::as_ref(t1), r::as_ref(t2)), true);
    // Two actions of different variants never equal, whatever their records hold.
    AbilityAction pa{push_a}, pl{pull_a};
    EXPECT_EQ(eq(r::as_ref(pa), r::as_ref(pl)), false);
    AbilityAction pa2{push_a};
    EXPECT_EQ(eq(r::as_ref(pa), r::as_ref(pa2)), true);

    HitRules rules{true, false, 75};
    auto same = dyn_struct(field("can_miss", true), field("can_crit", false),
                           field("base_accuracy", std::int32_t{75}));
    EXPECT_EQ(eq(r::as_ref(rules), r::as_ref(same)), true);
    // One field too many is enough to break equality, even though the three shared fields still
    // match.
    same.insert("extra", std::int32_t{1});
    EXPECT_EQ(eq(r::as_ref(rules), r::as_ref(same)), false);
    // Leaves must have the same type: 75 as std::int64_t does not equal 75 as std::int32_t.
    auto wide = dyn_struct(field("can_miss", true), field("can_crit", false),
                           field("base_accuracy", std::int64_t{75}));
    EXPECT_EQ(eq(r::as_ref(rules), r::as_ref(wide)), false);

    // No hash is reported as an empty optional, so callers must check before using one.
    EXPECT_EQ(r::reflect_hash(r::as_ref(rules)), std::nullopt);
    EXPECT_EQ(r::reflect_hash(r::as_ref(pa)), std::nullopt);
    DamageType f1 = DamageType::Fire, f2 = DamageType::Fire, ice = DamageType::Ice;
    ASSERT_TRUE(r::reflect_hash(r::as_ref(f1)));
    EXPECT_EQ(r::reflect_hash(r::as_ref(f1)), r::reflect_hash(r::as_ref(f2)));
    // These two variants are expected to hash apart; the general rule is only that equal values
    // hash alike.
    EXPECT_NE(r::reflect_hash(r::as_ref(f1)), r::reflect_hash(r::as_ref(ice)));
    EXPECT_TRUE(r::reflect_hash(r::as_ref(nearest(3))));
    // Since a dynamic copy equals its source, it must also produce the same hash.
    EXPECT_EQ(r::reflect_hash(r::as_ref(nearest(3))),
              r::reflect_hash(r::as_ref(r::to_dynamic_enum(r::as_ref(nearest(3))))));
    EXPECT_EQ(r::reflect_hash(r::as_ref(WaitAction{})), std::nullopt);

    // Fields are compared in order: the targets tie, then 2 against 3 decides the result.
    EXPECT_EQ(r::partial_cmp(r::as_ref(push_a), r::as_ref(PushAction{ActionTarget::Caster, 3})),
              std::partial_ordering::less);
    // Different variants have no order, although both start with 6 and 2. The same holds for the
    // plain variants Fire and Ice below.
    EXPECT_EQ(r::partial_cmp(r::as_ref(Dice{Dice::Random{6, 2}}), r::as_ref(Dice{Dice::Bonus{6, 2, 0}})),
              std::nullopt);
    EXPECT_EQ(r::partial_cmp(r::as_ref(f1), r::as_ref(ice)), std::nullopt);
}

TEST(ReflectDebug, PrintsOfRecordsEnumsAndLeaves) {
    struct Case {
        std::string printed;
        std::string expected;
    };
    AbilityAction pa = push(ActionTarget::Caster, 2);
    SpawnProjectileAction p{"arrow", {push(ActionTarget::Caster, 2)}, {}};
    SpawnEntityAction spawn{"wolf", SpawnLocation::SelectedTile, nearest(3), 2};
    // debug_string prints full type paths for records, nested ones included, while debug_text
    // prints short names; enum variants show only the variant name in both. Floats keep a decimal
    // point when whole, as in 123456.0, and switch to an exponent for very small or large values:
    // 0.0001 stays plain, but 1e-5 and 1e16 do not. Passing true to debug_text spreads the output
    // over lines with four spaces per level and a trailing comma, while empty lists stay as [].
    const Case cases[] = {
        {r::debug_string(r::as_ref(std::get<PushAction>(pa.value))),
         "fixture::abilities::actions::PushAction { target: Caster, distance: 2 }"},
        {r::debug_string(r::as_ref(pa)),
         "Push(fixture::abilities::actions::PushAction { target: Caster, distance: 2 })"},
        {r::debug_string(r::as_ref(nearest(3))), "NearestValidTile { max_radius: 3 }"},
        {r::debug_string(r::as_ref(DamageType::Fire)), "Fire"},
        {r::debug_string(r::as_ref(HitRules{true, false, 75})),
         "fixture::abilities::actions::HitRules { can_miss: true, can_crit: false, base_accuracy: 75 }"},
        {r::debug_string(r::as_ref(SpawnProjectileAction{"a", {}, {}})),
         "fixture::abilities::actions::SpawnProjectileAction { projectile: \"a\", on_hit: [], on_expire: [] "
         "}"},
        {r::debug_text(p), "SpawnProjectileAction { projectile: \"arrow\", on_hit: [Push(PushAction { "
                           "target: Caster, distance: 2 })], "
                           "on_expire: [] }"},
        {r::debug_text(heal(ActionTarget::PrimaryTarget, 4)),
         "Heal(HealAction { target: PrimaryTarget, amount: Static(4) })"},
        {r::debug_text(spawn),
         "SpawnEntityAction { prefab: \"wolf\", spawn_on: SelectedTile, placement_rule: NearestValidTile { "
         "max_radius: 3 }, duration: Some(2) }"},
        {r::debug_text(SpawnEntityAction{}), "SpawnEntityAction { prefab: \"\", spawn_on: TargetTile, "
                                             "placement_rule: ExactTileOnly, duration: None }"},
        {r::debug_text(PlaySfxAction{"say \"hi\"\\\n", ActionTarget::Caster}),
         "PlaySfxAction { sfx: \"say \\\"hi\\\"\\\\\\n\", target: Caster }"},
        {r::debug_text(WaitAction{1.0f}), "WaitAction { duration_seconds: 1.0 }"},
        {r::debug_text(WaitAction{0.5f}), "WaitAction { duration_seconds: 0.5 }"},
        {r::debug_text(WaitAction{0.1f}), "WaitAction { duration_seconds: 0.1 }"},
        {r::debug_text(WaitAction{1e-5f}), "WaitAction { duration_seconds: 1e-5 }"},
        {r::debug_text(WaitAction{1e16f}), "WaitAction { duration_seconds: 1e16 }"},
        {r::debug_text(WaitAction{-2.5e17f}), "WaitAction { duration_seconds: -2.5e17 }"},
        {r::debug_text(WaitAction{123456.0f}), "WaitAction { duration_seconds: 123456.0 }"},
        {r::debug_text(WaitAction{0.0001f}), "WaitAction { duration_seconds: 0.0001 }"},
        {r::debug_text(ElementId{"id"}), "ElementId(\"id\")"},
        {r::debug_text(Marker{}), "Marker"},
        {r::debug_text(std::vector<Rgb>{{255, 0, 16}}), "[#ff0010]"},
        {r::debug_string(r::as_ref(Rgb{1, 2, 3})), "#010203"},
        {r::debug_text(std::pair<std::int32_t, bool>{-3, true}), "(-3, true)"},
        {r::debug_string(r::as_ref(dyn_struct(field("distance", std::uint32_t{5})))),
         "engine::reflect::DynamicStruct { distance: 5 }"},
        {r::debug_text(HitRules{true, false, 75}, true),
         "HitRules {\n    can_miss: true,\n    can_crit: false,\n    base_accuracy: 75,\n}"},
        {r::debug_text(pa, true),
         "Push(\n    PushAction {\n        target: Caster,\n        distance: 2,\n    },\n)"},
        {r::debug_text(SpawnProjectileAction{"a", {pa}, {}}, true),
         "SpawnProjectileAction {\n    projectile: \"a\",\n    on_hit: [\n        Push(\n            "
         "PushAction {\n"
         "                target: Caster,\n                distance: 2,\n            },\n        ),\n    ],\n"
         "    on_expire: [],\n}"},
    };
    // A mismatch does not end the loop, so one run reports every wrong print.
    for (const Case& c : cases)
        EXPECT_EQ(c.printed, c.expected);
}

TEST(ReflectDebug, StopsAtTheFirstRefusedWrite) {
    struct Sink {
        std::string text;
        // Counts the writes still accepted, not characters.
        std::size_t budget;
    } sink{{}, 3};
    // The callback captures nothing and reaches the sink through ctx. It checks the budget before
    // appending, so a refused piece leaves no trace in the text.
    auto write = [](void* ctx, std::string_view s) {
        auto* k = static_cast<Sink*>(ctx);
        if (k->budget == 0)
            return false;
        --k->budget;
        k->text.append(s);
        return true;
    };
    r::Formatter f(write, &sink, false, true);
    // The refusal must come back as false from the outermost call.
    EXPECT_FALSE(r::debug(r::as_ref(HitRules{true, false, 75}), f));
    // The three accepted pieces add up to this text. Changing how the printer splits its writes
    // changes the expected string, even if the full output stays the same.
    EXPECT_EQ(sink.text, "HitRules { can_miss");
}
