// The map kind: typed unordered maps and the dynamic map, their apply, conversion, comparison,
// printing and JSON reading.

#include <gtest/gtest.h>

#include <unordered_map>

#include "engine/json/read.hpp"
#include "engine/reflect/map.hpp"
#include "engine/reflect/registry.hpp"
#include "tests/reflect/helpers.hpp"

using namespace fixture;

namespace {

using Resist = std::unordered_map<DamageType, std::int32_t>;

// Keys are held as dynamic enums that carry a variant by name, so a test can also pass a name such
// as "Wind", which DamageType does not have.
r::DynamicMap dyn_map(std::initializer_list<std::pair<const char*, std::int32_t>> entries) {
    r::DynamicMap m;
    for (auto [name, value] : entries)
        m.insert(unit_enum(name), value);
    return m;
}

} // namespace

TEST(ReflectMap, DescriptionNamesKeyAndValueAndRegistersBoth) {
    const r::TypeInfo& info = r::type_info_of<Resist>();
    EXPECT_EQ(info.kind, r::Kind::Map);
    ASSERT_TRUE(info.key_type && info.item);
    EXPECT_EQ(info.key_type->key, r::type_key<DamageType>());
    EXPECT_EQ(info.item->key, r::type_key<std::int32_t>());
    r::TypeRegistry registry;
    // Only the map is registered by hand; the key and value types must follow from its
    // description.
    registry.register_type<Resist>();
    EXPECT_TRUE(registry.contains(r::type_key<DamageType>()));
    EXPECT_TRUE(registry.contains(r::type_key<std::int32_t>()));
}

TEST(ReflectMap, ApplyUpdatesInsertsThenDropsKeysTheSourceLacks) {
    Resist target{{DamageType::Ice, 5}, {DamageType::Fire, 1}};
    // One apply covers three cases: Fire goes from 1 to 10, Holy is inserted and Ice is dropped.
    auto source = dyn_map({{"Fire", 10}, {"Holy", 2}});
    ASSERT_TRUE(r::try_apply(r::as_mut(target), r::as_ref(source)));
    EXPECT_EQ(target, (Resist{{DamageType::Fire, 10}, {DamageType::Holy, 2}}));

    // Apply is not atomic. Fire is set to 3 before Wind fails, which relies on the dynamic map
    // visiting entries in insertion order; with Wind first, Fire would still be 10.
    auto unknown_key = dyn_map({{"Fire", 3}, {"Wind", 1}});
    auto res = r::try_apply(r::as_mut(target), r::as_ref(unknown_key));
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().code, r::ApplyError::Code::MismatchedTypes);
    EXPECT_EQ(target.at(DamageType::Fire), 3) << "entries applied before the failure stay";

    auto list = r::DynamicList{};
    // The error names the source kind first, then the target kind.
    EXPECT_EQ(r::try_apply(r::as_mut(target), r::as_ref(list)).error(),
              r::ApplyError::mismatched_kinds(r::Kind::List, r::Kind::Map));

    // A dynamic target takes entries as they come.
    r::DynamicMap dyn = dyn_map({{"Ice", 1}});
    ASSERT_TRUE(r::try_apply(r::as_mut(dyn), r::as_ref(target)));
    // Equality also shows that Ice, which only the dynamic map held, was dropped.
    EXPECT_EQ(r::partial_eq(r::as_ref(dyn), r::as_ref(target)), true);
}

TEST(ReflectMap, ConversionCloneEqualityAndPrinting) {
    auto built = r::from_reflect<Resist>(r::as_ref(dyn_map({{"Poison", -2}, {"Dark", 4}})));
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*built, (Resist{{DamageType::Poison, -2}, {DamageType::Dark, 4}}));
    EXPECT_FALSE(r::from_reflect<Resist>(r::as_ref(dyn_map({{"Wind", 1}}))).has_value());
    r::DynamicMap wrong_value;
    // The value is a float where the map holds std::int32_t. Conversion refuses it, although 1.0
    // would fit.
    wrong_value.insert(unit_enum("Fire"), 1.0f);
    EXPECT_FALSE(r::from_reflect<Resist>(r::as_ref(wrong_value)).has_value());

    // A single entry keeps the printed text stable, since an unordered map promises no iteration
    // order.
    Resist one{{DamageType::Fire, 7}};
    EXPECT_EQ(r::debug_text(one), "{Fire: 7}");
    EXPECT_EQ(r::debug_text(Resist{}), "{}");
    // Maps have no hash and no ordering, even against themselves: both calls give an empty
    // optional, not a default.
    EXPECT_FALSE(r::reflect_hash(r::as_ref(one)).has_value());
    EXPECT_FALSE(r::partial_cmp(r::as_ref(one), r::as_ref(one)).has_value());
    auto copy = r::clone_and_take(one);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, one);
    // A different value, a different key and a different kind each compare as a definite false,
    // not as an empty result.
    EXPECT_EQ(r::partial_eq(r::as_ref(one), r::as_ref(Resist{{DamageType::Fire, 8}})), false);
    EXPECT_EQ(r::partial_eq(r::as_ref(one), r::as_ref(Resist{{DamageType::Ice, 7}})), false);
    EXPECT_EQ(r::partial_eq(r::as_ref(one), r::as_ref(std::int32_t{7})), false);
    // A dynamic key finds an entry stored under a real DamageType. Comparing the ops address
    // checks the value's type without reading it.
    EXPECT_EQ(r::map_get(r::as_ref(one), r::as_ref(unit_enum("Fire"))).ops, &r::ops_of<std::int32_t>());
}

TEST(ReflectMap, JsonObjectsReadKeysByName) {
    auto read = engine::json::read_text<Resist>(R"({"fire": 3, "ice": -1})");
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(*read, (Resist{{DamageType::Fire, 3}, {DamageType::Ice, -1}}));
    // A repeated key is an error; the last one does not win.
    EXPECT_FALSE(engine::json::read_text<Resist>(R"({"fire": 3, "fire": 4})").has_value());
    EXPECT_FALSE(engine::json::read_text<Resist>(R"({"wind": 3})").has_value());
    EXPECT_FALSE(engine::json::read_text<Resist>(R"([["fire", 3]])").has_value());
    // A fraction is refused for an integer value, not rounded.
    EXPECT_FALSE(engine::json::read_text<Resist>(R"({"fire": 2.5})").has_value());
}
