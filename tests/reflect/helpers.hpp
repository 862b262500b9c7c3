/*
 * Builds sample values for the reflection tests in two ways: typed actions made from the fixture
 * types, and dynamic values put together from names and boxed fields. The output of field feeds
 * dyn_struct, whose result struct_enum can wrap as a variant's contents.
 */
#pragma once

#include "engine/reflect/dynamic.hpp"
#include "tests/reflect/fixtures.hpp"

namespace fixture {

namespace r = engine::reflect;
using namespace fixture::abilities::actions;
using fixture::dice::Dice;

inline Dice fixed(std::int32_t v) {
    return Dice{Dice::Static{v}};
}
// Takes the order of "2d6", count then sides, and swaps it because Random stores the sides first.
inline Dice rolled(std::uint32_t count, std::int32_t sides) {
    return Dice{Dice::Random{sides, count}};
}

inline AbilityAction damage(ActionTarget t = ActionTarget::PrimaryTarget) {
    return AbilityAction{DamageAction{t, rolled(2, 6), DamageType::Fire, HitRules{true, false, 75}}};
}
inline AbilityAction heal(ActionTarget t, std::int32_t amount) {
    return AbilityAction{HealAction{t, fixed(amount)}};
}
inline AbilityAction push(ActionTarget t, std::uint32_t d) {
    return AbilityAction{PushAction{t, d}};
}

inline SpawnPlacementRule nearest(std::uint32_t radius) {
    return SpawnPlacementRule{SpawnPlacementRule::NearestValidTile{radius}};
}

// Dynamic values built by hand, the way a caller without the types would.
inline r::DynamicEnum unit_enum(std::string_view name) {
    // The same 0 is passed for every name, so only the name tells these variants apart.
    return r::DynamicEnum(name, 0);
}

template <class... Fields> r::DynamicStruct dyn_struct(Fields&&... fields) {
    // Inserts in argument order and moves each box out, which empties even a named pair passed in.
    r::DynamicStruct s;
    (s.insert_boxed(fields.first, std::move(fields.second)), ...);
    return s;
}

template <class T> std::pair<std::string, r::Box> field(std::string name, T value) {
    return {std::move(name), r::make_box(std::move(value))};
}

inline r::DynamicEnum tuple_enum(std::string_view name, r::Box field0) {
    r::DynamicTuple t;
    t.insert_boxed(std::move(field0));
    return r::DynamicEnum(name, 0, std::move(t));
}

inline r::DynamicEnum struct_enum(std::string_view name, r::DynamicStruct fields) {
    return r::DynamicEnum(name, 0, std::move(fields));
}

} // namespace fixture
