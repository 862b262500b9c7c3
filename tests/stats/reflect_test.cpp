// Run-time type descriptions of the stat, modifier and status types, the resistance map included.
#include <gtest/gtest.h>

#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/map.hpp"
#include "engine/reflect/registry.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/entity_stats/modifiers.hpp"

namespace stats_reflect_test {

namespace r = engine::reflect;
using namespace duskmere::gameplay;
using abilities::actions::DamageType;
using abilities::status::components::ActiveStatus;
using abilities::status::components::Silenced;
using abilities::status::components::StatusEffects;
using abilities::status::def::ControlFlags;
using abilities::status::def::StackingPolicy;
using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::StatId;
using entity_stats::combat_stats::StatValue;
using entity_stats::modifiers::ModifierOp;
using entity_stats::modifiers::ModTarget;

template <class T> r::Box boxed(T v) {
    return r::make_box(std::move(v));
}
// Folds success and failure into one string, so a single comparison checks both the outcome and
// the exact error text.
std::string apply_error(r::Mut target, r::Ref source) {
    auto res = r::try_apply(target, source);
    return res ? "ok" : res.error().debug_text();
}
// The map stores each key and value with its own type, so entries must be DamageType and
// std::int32_t to fit the real resistance map.
r::DynamicMap resistances(std::initializer_list<std::pair<DamageType, std::int32_t>> entries) {
    r::DynamicMap m;
    for (auto [k, v] : entries)
        m.insert(k, v);
    return m;
}
// Without the flag the resistances field is absent altogether, which is a different case from a
// field holding an empty map. The map argument is ignored in that case.
r::DynamicStruct combat_stats_source(bool with_resistances, r::DynamicMap map = {}) {
    r::DynamicStruct s;
    s.insert("attack_power", std::int32_t{1});
    s.insert("accuracy", std::int32_t{2});
    s.insert("evasion", std::int32_t{3});
    s.insert("crit_chance", std::int32_t{4});
    s.insert("crit_mult", 2.0f);
    if (with_resistances)
        s.insert("resistances", std::move(map));
    return s;
}

// The app is built but not updated, so everything checked here is registered by the time build_app
// returns.
TEST(StatReflection, TheRegistryHoldsTheTypesBeforeAnyPlugin) {
    duskmere::EngineDefaults d;
    d.headless = true;
    auto app = duskmere::build_app(std::move(d));
    const auto& registry = app.world().resource<r::TypeRegistry>();
    for (std::string_view name :
         {"StatValue", "HealthStat", "ManaStat", "GridSpeed", "ActionPoints", "ActionPointState",
          "CombatStats", "StatId", "DecayPolicy", "StackingPolicy", "ControlFlags", "ActiveStatus",
          "StatusEffects", "Stunned", "Silenced", "Rooted", "ModTarget", "ModifierOp", "StatModifier"}) {
        const r::TypeRegistration* reg = registry.get_with_short_type_path(name);
        ASSERT_NE(reg, nullptr) << name;
        // The exact count means that giving one of these types another piece of type data fails
        // this check.
        EXPECT_EQ(reg->data_len(), 2u) << name << ": the pointer view and the converter only";
    }
    // The definition asset types are deliberately expected to be absent, so registering them by
    // accident shows up here.
    EXPECT_EQ(registry.get_with_short_type_path("StatusEffectDef"), nullptr);
    EXPECT_EQ(registry.get_with_short_type_path("StatusEffectDefIndex"), nullptr);
    using Resistances = std::unordered_map<DamageType, std::int32_t>;
    EXPECT_NE(registry.get<Resistances>(), nullptr);

    // The type path follows the C++ namespaces, and crate_name is its first segment.
    const auto& rooted = r::type_path_of<abilities::status::components::Rooted>();
    EXPECT_EQ(rooted.type_path, "duskmere::gameplay::abilities::status::components::Rooted");
    EXPECT_EQ(rooted.short_path, "Rooted");
    EXPECT_EQ(rooted.crate_name(), "duskmere");
    EXPECT_EQ(r::type_path_of<StatValue>().type_path,
              "duskmere::gameplay::entity_stats::combat_stats::StatValue");

    // Registering CombatStats alone brings in its field types in the order they are met, each
    // once. The four integer fields add i32 a single time, crit_mult adds f32, then come the map
    // and its key type; the map's value type, i32, is already there.
    r::TypeRegistry empty;
    empty.register_type<CombatStats>();
    std::vector<std::string> registered;
    for (const r::TypeRegistration* reg : empty.registrations())
        registered.emplace_back(reg->short_type_path());
    EXPECT_EQ(registered, (std::vector<std::string>{"CombatStats", "i32", "f32",
                                                    "unordered_map<DamageType, i32>", "DamageType"}));
}

TEST(StatReflection, ApplyAndConvertByTheFieldRules) {
    // StatValue lists current, previous and maximum. Applying a struct changes just the fields
    // that the source names, so only 50 becomes 80.
    StatValue v{30, 40, 50};
    r::DynamicStruct only_max;
    only_max.insert("maximum", std::int32_t{80});
    EXPECT_EQ(apply_error(r::as_mut(v), r::as_ref(only_max)), "ok");
    EXPECT_EQ(v, (StatValue{30, 40, 80}));
    // Types must match exactly: an unsigned 5 is refused for a signed field even though the value
    // would fit.
    r::DynamicStruct unsigned_current;
    unsigned_current.insert("current", std::uint32_t{5});
    EXPECT_EQ(apply_error(r::as_mut(v), r::as_ref(unsigned_current)),
              R"(MismatchedTypes { from_type: "u32", to_type: "i32" })");

    // Apply goes down through the tuple struct into the nested struct, where the partial rule
    // holds again: {1, 2, 3} becomes {5, 2, 3}.
    HealthStat h{{1, 2, 3}};
    r::DynamicTupleStruct wrapped;
    r::DynamicStruct inner;
    inner.insert("current", std::int32_t{5});
    wrapped.insert(std::move(inner));
    EXPECT_EQ(apply_error(r::as_mut(h), r::as_ref(wrapped)), "ok");
    EXPECT_EQ(h.value, (StatValue{5, 2, 3}));

    // Conversion is as strict about types as apply is: a 3 stored as i32 is refused for
    // ActionPoints and a 3 stored as u64 is accepted.
    r::DynamicTupleStruct i32_points, u64_points;
    i32_points.insert(std::int32_t{3});
    u64_points.insert(std::uint64_t{3});
    EXPECT_FALSE(r::from_reflect<ActionPoints>(r::as_ref(i32_points)).has_value());
    EXPECT_EQ(r::from_reflect<ActionPoints>(r::as_ref(u64_points)), ActionPoints{3});

    // At first only one flag is set, and from_reflect refuses the struct. Building a new value
    // needs all three fields, whereas apply can leave missing ones as they were.
    r::DynamicStruct all_flags;
    all_flags.insert("prevents_action", true);
    EXPECT_FALSE(r::from_reflect<ControlFlags>(r::as_ref(all_flags)).has_value());
    all_flags.insert("prevents_casting", false);
    all_flags.insert("prevents_movement", true);
    EXPECT_EQ(r::from_reflect<ControlFlags>(r::as_ref(all_flags)), (ControlFlags{true, false, true}));

    r::DynamicStruct status;
    status.insert("id", std::string("poisoned"));
    status.insert("remaining", std::uint32_t{3});
    status.insert("stacks", std::uint32_t{2});
    EXPECT_EQ(r::from_reflect<ActiveStatus>(r::as_ref(status)), (ActiveStatus{"poisoned", 3, 2}));
    // Inserting under an existing name replaces the value, so remaining is now signed and the same
    // conversion that succeeded above fails.
    status.insert("remaining", std::int32_t{3});
    EXPECT_FALSE(r::from_reflect<ActiveStatus>(r::as_ref(status)).has_value());

    // Lists apply position by position and keep the tail beyond the source's length: z replaces a,
    // while b and c stay. Maps behave differently, as the resistance test shows.
    StatusEffects three{{{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}}};
    StatusEffects one{{{"z", 9, 9}}};
    EXPECT_EQ(apply_error(r::as_mut(three), r::as_ref(one)), "ok");
    EXPECT_EQ(three, (StatusEffects{{{"z", 9, 9}, {"b", 2, 2}, {"c", 3, 3}}}));

    // Silenced accepts a struct source although that source carries id, remaining and stacks; an
    // enum source is refused because its kind differs.
    Silenced silenced;
    EXPECT_EQ(apply_error(r::as_mut(silenced), r::as_ref(status)), "ok");
    EXPECT_EQ(apply_error(r::as_mut(silenced), r::as_ref(StatId::Mana)),
              "MismatchedKinds { from_kind: Enum, to_kind: Struct }");
}

TEST(StatReflection, EnumerationsSwitchVariantsOrRefuse) {
    // The target starts as another variant, so this apply has to replace the whole value and not
    // just fill in a field.
    ModTarget target{ModTarget::AttackPower{}};
    r::DynamicTuple fire;
    fire.insert(DamageType::Fire);
    EXPECT_EQ(apply_error(r::as_mut(target), r::as_ref(r::DynamicEnum("Resistance", 5, std::move(fire)))),
              "ok");
    EXPECT_EQ(target, ModTarget::resistance(DamageType::Fire));
    EXPECT_EQ(r::debug_text(target), "Resistance(Fire)");
    EXPECT_EQ(r::variant_path(r::as_ref(target)),
              "duskmere::gameplay::entity_stats::modifiers::ModTarget::Resistance");

    // Switching to Resistance needs its payload, and the empty tuple has none. "Luck" is refused
    // although an index of 0 comes with it, so the name has to match and a valid index does not
    // stand in for it.
    ModTarget attack{ModTarget::AttackPower{}};
    EXPECT_EQ(apply_error(r::as_mut(attack), r::as_ref(r::DynamicEnum("Resistance", 5, r::DynamicTuple{}))),
              R"(MissingEnumField { variant_name: "Resistance", field_name: ".0" })");
    EXPECT_EQ(
        apply_error(r::as_mut(attack), r::as_ref(r::DynamicEnum("Luck", 0))),
        R"(UnknownVariant { enum_name: "duskmere::gameplay::entity_stats::modifiers::ModTarget", variant_name: "Luck" })");
    // Both refused applies leave the old variant in place.
    EXPECT_EQ(attack, ModTarget{ModTarget::AttackPower{}});

    // Not every type has a hash: ModTarget gives one, while ModifierOp, which holds a float, gives
    // none. Callers must check the result before using it.
    EXPECT_TRUE(r::reflect_hash(r::as_ref(target)).has_value());
    EXPECT_FALSE(r::reflect_hash(r::as_ref(ModifierOp::add(1.0f))).has_value());
    EXPECT_EQ(r::partial_eq(r::as_ref(ModifierOp::add(1.0f)), r::as_ref(ModifierOp::mul(1.0f))), false);
    EXPECT_EQ(r::partial_eq(r::as_ref(ModifierOp::add(1.0f)), r::as_ref(ModifierOp::add(1.0f))), true);
    EXPECT_EQ(r::reflect_hash(r::as_ref(StatId::Strength)), r::reflect_hash(r::as_ref(StatId::Strength)));
    EXPECT_FALSE(r::reflect_hash(r::as_ref(StatValue{})).has_value());
    // Indexes count from zero in declaration order, so moving StatId's variants around breaks this
    // check.
    EXPECT_EQ(r::variant_index(r::as_ref(StatId::Defence)), 4u);
    EXPECT_EQ(r::debug_text(StatId::Mana), "Mana");

    StackingPolicy stack{StackingPolicy::Stack{5}};
    EXPECT_EQ(r::debug_text(stack), "Stack { max_stacks: 5 }");
    EXPECT_TRUE(r::reflect_hash(r::as_ref(stack)).has_value());
    // debug_string writes the full type path, also for nested structs as in HealthStat below,
    // where debug_text uses the short name.
    EXPECT_EQ(
        r::debug_string(r::as_ref(ActiveStatus{"poisoned", 3, 2})),
        R"(duskmere::gameplay::abilities::status::components::ActiveStatus { id: "poisoned", remaining: 3, stacks: 2 })");
    EXPECT_EQ(r::debug_string(r::as_ref(HealthStat{{20, 20, 50}})),
              "duskmere::gameplay::entity_stats::combat_stats::HealthStat(duskmere::gameplay::entity_stats::"
              "combat_stats::StatValue { current: 20, previous: 20, maximum: 50 })");
}

TEST(StatReflection, TheResistanceMapAppliesConvertsAndCompares) {
    // Applying a map makes the target's keys match the source's: Ice is dropped because the source
    // lacks it, and Fire is added.
    CombatStats stats;
    stats.resistances[DamageType::Ice] = 5;
    auto source = combat_stats_source(true, resistances({{DamageType::Fire, 10}}));
    EXPECT_EQ(apply_error(r::as_mut(stats), r::as_ref(source)), "ok");
    EXPECT_EQ(stats.resistances, (entity_stats::combat_stats::Resistances{{DamageType::Fire, 10}}));
    EXPECT_EQ(stats.attack_power, 1);

    // All three outcomes at once: Fire is in both and goes from 1 to 7, Holy is only in the target
    // and is removed, Dark is only in the source and is inserted.
    stats.resistances = {{DamageType::Fire, 1}, {DamageType::Holy, 2}};
    auto update = combat_stats_source(true, resistances({{DamageType::Fire, 7}, {DamageType::Dark, 3}}));
    EXPECT_EQ(apply_error(r::as_mut(stats), r::as_ref(update)), "ok");
    EXPECT_EQ(stats.resistances,
              (entity_stats::combat_stats::Resistances{{DamageType::Fire, 7}, {DamageType::Dark, 3}}));

    // The key type is right and only the value type is wrong, so the error comes from the value.
    r::DynamicMap bad_value;
    bad_value.insert(DamageType::Ice, std::uint32_t{1});
    auto bad = combat_stats_source(true, std::move(bad_value));
    EXPECT_EQ(apply_error(r::as_mut(stats), r::as_ref(bad)),
              R"(MismatchedTypes { from_type: "u32", to_type: "i32" })");
    auto not_a_map = combat_stats_source(false);
    not_a_map.insert("resistances", std::int32_t{0});
    EXPECT_EQ(apply_error(r::as_mut(stats), r::as_ref(not_a_map)),
              "MismatchedKinds { from_kind: Opaque, to_kind: Map }");

    // The field must be present for a conversion, but an empty map is enough. The 2.0 checked
    // below comes from the source, as the default crit_mult is 1.5.
    EXPECT_FALSE(r::from_reflect<CombatStats>(r::as_ref(combat_stats_source(false))).has_value());
    auto built = r::from_reflect<CombatStats>(r::as_ref(combat_stats_source(true)));
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(built->resistances.empty());
    EXPECT_EQ(built->crit_mult, 2.0f);

    // Two equal values give no ordering at all. Once attack_power is 3 against 4 the result is
    // less, since an earlier field settles the comparison before the map matters.
    CombatStats a, b;
    EXPECT_FALSE(r::partial_cmp(r::as_ref(a), r::as_ref(b)).has_value());
    a.attack_power = 3;
    b.attack_power = 4;
    EXPECT_EQ(r::partial_cmp(r::as_ref(a), r::as_ref(b)), std::partial_ordering::less);
    a = b;
    // The same entries go in in opposite order, so equality has to look up keys and cannot rely on
    // iteration order. Changing one value under a shared key is then enough to make them unequal.
    a.resistances = {{DamageType::Fire, 1}, {DamageType::Ice, 2}};
    b.resistances = {{DamageType::Ice, 2}, {DamageType::Fire, 1}};
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(b)), true);
    b.resistances[DamageType::Fire] = 9;
    EXPECT_EQ(r::partial_eq(r::as_ref(a), r::as_ref(b)), false);
    EXPECT_FALSE(r::reflect_hash(r::as_ref(a)).has_value());

    // The dynamic form holds a dynamic map; cloning copies the entries.
    r::Box dynamic = r::to_dynamic(r::as_ref(a));
    // This refers to data inside the box, so dynamic has to outlive it.
    r::Ref map = r::field(dynamic.ref(), "resistances");
    ASSERT_TRUE(r::is_dynamic(map));
    EXPECT_EQ(r::map_len(map), 2u);
    // A concrete value equals its dynamic form, so the comparison goes by content and not by type.
    EXPECT_EQ(r::partial_eq(r::as_ref(a), dynamic.ref()), true);
    auto copy = r::clone_and_take(a);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->resistances, a.resistances);
    // One entry keeps the expected text stable, because an unordered map promises no order for
    // printing two.
    CombatStats one_entry;
    one_entry.resistances[DamageType::Poison] = -2;
    EXPECT_EQ(r::debug_text(one_entry),
              "CombatStats { attack_power: 0, accuracy: 0, evasion: 0, crit_chance: 0, "
              "crit_mult: 1.5, resistances: {Poison: -2} }");
}

} // namespace stats_reflect_test
