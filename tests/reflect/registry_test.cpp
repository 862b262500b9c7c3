// The type registry and automatic registration.

#include <gtest/gtest.h>

#include "engine/reflect/registry.hpp"
#include "tests/reflect/helpers.hpp"

using namespace fixture;

TEST(ReflectRegistry, RegisteringATypeRegistersWhatItRefersTo) {
    r::TypeRegistry registry;
    // The return value tells whether the type was new. One call walks variants, fields, list items
    // and optionals, down to leaves such as bool and float.
    EXPECT_TRUE(registry.register_type<AbilityAction>());
    for (r::TypeKey key :
         {r::type_key<AbilityAction>(), r::type_key<DamageAction>(), r::type_key<WaitAction>(),
          r::type_key<HitRules>(), r::type_key<Dice>(), r::type_key<SpawnPlacementRule>(),
          r::type_key<std::vector<AbilityAction>>(), r::type_key<std::optional<std::uint32_t>>(),
          r::type_key<std::uint32_t>(), r::type_key<std::int32_t>(), r::type_key<bool>(),
          r::type_key<float>(), r::type_key<std::string>()})
        EXPECT_TRUE(registry.contains(key));
    std::size_t size = registry.size();
    EXPECT_FALSE(registry.register_type<AbilityAction>());
    // HitRules came in only as a dependency, yet it counts as registered, so this call returns
    // false and adds nothing.
    EXPECT_FALSE(registry.register_type<HitRules>());
    EXPECT_EQ(registry.size(), size);
    // The type first, then its dependencies in declaration order.
    const auto& order = registry.registrations();
    // The walk goes depth first: the first variant's DamageAction is followed by its own fields,
    // ActionTarget and Dice, before the next variant's record. A breadth-first walk would put
    // another action third.
    EXPECT_EQ(order[0]->key(), r::type_key<AbilityAction>());
    EXPECT_EQ(order[1]->key(), r::type_key<DamageAction>());
    EXPECT_EQ(order[2]->key(), r::type_key<ActionTarget>());
    EXPECT_EQ(order[3]->key(), r::type_key<Dice>());

    const r::TypeRegistration* heal_reg = registry.get<HealAction>();
    ASSERT_NE(heal_reg, nullptr);
    // The two pieces of type data are the ReflectFromReflect and ReflectFromPtr entries used
    // below.
    EXPECT_EQ(heal_reg->data_len(), 2u);
    EXPECT_EQ(&heal_reg->type_info(), &r::type_info_of<HealAction>());
    const auto* build = heal_reg->data<r::ReflectFromReflect>();
    ASSERT_NE(build, nullptr);
    DamageAction dmg{ActionTarget::Caster, fixed(5), DamageType::Ice, {}};
    // The source may be another type with more fields: target and amount are taken from the
    // DamageAction, and the damage type and hit rules are ignored.
    r::Box healed = build->from_reflect(r::as_ref(dmg));
    ASSERT_TRUE(healed);
    EXPECT_EQ(r::debug_text(healed.ref()), "HealAction { target: Caster, amount: Static(5) }");
    // WaitAction has neither field, so the result is an empty box.
    EXPECT_FALSE(build->from_reflect(r::as_ref(WaitAction{})));
    const auto* view = registry.get_type_data<r::ReflectFromPtr>(r::type_key<HealAction>());
    ASSERT_NE(view, nullptr);
    HealAction h{ActionTarget::SelectedTile, fixed(1)};
    // The view reads h in place through a bare address, so the address must point to the type
    // whose key was used for the lookup.
    EXPECT_EQ(r::debug_text(view->from_ptr(&h)), "HealAction { target: SelectedTile, amount: Static(1) }");

    // Both lookups must return the very same registration, hence the pointer comparison.
    EXPECT_EQ(registry.get_with_type_path("fixture::abilities::actions::HealAction"), heal_reg);
    EXPECT_EQ(registry.get_with_short_type_path("HealAction"), heal_reg);
}

TEST(ReflectRegistry, AutomaticRegistrationHoldsEveryDeclaredType) {
    r::TypeRegistry registry;
    // No type is named here; the declarations themselves supply the list.
    r::register_all_types(registry);
    for (r::TypeKey key : {r::type_key<StatusDef>(), r::type_key<ElementId>(), r::type_key<Marker>(),
                           r::type_key<TargetType>(), r::type_key<AbilityAction>(), r::type_key<Dice>(),
                           r::type_key<MoveCasterAction>(), r::type_key<CasterMoveMode>()})
        EXPECT_TRUE(registry.contains(key));
    std::size_t before = registry.size();
    // Running it again must be harmless, so the size stays the same.
    r::register_all_types(registry);
    EXPECT_EQ(registry.size(), before);
}

TEST(ReflectRegistry, OutOfLineDeclarationsBehaveTheSame) {
    // JSON uses the snake case name dash_pattern, while printing gives the variant name
    // DashPattern.
    auto m = engine::json::read_text<MoveCasterAction>(
        "{\"mode\": \"dash_pattern\", \"max_distance\": 4, \"stop_on_collision\": true}");
    ASSERT_TRUE(m);
    EXPECT_EQ(r::debug_text(*m),
              "MoveCasterAction { mode: DashPattern, max_distance: 4, stop_on_collision: true }");
    EXPECT_EQ(r::type_path_of<MoveCasterAction>().type_path, "fixture::abilities::actions::MoveCasterAction");
    r::TypeRegistry registry;
    registry.register_type<MoveCasterAction>();
    const auto& order = registry.registrations();
    // Four entries are the record itself plus one for each distinct field type: the mode enum, the
    // unsigned distance and the flag.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1]->key(), r::type_key<CasterMoveMode>());
    EXPECT_EQ(order[2]->key(), r::type_key<std::uint32_t>());
    EXPECT_EQ(order[3]->key(), r::type_key<bool>());
}
