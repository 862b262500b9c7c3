// Run-time type descriptions of the combatant records, and building them (and a walk's path) from
// dynamic values through the registry, as scripts and tools do.
#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/movement/processing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

namespace r = engine::reflect;
using duskmere::gameplay::combat_mode::turn_order::Combatant;
using duskmere::gameplay::combat_mode::turn_order::TurnOrder;
using duskmere::gameplay::movement::processing::MovementPath;
using engine::math::IVec2;

// Checks how combat types appear to the reflection layer: found by path, built from dynamic
// values, described as text and, for one type, refused when cloned. A build goes from the registry
// to the type's ReflectFromReflect data, then to a boxed value, from which T is taken. An empty
// result stands both for a type without that data and for a source that does not fit; the
// successful cases for the same types show that the data is there. The registry must be filled by
// register_all_types before a lookup.
template <class T> std::optional<T> built_through_registry(const r::TypeRegistry& registry, r::Ref source) {
    const auto* from = registry.get_type_data<r::ReflectFromReflect>(r::type_key<T>());
    if (!from)
        return std::nullopt;
    r::Box box = from->from_reflect(source);
    if (!box)
        return std::nullopt;
    return box.take<T>();
}

TEST(CombatantRecords, RegisteredUnderTheirPathsWithTheirFields) {
    r::TypeRegistry registry;
    r::register_all_types(registry);
    EXPECT_NE(registry.get_with_type_path("duskmere::gameplay::combat_mode::turn_order::Combatant"), nullptr);
    EXPECT_NE(registry.get_with_type_path("duskmere::gameplay::combat_mode::turn_order::TurnOrder"), nullptr);
    EXPECT_EQ(r::field_count(r::as_ref(Combatant{})), 0u);
    EXPECT_EQ(r::field_count(r::as_ref(TurnOrder{})), 1u);
    EXPECT_EQ(r::debug_string(r::as_ref(TurnOrder{12})),
              "duskmere::gameplay::combat_mode::turn_order::TurnOrder { initiative: 12 }");
}

TEST(CombatantRecords, BuiltFromDynamicValues) {
    r::TypeRegistry registry;
    r::register_all_types(registry);
    // Returns the struct by value into a named local, which has to outlive the table below, as the
    // cases hold references to these values.
    auto with = [](std::function<void(r::DynamicStruct&)> fill) {
        r::DynamicStruct s;
        fill(s);
        return s;
    };
    const auto i32 = with([](auto& s) { s.insert("initiative", std::int32_t{7}); });
    const auto extra = with([](auto& s) {
        s.insert("initiative", std::int32_t{7});
        s.insert("name", std::string("ogre"));
    });
    // The value 7 would fit in 32 bits, but the field's type must match: neither this 64-bit
    // integer nor the float after it is converted.
    const auto i64 = with([](auto& s) { s.insert("initiative", std::int64_t{7}); });
    const auto f32 = with([](auto& s) { s.insert("initiative", 7.0f); });
    const r::DynamicStruct none;
    r::DynamicTupleStruct tuple;
    tuple.insert(std::int32_t{7});
    r::DynamicList list;
    list.push(std::int32_t{7});

    struct Case {
        const char* name;
        r::Ref source;
        std::optional<TurnOrder> turn_order;
        std::optional<Combatant> combatant;
    };
    // Combatant has no fields to fill, so a struct with other fields or none will do, while a
    // tuple struct or a list has the wrong shape. TurnOrder needs in addition an initiative of
    // exactly the right type; surplus fields do no harm.
    const Case cases[] = {
        {"i32 initiative", r::as_ref(i32), TurnOrder{7}, Combatant{}},
        {"extra field ignored", r::as_ref(extra), TurnOrder{7}, Combatant{}},
        {"64-bit initiative", r::as_ref(i64), std::nullopt, Combatant{}},
        {"float initiative", r::as_ref(f32), std::nullopt, Combatant{}},
        {"no initiative", r::as_ref(none), std::nullopt, Combatant{}},
        {"tuple struct", r::as_ref(tuple), std::nullopt, std::nullopt},
        {"list", r::as_ref(list), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(built_through_registry<TurnOrder>(registry, c.source), c.turn_order);
        EXPECT_EQ(built_through_registry<Combatant>(registry, c.source), c.combatant);
    }

    r::DynamicList tiles;
    tiles.push(IVec2{3, 1});
    tiles.push(IVec2{2, 1});
    r::DynamicStruct path;
    path.insert("path", std::move(tiles));
    // Not a part of the expected MovementPath, so it is skipped like the extra name above, and the
    // tiles keep their order.
    path.insert("speed", 2.0f);
    EXPECT_EQ(built_through_registry<MovementPath>(registry, r::as_ref(path)),
              (MovementPath{{{3, 1}, {2, 1}}}));
    // A missing path is refused and does not become an empty walk.
    EXPECT_EQ(built_through_registry<MovementPath>(registry, r::as_ref(none)), std::nullopt);
    EXPECT_EQ(built_through_registry<MovementPath>(registry, r::as_ref(tuple)), std::nullopt);
}

TEST(ActionRecords, DescribedUnderTheirPaths) {
    using namespace duskmere::gameplay::combat_mode;
    r::TypeRegistry registry;
    r::register_all_types(registry);
    for (const char* path : {"duskmere::gameplay::combat_mode::actions::CombatActionType",
                             "duskmere::gameplay::combat_mode::actions::QueuedAction",
                             "duskmere::gameplay::combat_mode::actions::ExecutingAction",
                             "duskmere::gameplay::combat_mode::movement::CombatMovementTarget",
                             "duskmere::gameplay::combat_mode::animation::IsAnimatingAction"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(registry.get_with_type_path(path), nullptr);
    }
    // The cast request is carried but not described; the debug text still shows it.
    actions::QueuedAction queued{.action_type = actions::CombatActionType::Skill, .cost = 2};
    // The count leaves out ability_request, so the reflected description cannot show it and the
    // text below comes from actions::debug_text.
    EXPECT_EQ(r::field_count(r::as_ref(queued)), 6u);
    // The action is moved through the builder calls and assigned back, so queued holds the request
    // and the name before its text is made.
    queued = std::move(queued)
                 .with_ability_request({.ability_id = "fireball", .targeting = {}})
                 .with_action_name("Fireball");
    const std::string text = actions::debug_text(queued);
    EXPECT_NE(text.find("action_type: Skill"), std::string::npos) << text;
    EXPECT_NE(text.find("cost: 2, ability_request: Some("), std::string::npos) << text;
    EXPECT_NE(text.find("fireball"), std::string::npos) << text;

    // Cloned through the registry, the action would lose its cast request: the clone is refused.
    const auto* registration =
        registry.get_with_type_path("duskmere::gameplay::combat_mode::actions::QueuedAction");
    ASSERT_NE(registration, nullptr);
    // from_ptr takes an untyped address, so the caller must hand it an object of the very type
    // this registration describes.
    const auto* view = registration->data<r::ReflectFromPtr>();
    ASSERT_NE(view, nullptr);
    auto clone = r::reflect_clone(view->from_ptr(&queued));
    // Asserted before error() is read, which has a meaning just for a failed clone. The error then
    // names the type and the field that stopped it.
    ASSERT_FALSE(clone);
    EXPECT_EQ(clone.error(), (r::CloneError{r::CloneError::Code::FieldNotCloneable,
                                            "duskmere::gameplay::combat_mode::actions::QueuedAction",
                                            "ability_request",
                                            {},
                                            {},
                                            {}}));
    EXPECT_EQ(r::debug_string(r::as_ref(actions::ExecutingAction{actions::CombatActionType::Defend})),
              "duskmere::gameplay::combat_mode::actions::ExecutingAction { action: Defend }");
}

} // namespace
