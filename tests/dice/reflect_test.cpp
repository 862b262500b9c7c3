/*
 * Drives Dice through the engine's reflection layer, where a value is seen as variants and fields
 * without naming its C++ type. Small helpers box up generic enumeration values, which the tests
 * then turn into a new Dice, apply to an existing one, or expect to be refused. Other tests go the
 * opposite way, from a Dice to its description, views, dynamic copy, hash and text. The last one
 * checks what registering Dice puts into a registry. Tables carry the outcome expected after a
 * refusal too, since a refused apply may still have changed its target.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/registry.hpp"
#include "libs/dice/dice.hpp"

namespace {

namespace r = engine::reflect;
using norrick_dice::Dice;

// Generic enumeration values, the way callers that do not know Dice build them. Integer literals
// keep their C++ types: 6 is a 32-bit signed integer, 2u a 32-bit unsigned one.
template <class T>
struct F {
    // Only a view, so the text must outlive the F; the callers in these tests pass string
    // literals.
    std::string_view name;
    T value;
};
// Takes the name as const char* and deduces T from the value alone, so F{"amount", 2u} becomes
// F<unsigned int> and the literal's type reaches the reflected field unchanged.
template <class T>
F(const char*, T) -> F<T>;

// The index is stored as given and need not match the variant name, which lets a test pair "Bonus"
// with index 0 although Dice has it at 2.
template <class... T>
r::Box named_at(std::size_t index, std::string_view variant, F<T>... fields) {
    // The comma fold below inserts in argument order, so a field's position in the struct is its
    // position in the call.
    r::DynamicStruct s;
    (s.insert(fields.name, fields.value), ...);
    return r::make_box(r::DynamicEnum(variant, index, std::move(s)));
}
// Passes index 0 whatever the variant, so cases built here for Random or Bonus succeed only if the
// name selects the variant.
template <class... T>
r::Box named(std::string_view variant, F<T>... fields) {
    return named_at(0, variant, fields...);
}
// Fields without names: a reader can find them only by position.
template <class... T>
r::Box positional(std::string_view variant, T... values) {
    r::DynamicTuple t;
    (t.insert(values), ...);
    return r::make_box(r::DynamicEnum(variant, 0, std::move(t)));
}
r::Box i32(std::int32_t v) { return r::make_box(v); }

TEST(DiceReflect, DescriptionFollowsTheValue) {
    const r::TypeInfo& info = r::type_info_of<Dice>();
    EXPECT_EQ(info.kind, r::Kind::Enum);
    const r::TypePath& path = info.id.path();
    EXPECT_EQ(path.type_path, "norrick_dice::Dice");
    EXPECT_EQ(path.short_path, "Dice");
    EXPECT_EQ(path.type_ident(), "Dice");
    EXPECT_EQ(path.crate_name(), "norrick_dice");
    EXPECT_EQ(path.module(), "norrick_dice");
    EXPECT_TRUE(info.generics.empty());

    // ASSERT, since the lines below index into the list and a shorter one would be read out of
    // bounds.
    ASSERT_EQ(info.variants.size(), 3U);
    const r::VariantInfo& fixed = info.variants[0];
    EXPECT_EQ(fixed.name, "Static");
    EXPECT_EQ(fixed.kind, r::VariantKind::Tuple);
    ASSERT_EQ(fixed.unnamed_fields.size(), 1U);
    EXPECT_EQ(fixed.unnamed_fields[0].type.key, r::type_key<std::int32_t>());

    const r::TypeKey i32_key = r::type_key<std::int32_t>(), u32_key = r::type_key<std::uint32_t>();
    struct Expected {
        std::string_view name;
        std::vector<std::pair<std::string_view, r::TypeKey>> fields;
    };
    // Static is a tuple variant and was checked above, so this table starts at variant 1; hence
    // the v + 1 in the loop.
    const Expected struct_variants[] = {
        {"Random", {{"value", i32_key}, {"amount", u32_key}}},
        {"Bonus", {{"value", i32_key}, {"amount", u32_key}, {"bonus", i32_key}}},
    };
    for (std::size_t v = 0; v < 2; ++v) {
        const r::VariantInfo& variant = info.variants[v + 1];
        EXPECT_EQ(variant.name, struct_variants[v].name);
        EXPECT_EQ(variant.kind, r::VariantKind::Struct);
        ASSERT_EQ(variant.named_fields.size(), struct_variants[v].fields.size());
        for (std::size_t f = 0; f < variant.named_fields.size(); ++f) {
            EXPECT_EQ(variant.named_fields[f].name, struct_variants[v].fields[f].first);
            EXPECT_EQ(variant.named_fields[f].type.key, struct_variants[v].fields[f].second);
            // The field gives its type twice, as a key and through its full description, and both
            // must name the same type.
            EXPECT_EQ(variant.named_fields[f].type_info().key(), struct_variants[v].fields[f].second);
        }
    }

    // One shared description, whoever asks first.
    const r::TypeInfo* from_other_thread = nullptr;
    // The join comes before the comparison, so the other thread has finished writing the pointer
    // when it is read.
    std::thread([&] { from_other_thread = &r::type_info_of<Dice>(); }).join();
    EXPECT_EQ(from_other_thread, &info);
}

TEST(DiceReflect, ViewsOfEachVariant) {
    Dice fixed = Dice::Static{4}, plain = Dice::Random{6, 2}, bonus = Dice::Bonus{6, 2, 5};

    EXPECT_EQ(r::variant_name(r::as_ref(fixed)), "Static");
    EXPECT_EQ(r::variant_index(r::as_ref(fixed)), 0U);
    EXPECT_TRUE(r::is_variant(r::as_ref(fixed), r::VariantKind::Tuple));
    EXPECT_EQ(r::field_count(r::as_ref(fixed)), 1U);
    EXPECT_EQ(*r::downcast<std::int32_t>(r::field_at(r::as_ref(fixed), 0)), 4);
    // A tuple variant has no field names: looking one up gives an empty result, as does a position
    // past the end.
    EXPECT_FALSE(r::field(r::as_ref(fixed), "value"));
    EXPECT_FALSE(r::name_at(r::as_ref(fixed), 0));
    EXPECT_FALSE(r::field_at(r::as_ref(fixed), 1));

    EXPECT_EQ(r::variant_index(r::as_ref(plain)), 1U);
    EXPECT_EQ(r::field_count(r::as_ref(plain)), 2U);
    EXPECT_EQ(r::name_at(r::as_ref(plain), 1), "amount");
    // Position 0 is a real answer here, distinct from the empty result the next lines expect for
    // unknown names. Names are case-sensitive, so "Value" is not found.
    EXPECT_EQ(r::index_of(r::as_ref(plain), "value"), 0U);
    EXPECT_FALSE(r::index_of(r::as_ref(plain), "bonus"));
    EXPECT_FALSE(r::index_of(r::as_ref(plain), "Value"));
    EXPECT_EQ(*r::downcast<std::uint32_t>(r::field(r::as_ref(plain), "amount")), 2U);

    EXPECT_EQ(r::variant_path(r::as_ref(bonus)), "norrick_dice::Dice::Bonus");
    EXPECT_EQ(r::field_count(r::as_ref(bonus)), 3U);
    EXPECT_EQ(r::name_at(r::as_ref(bonus), 2), "bonus");
    EXPECT_FALSE(r::name_at(r::as_ref(bonus), 3));

    // Writes through a mutable view land in the value.
    *r::downcast<std::int32_t>(r::field_mut(r::as_mut(bonus), "bonus")) = -1;
    *r::downcast<std::int32_t>(r::field_at_mut(r::as_mut(fixed), 0)) = 9;
    EXPECT_EQ(bonus, Dice(Dice::Bonus{6, 2, -1}));
    EXPECT_EQ(fixed, Dice(Dice::Static{9}));
}

// Building needs the exact variant name and exact field types: a signed 2 is refused for the
// unsigned amount, and a 64-bit 4 is refused for Static though it would fit. Struct variants find
// their fields by name in any order, Static takes its field by position, and extra fields are
// ignored.
TEST(DiceReflect, BuildFromGenericValue) {
    struct Case {
        const char* what;
        r::Box input;
        std::optional<Dice> expected;
    };
    Case cases[] = {
        {"named Random", named("Random", F{"value", 6}, F{"amount", 2u}), Dice::Random{6, 2}},
        {"signed amount", named("Random", F{"value", 6}, F{"amount", 2}), std::nullopt},
        {"positional Static with extra", positional("Static", 4, 7), Dice::Static{4}},
        {"lower-case name", positional("static", 4), std::nullopt},
        {"Static by position though named", named("Static", F{"value", 5}), Dice::Static{5}},
        {"Bonus without bonus", named("Bonus", F{"value", 6}, F{"amount", 2u}), std::nullopt},
        {"order and index ignored", named_at(0, "Bonus", F{"amount", 2u}, F{"bonus", 1}, F{"value", 8}),
         Dice::Bonus{8, 2, 1}},
        {"wider integer", positional("Static", std::int64_t{4}), std::nullopt},
        {"not an enumeration", i32(4), std::nullopt},
    };
    for (auto& c : cases) {
        EXPECT_EQ(r::from_reflect<Dice>(c.input.ref()), c.expected) << c.what;
        // The registry's builder takes the same road.
        r::Box boxed = r::from_reflect_boxed(r::ops_of<Dice>(), c.input.ref());
        EXPECT_EQ(static_cast<bool>(boxed), c.expected.has_value()) << c.what;
        // EXPECT lets the test go on after a mismatch, so both sides are checked before either is
        // dereferenced.
        if (boxed && c.expected) {
            EXPECT_EQ(*boxed.downcast<Dice>(), *c.expected) << c.what;
        }
    }
}

// Applying to the same variant writes field by field and keeps what was written before an error:
// Bonus{6, 2, 5} given value 9 and a signed amount ends as Bonus{9, 2, 5}. Switching variants
// needs a complete set of fields first, so a failed switch leaves the old value whole. Unlike
// building, applying a named Static to a Static reports success and changes nothing.
TEST(DiceReflect, ApplyGenericValue) {
    struct Case {
        const char* what;
        Dice start;
        r::Box input;
        // Empty means the apply must succeed. In mismatched_types the type given comes first and
        // the type wanted second.
        std::optional<r::ApplyError> error;
        Dice after;
    };
    using E = r::ApplyError;
    Case cases[] = {
        {"switch needs every field", Dice::Random{6, 2}, named("Bonus", F{"value", 6}, F{"amount", 2u}),
         E::missing_enum_field("Bonus", "bonus"), Dice::Random{6, 2}},
        {"same variant stops at a wrong type", Dice::Bonus{6, 2, 5}, named("Bonus", F{"value", 9}, F{"amount", 3}),
         E::mismatched_types("i32", "u32"), Dice::Bonus{9, 2, 5}},
        {"same variant by position", Dice::Random{6, 2}, positional("Random", 8, 3u), std::nullopt, Dice::Random{8, 3}},
        {"switch to a named variant looks fields up by name", Dice::Static{4}, positional("Random", 8, 3u),
         E::missing_enum_field("Random", "value"), Dice::Static{4}},
        {"switch to Static", Dice::Bonus{6, 2, 5}, positional("Static", 9), std::nullopt, Dice::Static{9}},
        {"switch to Static without its field", Dice::Random{6, 2}, positional("Static"),
         E::missing_enum_field("Static", ".0"), Dice::Random{6, 2}},
        {"switch to Static with a wrong type", Dice::Random{6, 2}, positional("Static", 9u),
         E::mismatched_types("u32", "i32"), Dice::Random{6, 2}},
        {"named Static changes nothing", Dice::Static{4}, named("Static", F{"value", 7}), std::nullopt, Dice::Static{4}},
        {"unknown variant", Dice::Static{4}, positional("Huge", 1), E::unknown_variant("norrick_dice::Dice", "Huge"),
         Dice::Static{4}},
        {"not an enumeration", Dice::Static{4}, i32(7), E::mismatched_kinds(r::kind(i32(0).ref()), r::Kind::Enum),
         Dice::Static{4}},
    };
    for (auto& c : cases) {
        Dice dice = c.start;
        const r::ApplyResult result = r::try_apply(r::as_mut(dice), c.input.ref());
        if (c.error) {
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_EQ(result.error(), *c.error) << c.what << ": " << result.error().debug_text();
        } else {
            EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().debug_text();
        }
        // Checked after failures as well, which is what tells a partial write from an untouched
        // target.
        EXPECT_EQ(dice, c.after) << c.what;
    }
}

TEST(DiceReflect, DynamicFormRoundTrips) {
    // The alternatives are distinct types, so each is wrapped in Dice to give the list a single
    // element type.
    for (const Dice original : {Dice(Dice::Static{-4}), Dice(Dice::Random{6, 2}), Dice(Dice::Bonus{2, 6, 5})}) {
        const r::DynamicEnum dynamic = r::to_dynamic_enum(r::as_ref(original));
        EXPECT_EQ(dynamic.represented_type(), &r::type_info_of<Dice>());
        EXPECT_EQ(dynamic.variant_index(), original.index());
        EXPECT_EQ(r::partial_eq(r::as_ref(original), r::as_ref(dynamic)), true) << original;
        EXPECT_EQ(r::from_reflect<Dice>(r::as_ref(dynamic)), original);
        // Three targets for each of three originals cover both applying within a variant and
        // switching to another one.
        for (Dice target : {Dice(Dice::Static{1}), Dice(Dice::Random{1, 1}), Dice(Dice::Bonus{1, 1, 1})}) {
            ASSERT_TRUE(r::try_apply(r::as_mut(target), r::as_ref(dynamic)).has_value()) << original;
            EXPECT_EQ(target, original);
        }
    }

    // The source Dice is a temporary that is gone after this statement, so the reads below rely on
    // the dynamic value holding its own fields.
    const r::DynamicEnum bonus = r::to_dynamic_enum(r::as_ref(Dice(Dice::Bonus{2, 6, 5})));
    EXPECT_EQ(bonus.variant_name(), "Bonus");
    EXPECT_EQ(bonus.variant_index(), 2U);
    ASSERT_EQ(bonus.fields().field_len(), 3U);
    EXPECT_EQ(bonus.fields().name_at(0), "value");
    EXPECT_EQ(bonus.fields().name_at(1), "amount");
    EXPECT_EQ(bonus.fields().name_at(2), "bonus");
    EXPECT_EQ(*r::downcast<std::int32_t>(bonus.fields().field_at(0)), 2);
    EXPECT_EQ(*r::downcast<std::uint32_t>(bonus.fields().field_at(1)), 6U);
    EXPECT_EQ(*r::downcast<std::int32_t>(bonus.fields().field_at(2)), 5);
}

TEST(DiceReflect, CompareHashCopyAndPrint) {
    const Dice plain = Dice::Random{6, 2}, more = Dice::Random{6, 3}, bonus = Dice::Bonus{6, 2, 0};
    EXPECT_EQ(r::partial_eq(r::as_ref(plain), r::as_ref(bonus)), false);
    // Different variants are unequal but have no order. Within Random, equal values leave the
    // amount to decide: 2 is less than 3.
    EXPECT_FALSE(r::partial_cmp(r::as_ref(plain), r::as_ref(bonus)).has_value());
    EXPECT_EQ(r::partial_cmp(r::as_ref(plain), r::as_ref(more)), std::partial_ordering::less);
    EXPECT_EQ(r::partial_eq(r::as_ref(plain), r::as_ref(std::int32_t{6})), false);

    const Dice same = Dice::Random{6, 2};
    // These are two separate objects with equal contents, so the hash must not depend on the
    // address.
    EXPECT_EQ(r::reflect_hash(r::as_ref(plain)), r::reflect_hash(r::as_ref(same)));
    EXPECT_TRUE(r::reflect_hash(r::as_ref(bonus)).has_value());

    for (const Dice dice : {Dice(Dice::Static{-5}), plain, Dice(Dice::Bonus{6, 2, 5})}) {
        EXPECT_EQ(r::clone_and_take(dice), dice);
        EXPECT_EQ(r::debug_text(dice), norrick_dice::debug_text(dice));
    }

    // Replacing from a boxed value takes only a Dice.
    Dice target = Dice::Static{1};
    EXPECT_TRUE(r::assign(r::as_mut(target), r::make_box(Dice(Dice::Bonus{4, 1, 1}))).has_value());
    EXPECT_EQ(target, Dice(Dice::Bonus{4, 1, 1}));
    // A refused assign returns the box in its error with the 3 still inside, and leaves the target
    // as it was.
    auto refused = r::assign(r::as_mut(target), i32(3));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(*refused.error().downcast<std::int32_t>(), 3);
    EXPECT_EQ(target, Dice(Dice::Bonus{4, 1, 1}));
}

// Dice comes first, then its field types in order of first use. The signed integer appears in all
// three variants but is registered once, which makes 3 entries. Registering Dice again returns
// false and adds nothing.
TEST(DiceReflect, RegistrationBringsItsFieldTypes) {
    r::TypeRegistry registry;
    ASSERT_TRUE(registry.register_type<Dice>());
    EXPECT_FALSE(registry.register_type<Dice>());
    ASSERT_EQ(registry.size(), 3U);
    EXPECT_EQ(registry.registrations()[0]->key(), r::type_key<Dice>());
    EXPECT_EQ(registry.registrations()[1]->key(), r::type_key<std::int32_t>());
    EXPECT_EQ(registry.registrations()[2]->key(), r::type_key<std::uint32_t>());

    const r::TypeRegistration* dice = registry.get_with_type_path("norrick_dice::Dice");
    ASSERT_NE(dice, nullptr);
    EXPECT_EQ(dice->data_len(), 2U);
    const auto* from_ptr = dice->data<r::ReflectFromPtr>();
    const auto* from_reflect = dice->data<r::ReflectFromReflect>();
    ASSERT_TRUE(from_ptr && from_reflect);
    Dice stored = Dice::Random{8, 1};
    // The argument is a plain pointer to the stored value, so it has to point to an object of the
    // registered type.
    EXPECT_EQ(r::variant_name(from_ptr->from_ptr(&stored)), "Random");
    r::Box built = from_reflect->from_reflect(r::as_ref(stored));
    ASSERT_TRUE(built);
    EXPECT_EQ(*built.downcast<Dice>(), stored);

    // Declared types put themselves on the engine's list before main runs.
    bool listed = false;
    // Walks the linked list to its end and recognizes Dice by the address of its operations table,
    // not by name.
    for (const r::AutoRegistration* n = r::auto_registrations(); n; n = n->next) listed |= &n->ops() == &r::ops_of<Dice>();
    EXPECT_TRUE(listed);
}

}  // namespace
