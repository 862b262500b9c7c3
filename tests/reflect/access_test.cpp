// Identity, descriptions and field/variant access.

#include <gtest/gtest.h>

#include <thread>

#include "tests/reflect/helpers.hpp"

using namespace fixture;

TEST(ReflectIdentity, PathsComeFromTheNamespaceOrTheDeclaration) {
    // The short path also serves as the expected identifier. For HitRules the module is the path
    // without its last part, and the crate is the first part, "fixture".
    struct Case {
        r::Ref value;
        std::string_view path, short_path, module, crate;
    };
    HitRules rules;
    // Two different variants of one enum: both must report the path of the enum, not that of the
    // variant they hold.
    AbilityAction a = damage(), b = push(ActionTarget::Caster, 1);
    Dice d = fixed(3);
    const Case cases[] = {
        {r::as_ref(rules), "fixture::abilities::actions::HitRules", "HitRules", "fixture::abilities::actions",
         "fixture"},
        {r::as_ref(a), "fixture::abilities::actions::AbilityAction", "AbilityAction",
         "fixture::abilities::actions", "fixture"},
        {r::as_ref(b), "fixture::abilities::actions::AbilityAction", "AbilityAction",
         "fixture::abilities::actions", "fixture"},
        {r::as_ref(d), "norrick_dice::Dice", "Dice", "norrick_dice", "norrick_dice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r::type_path(c.value), c.path);
        EXPECT_EQ(r::short_type_path(c.value), c.short_path);
        EXPECT_EQ(r::type_ident(c.value), c.short_path);
        EXPECT_EQ(r::module_path(c.value), c.module);
        EXPECT_EQ(r::crate_name(c.value), c.crate);
    }
    // Built-in types go by short names, and templates use the same names for their arguments,
    // hence "std::optional<u32>".
    EXPECT_EQ(r::type_path_of<std::uint32_t>().type_path, "u32");
    EXPECT_EQ(r::type_path_of<std::optional<std::uint32_t>>().type_path, "std::optional<u32>");
    EXPECT_EQ(r::type_path_of<std::vector<AbilityAction>>().type_path,
              "std::vector<fixture::abilities::actions::AbilityAction>");
    // Both records consist of a target and a distance, so the key must come from the type itself
    // and not from its shape.
    EXPECT_NE(r::type_key<PushAction>(), r::type_key<PullAction>());
}

TEST(ReflectIdentity, OneDescriptionPerTypeSharedByEveryAsker) {
    AbilityAction a = damage(), b = push(ActionTarget::Caster, 1);
    // Compared by address from here on: callers may hold on to the pointer and use it as the
    // identity of the type.
    const r::TypeInfo* first = &r::type_info_of<AbilityAction>();
    EXPECT_EQ(r::represented_type_info(r::as_ref(a)), first);
    EXPECT_EQ(r::represented_type_info(r::as_ref(b)), first);

    // Many threads asking at once for a description nobody built yet all get the same object.
    std::vector<const r::TypeInfo*> seen(8);
    // The result vector already has its full size and each thread writes its own slot, so no lock
    // is needed. The slots are read after all threads have been joined.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&seen, i] { seen[i] = &r::type_info_of<std::vector<std::pair<ElementId, Marker>>>(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST(ReflectDescription, ShapesOfRecordsAndEnums) {
    const r::TypeInfo& action = r::type_info_of<AbilityAction>();
    EXPECT_EQ(action.kind, r::Kind::Enum);
    // Stops the test on a wrong count, because the next lines index up to 8.
    ASSERT_EQ(action.variants.size(), 9u);
    EXPECT_EQ(action.variants[0].name, "Damage");
    EXPECT_EQ(action.variants[8].name, "Wait");
    // Each variant wraps one record, so it is described as a tuple with a single unnamed field at
    // index 0.
    for (const auto& v : action.variants) {
        EXPECT_EQ(v.kind, r::VariantKind::Tuple);
        ASSERT_EQ(v.unnamed_fields.size(), 1u);
        EXPECT_EQ(v.unnamed_fields[0].index, 0u);
    }
    EXPECT_EQ(action.variants[1].unnamed_fields[0].type.key, r::type_key<HealAction>());

    const r::TypeInfo& dmg = r::type_info_of<DamageAction>();
    EXPECT_EQ(dmg.index_of("hit_rules"), 3u);
    // Lookup is exact about case and answers with an empty optional instead of a nearby name.
    EXPECT_EQ(dmg.index_of("Hit_rules"), std::nullopt);
    EXPECT_EQ(dmg.named_fields[1].type.type_path(), "norrick_dice::Dice");
    // Field entries hand out the field type's own description through their getter.
    EXPECT_EQ(&dmg.named_fields[3].type_info(), &r::type_info_of<HitRules>());

    const r::TypeInfo& rule = r::type_info_of<SpawnPlacementRule>();
    ASSERT_EQ(rule.variants.size(), 4u);
    EXPECT_EQ(rule.variants[1].kind, r::VariantKind::Struct);
    EXPECT_EQ(rule.variants[1].index_of("max_radius"), 0u);
    EXPECT_EQ(rule.variants[0].kind, r::VariantKind::Unit);

    const r::TypeInfo& spawn = r::type_info_of<SpawnEntityAction>();
    EXPECT_EQ(spawn.field("duration")->type.type_path(), "std::optional<u32>");
    const r::TypeInfo& projectile = r::type_info_of<SpawnProjectileAction>();
    // Goes from the field to the description of its vector type, whose item entry then identifies
    // the element type by key.
    const r::TypeInfo& list = projectile.field("on_hit")->type_info();
    EXPECT_EQ(list.kind, r::Kind::List);
    EXPECT_EQ(list.item->key, r::type_key<AbilityAction>());

    const r::TypeInfo& target = r::type_info_of<ActionTarget>();
    EXPECT_EQ(target.variant_names.size(), 8u);
    EXPECT_EQ(target.variant_index("TraversedTiles"), 5u);
    EXPECT_TRUE(target.attributes.empty());
}

TEST(ReflectAccess, StructFieldsByExactNameAndIndex) {
    HitRules rules{true, false, 75};
    r::Ref ref = r::as_ref(rules);
    EXPECT_EQ(r::kind(ref), r::Kind::Struct);
    EXPECT_EQ(r::field_count(ref), 3u);
    EXPECT_EQ(*r::downcast<bool>(r::field(ref, "can_miss")), true);
    // Wrong case, a missing last letter, a trailing blank and an empty name each give an empty
    // reference, not the closest field.
    for (std::string_view wrong : {"Can_miss", "can_mis", "can_miss ", ""})
        EXPECT_FALSE(r::field(ref, wrong)) << wrong;
    EXPECT_EQ(r::index_of(ref, "base_accuracy"), 2u);
    // The struct has three fields, so index 3 is one past the end. Reading there gives an empty
    // reference or no name and doesn't stop the program.
    EXPECT_FALSE(r::field_at(ref, 3));
    EXPECT_EQ(r::name_at(ref, 3), std::nullopt);
    EXPECT_EQ(r::name_at(r::as_ref(PlaySfxAction{}), 0), "sfx");

    PushAction push_action{ActionTarget::Caster, 2};
    // The dynamic struct holds copies of the values. The write below changes the record from 2 to
    // 7, while the copy still says 2.
    r::DynamicStruct before = r::to_dynamic_struct(r::as_ref(push_action));
    *r::downcast<std::uint32_t>(r::field_at_mut(r::as_mut(push_action), 1)) = 7;
    EXPECT_EQ(push_action.distance, 7u);
    EXPECT_EQ(*r::downcast<std::uint32_t>(before.field("distance")), 2u);
}

TEST(ReflectAccess, EnumsAnswerForTheirCurrentVariant) {
    AbilityAction a = damage();
    r::Ref ref = r::as_ref(a);
    EXPECT_EQ(r::variant_index(ref), 0u);
    EXPECT_EQ(r::variant_name(ref), "Damage");
    EXPECT_TRUE(r::is_variant(ref, r::VariantKind::Tuple));
    EXPECT_FALSE(r::is_variant(ref, r::VariantKind::Unit));
    EXPECT_EQ(r::field_count(ref), 1u);
    // A tuple variant exposes the record it wraps as field 0. The names inside belong to that
    // record, so "target" is found through held but not on the enum itself.
    r::Ref held = r::field_at(ref, 0);
    ASSERT_NE(r::downcast<DamageAction>(held), nullptr);
    EXPECT_EQ(*r::downcast<ActionTarget>(r::field(held, "target")), ActionTarget::PrimaryTarget);
    EXPECT_FALSE(r::field(ref, "target"));
    EXPECT_EQ(r::name_at(ref, 0), std::nullopt);
    EXPECT_EQ(r::index_of(ref, "target"), std::nullopt);
    EXPECT_FALSE(r::field_at(ref, 1));

    AbilityAction w{WaitAction{1.0f}};
    EXPECT_EQ(r::variant_path(r::as_ref(w)), "fixture::abilities::actions::AbilityAction::Wait");

    // A struct variant, by contrast, answers for its fields directly, by name as well as by index.
    SpawnPlacementRule rule = nearest(3);
    r::Ref rr = r::as_ref(rule);
    EXPECT_EQ(r::variant_kind(rr), r::VariantKind::Struct);
    EXPECT_EQ(r::field_count(rr), 1u);
    EXPECT_EQ(*r::downcast<std::uint32_t>(r::field(rr, "max_radius")), 3u);
    EXPECT_EQ(*r::downcast<std::uint32_t>(r::field_at(rr, 0)), 3u);
    EXPECT_EQ(r::index_of(rr, "max_radius"), 0u);
    for (std::size_t unit : {0u, 2u, 3u}) {
        SpawnPlacementRule u;
        // Builds the alternative chosen by a run-time index, which lets one loop cover the three
        // unit variants. Index 1 is the struct variant checked above.
        r::detail::variant_emplace<decltype(u.value)>(&u.value, unit);
        r::Ref ur = r::as_ref(u);
        EXPECT_EQ(r::variant_index(ur), unit);
        EXPECT_EQ(r::variant_kind(ur), r::VariantKind::Unit);
        EXPECT_EQ(r::field_count(ur), 0u);
        EXPECT_FALSE(r::field(ur, "max_radius"));
    }

    // A plain enum takes part as well: each value acts as a unit variant, numbered by position and
    // without fields.
    DamageType fire = DamageType::Fire;
    r::Ref fr = r::as_ref(fire);
    EXPECT_EQ(r::variant_index(fr), 4u);
    EXPECT_EQ(r::variant_name(fr), "Fire");
    EXPECT_EQ(r::field_count(fr), 0u);
    EXPECT_FALSE(r::field_at(fr, 0));
    EXPECT_TRUE(r::is_variant(fr, r::VariantKind::Unit));
    EXPECT_EQ(r::variant_path(fr), "fixture::abilities::actions::DamageType::Fire");

    Dice d{Dice::Bonus{6, 2, 5}};
    // The count follows the variant held, not the type: three fields for the bonus form, one for
    // the fixed form below.
    EXPECT_EQ(r::field_count(r::as_ref(d)), 3u);
    EXPECT_EQ(r::name_at(r::as_ref(d), 2), "bonus");
    Dice s = fixed(4);
    EXPECT_EQ(r::field_count(r::as_ref(s)), 1u);
    EXPECT_FALSE(r::field(r::as_ref(s), "value"));
}

TEST(ReflectAccess, KindsAndConversionsOfEveryShape) {
    // The temporaries in these lines live until the end of the full expression, long enough for
    // the call. Keeping such a reference in a variable would leave it dangling.
    EXPECT_EQ(r::kind(r::as_ref(ElementId{"x"})), r::Kind::TupleStruct);
    EXPECT_EQ(r::kind(r::as_ref(Marker{})), r::Kind::Struct);
    EXPECT_EQ(r::kind(r::as_ref(std::vector<int>{})), r::Kind::List);
    // An optional is seen as an enum with None at index 0 and Some at index 1, its value being
    // field 0 of Some.
    EXPECT_EQ(r::kind(r::as_ref(std::optional<int>{})), r::Kind::Enum);
    EXPECT_EQ(r::kind(r::as_ref(std::uint32_t{})), r::Kind::Opaque);
    EXPECT_FALSE(r::is_dynamic(r::as_ref(HitRules{})));
    EXPECT_TRUE(r::is_dynamic(r::as_ref(r::DynamicStruct{})));
    std::optional<std::uint32_t> none, some = 4;
    EXPECT_EQ(r::variant_name(r::as_ref(none)), "None");
    EXPECT_EQ(r::variant_index(r::as_ref(some)), 1u);
    EXPECT_EQ(*r::downcast<std::uint32_t>(r::field_at(r::as_ref(some), 0)), 4u);
}
