// The records of casts in flight: their store (ids, order, lookups) and how they describe and
// print themselves.
#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"

#include <gtest/gtest.h>

namespace r = engine::reflect;
using namespace duskmere::gameplay::abilities;
using components::PendingAbilities;
using engine::ecs::Entity;
using runtime::FailureReason;
using runtime::InterruptReason;
using runtime::PendingAbility;
using runtime::PendingAbilityState;

namespace runtime_test {

// Takes one id from the store for each record and leaves the fields not set here at their
// defaults. The caller still has to insert the result, so the order of these calls fixes the
// numbering the tests expect.
PendingAbility record(PendingAbilities& store, Entity caster, PendingAbilityState state) {
    PendingAbility p;
    p.instance_id = store.next_instance_id();
    p.ability_id = "slash";
    p.caster = caster;
    p.state = state;
    return p;
}

// Keeps the order in which the store walks its records, so comparing the result checks order as
// well as content.
std::vector<std::string> ids(const PendingAbilities& store) {
    std::vector<std::string> out;
    for (const PendingAbility& p : store.records())
        out.push_back(p.instance_id);
    return out;
}

TEST(PendingAbilities, IdsAreNeverReusedAndWalksKeepCreationOrder) {
    PendingAbilities store;
    // Two casters take turns, so a correct lookup by caster has to skip records in between instead
    // of returning a run of neighbours.
    const Entity a{1, 0}, b{2, 0};
    const auto stunned = PendingAbilityState::interrupted(InterruptReason::Stunned);
    // The argument is evaluated before insert runs, so the record already carries its id when the
    // store receives it, and insert hands that same id back.
    EXPECT_EQ(store.insert(record(store, a, PendingAbilityState::charging())), "pending_0");
    store.insert(record(store, b, stunned));
    store.insert(record(store, a, PendingAbilityState::interrupted(InterruptReason::Moved)));
    store.insert(record(store, b, PendingAbilityState::charging()));
    EXPECT_EQ(ids(store), (std::vector<std::string>{"pending_0", "pending_1", "pending_2", "pending_3"}));

    EXPECT_EQ(store.for_caster(a), (std::vector<std::string>{"pending_0", "pending_2"}));
    EXPECT_EQ(store.with_state(PendingAbilityState::charging()),
              (std::vector<std::string>{"pending_0", "pending_3"}));
    // A state with a reason matches only the same reason.
    EXPECT_EQ(store.with_state(stunned), std::vector<std::string>{"pending_1"});
    // No record was interrupted by damage, though two hold the Interrupted variant, so comparing
    // the variant alone would wrongly return pending_1 and pending_2.
    EXPECT_TRUE(store.with_state(PendingAbilityState::interrupted(InterruptReason::Damaged)).empty());

    // Removing from the middle makes the two later records change position, which the lookups
    // below depend on. The removed record is handed back to the caller, and a second removal of
    // the same id finds nothing.
    auto removed = store.remove("pending_1");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->caster, b);
    EXPECT_FALSE(store.remove("pending_1"));
    EXPECT_FALSE(store.get("pending_1"));
    EXPECT_EQ(ids(store), (std::vector<std::string>{"pending_0", "pending_2", "pending_3"}));
    // The index follows the records that moved up.
    ASSERT_TRUE(store.get_mut("pending_3"));
    // Writing through get_mut and reading through get shows that both reach the same stored record
    // after the shift.
    store.get_mut("pending_3")->progress.turns_remaining = 4;
    EXPECT_EQ(store.get("pending_3")->progress.turns_remaining, 4u);
    // A stale index would still send pending_2 to the third place, now held by pending_3, whose
    // state is charging and not Moved.
    EXPECT_EQ(store.get("pending_2")->state, PendingAbilityState::interrupted(InterruptReason::Moved));

    // Clearing drops the records but not the count of ids. Four were given out, 0 to 3, so the
    // next is pending_4 and an old id kept elsewhere cannot match a newer record.
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.next_instance_id(), "pending_4");
    EXPECT_FALSE(store.get_mut("pending_0"));
}

TEST(PendingAbilities, StatesPrintAsTheLogLinesShowThem) {
    const auto failed = PendingAbilityState::failed(FailureReason::ConsumedResourceMissing);
    EXPECT_EQ(r::debug_text(failed), "Failed(ConsumedResourceMissing)");
    // The second argument asks for the spread-out form: the reason goes on its own line, indented
    // by four spaces and followed by a comma.
    EXPECT_EQ(r::debug_text(failed, true), "Failed(\n    ConsumedResourceMissing,\n)");
    EXPECT_EQ(r::debug_text(PendingAbilityState::interrupted(InterruptReason::ManualCancel)),
              "Interrupted(ManualCancel)");
    // A state without a reason has nothing to nest, so it stays on one line even in the spread-out
    // form.
    EXPECT_EQ(r::debug_text(PendingAbilityState::channeling(), true), "Channeling");
    EXPECT_EQ(r::debug_text(std::optional<PendingAbilityState>(PendingAbilityState::awaiting_resolution())),
              "Some(AwaitingResolution)");
    EXPECT_EQ(r::debug_text(std::optional<PendingAbilityState>()), "None");
    EXPECT_EQ(r::debug_text(FailureReason::TargetOutOfRange), "TargetOutOfRange");
    EXPECT_EQ(r::debug_text(InterruptReason::LostLineOfSight), "LostLineOfSight");
}

// A field without a name becomes "?", so the list keeps one entry per field and a missing name
// shows up at its own position. The names are copied into strings, so the result may outlive the
// value described.
std::vector<std::string> field_names(r::Ref value) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r::field_count(value); ++i)
        out.emplace_back(r::name_at(value, i).value_or("?"));
    return out;
}

TEST(PendingAbilities, RecordsDescribeThemselves) {
    EXPECT_EQ(r::type_path_of<PendingAbility>().type_path,
              "duskmere::gameplay::abilities::runtime::PendingAbility");
    EXPECT_EQ(r::type_path_of<runtime::TargetLockMode>().short_path, "TargetLockMode");
    PendingAbility p;
    // With eleven fields the last valid index is 10; asking for the name at 11 yields nothing
    // instead of failing.
    EXPECT_EQ(r::field_count(r::as_ref(p)), 11u);
    EXPECT_EQ(r::name_at(r::as_ref(p), 10), "snapshot_policy");
    EXPECT_FALSE(r::name_at(r::as_ref(p), 11));
    // A field name must match in full: "snapshot" is only the start of snapshot_policy, so the
    // lookup gives a null pointer.
    EXPECT_FALSE(r::field(r::as_ref(p), "snapshot").ptr);
    EXPECT_EQ(field_names(r::as_ref(runtime::LockedTargeting{})),
              (std::vector<std::string>{"primary_target", "selected_tile", "selected_direction",
                                        "cached_affected_tiles", "target_lock_mode"}));
    EXPECT_EQ(field_names(r::as_ref(runtime::ForcedActionRequirement{})),
              (std::vector<std::string>{"actor", "pending_ability", "kind"}));
    EXPECT_EQ(r::field_count(r::as_ref(runtime::AbilityProgress{})), 2u);
    EXPECT_EQ(r::variant_path(r::as_ref(FailureReason::SourceDead)),
              "duskmere::gameplay::abilities::runtime::FailureReason::SourceDead");
    // The reason inside has no effect on the index. These numbers follow the variants' places in
    // the enum, so reordering them breaks this check and the indices passed to DynamicEnum below.
    EXPECT_EQ(r::variant_index(r::as_ref(PendingAbilityState::failed(FailureReason::SourceDead))), 6u);
    EXPECT_EQ(r::variant_index(r::as_ref(runtime::ForcedActionKind::ReleaseCharge)), 2u);

    EXPECT_EQ(PendingAbilityState::interrupted(InterruptReason::Moved),
              PendingAbilityState::interrupted(InterruptReason::Moved));
    EXPECT_NE(PendingAbilityState::interrupted(InterruptReason::Moved),
              PendingAbilityState::interrupted(InterruptReason::Damaged));
    EXPECT_NE(PendingAbilityState::charging(), PendingAbilityState::channeling());
    // The comparison may have no answer, and value_or(false) makes that count as a failure.
    EXPECT_TRUE(r::partial_eq(r::as_ref(PendingAbilityState::interrupted(InterruptReason::Moved)),
                              r::as_ref(PendingAbilityState::interrupted(InterruptReason::Moved)))
                    .value_or(false));
}

TEST(PendingAbilities, ApplyAndConversionFollowTheDescription) {
    PendingAbility p;
    p.ability_id = "slash";
    r::DynamicStruct partial;
    // Only the fields named in the partial value are considered: state changes, ability_id keeps
    // "slash", and "foo", which the record does not have, is passed over without an error.
    partial.insert("state", r::DynamicEnum("Completed", 4));
    partial.insert("foo", std::int32_t{1});
    ASSERT_TRUE(r::try_apply(r::as_mut(p), r::as_ref(partial)));
    EXPECT_EQ(p.state, PendingAbilityState::completed());
    EXPECT_EQ(p.ability_id, "slash");

    r::DynamicStruct whole = r::to_dynamic_struct(r::as_ref(p));
    EXPECT_EQ(r::from_reflect<PendingAbility>(r::as_ref(whole)), p);
    r::DynamicStruct lacking;
    // Copies each field except revalidation. Conversion does not fill the gap with a default, so
    // this one absence is enough for it to return nothing, unlike apply, which accepts a partial
    // value.
    for (std::size_t i = 0; i < r::field_count(r::as_ref(p)); ++i)
        if (*r::name_at(r::as_ref(p), i) != "revalidation")
            lacking.insert_boxed(*r::name_at(r::as_ref(p), i), r::to_dynamic(r::field_at(r::as_ref(p), i)));
    EXPECT_FALSE(r::from_reflect<PendingAbility>(r::as_ref(lacking)));

    auto state = PendingAbilityState::charging();
    // Failed carries a reason as its first unnamed field, so naming the variant without a payload
    // is refused with ".0" as the missing field.
    EXPECT_EQ(r::try_apply(r::as_mut(state), r::as_ref(r::DynamicEnum("Failed", 6))).error().message(),
              "enum variant `Failed` doesn't have a field named `.0`");
    // The variant exists but its payload has the wrong reason type. This tuple is moved from in
    // the call, so the valid attempt further down builds its own.
    r::DynamicTuple wrong;
    wrong.insert(FailureReason::SourceDead);
    EXPECT_EQ(r::try_apply(r::as_mut(state), r::as_ref(r::DynamicEnum("Interrupted", 5, std::move(wrong))))
                  .error()
                  .message(),
              "`duskmere::gameplay::abilities::runtime::FailureReason` is not "
              "`duskmere::gameplay::abilities::runtime::InterruptReason`");
    EXPECT_EQ(r::try_apply(r::as_mut(state), r::as_ref(r::DynamicEnum("Resolved"))).error().message(),
              "variant with name `Resolved` does not exist on enum "
              "`duskmere::gameplay::abilities::runtime::PendingAbilityState`");
    // Checked after all three refused applies: none of them may leave the state half changed.
    EXPECT_EQ(state, PendingAbilityState::charging());
    r::DynamicTuple reason;
    reason.insert(InterruptReason::Silenced);
    // Charging holds no reason, so switching to Interrupted has to build the new variant entirely
    // from the supplied tuple.
    ASSERT_TRUE(
        r::try_apply(r::as_mut(state), r::as_ref(r::DynamicEnum("Interrupted", 5, std::move(reason)))));
    EXPECT_EQ(state, PendingAbilityState::interrupted(InterruptReason::Silenced));
}

TEST(PendingAbilities, EveryRuntimeTypeRegistersAtStart) {
    r::TypeRegistry all;
    // A single call fills an empty registry. The test registers no type by hand, so a type that
    // fails to enrol itself is found by the null check below.
    r::register_all_types(all);
    for (const char* name : {"PendingAbility", "LockedTargeting", "AbilityProgress",
                             "ForcedActionRequirement", "PendingAbilityState", "TargetLockMode",
                             "SnapshotPolicy", "ForcedActionKind", "FailureReason", "InterruptReason"}) {
        const auto* reg =
            all.get_with_type_path(std::string("duskmere::gameplay::abilities::runtime::") + name);
        ASSERT_NE(reg, nullptr) << name;
        // Exactly two pieces of type data are expected, the two looked up next. Attaching a
        // further one to a runtime type means raising this number.
        EXPECT_EQ(reg->data_len(), 2u) << name;
        EXPECT_NE(reg->data<r::ReflectFromPtr>(), nullptr);
        EXPECT_NE(reg->data<r::ReflectFromReflect>(), nullptr);
    }
}

} // namespace runtime_test
