/*
 * Turns JSON into the execution kind of an ability and defines the reflection of the cost and rule
 * records it is built from. The hand-written read_json settles which kind an untagged value means:
 * null resolves at once, anything else is tried against the three timed records through attempt,
 * and a channel then has its turn limits checked. The target is assigned only after the checks
 * have passed, so a refused value leaves it as it was.
 */
#include "src/gameplay/abilities/execution.hpp"

#include "engine/json/read.hpp"

namespace duskmere::gameplay::abilities::execution {

DUSKMERE_REFLECT_DEFINE(AbilityCosts, action_points, (mana, 0), (stamina, 0), (health, 0), (cooldown, 0))
DUSKMERE_REFLECT_ENUM_DEFINE(CommitmentMode, OptionalRelease, MandatoryCompletion, MaintainOrCancel)
DUSKMERE_REFLECT_ENUM_DEFINE(CompletionTrigger, StartOfTurn, EndOfTurn, StartOfNextTurn, ManualRelease,
                             ConditionMet)
DUSKMERE_REFLECT_ENUM_DEFINE(FailureHandling, Fizzle, RefundPartialCost, RefundFullCost, RetargetNearestValid,
                             ResolvePartial)
DUSKMERE_REFLECT_DEFINE(InterruptionRules, (interrupted_by_stun, false), (interrupted_by_silence, false),
                        (interrupted_by_forced_movement, false), (interrupted_by_damage, false))
DUSKMERE_REFLECT_DEFINE(RevalidationRules, (validate_source, false), (validate_primary_target, false),
                        (validate_selected_tile, false), (validate_line_of_sight, false),
                        (validate_range, false), (on_failure, FailureHandling::Fizzle))
DUSKMERE_REFLECT_DEFINE(ChargedAbilityDef, charge_duration_turns, commitment, interruption, revalidation,
                        completion_trigger)
DUSKMERE_REFLECT_DEFINE(ChanneledAbilityDef, min_turns, max_turns, upkeep_costs, interruption,
                        per_turn_effect, completion_trigger)
DUSKMERE_REFLECT_DEFINE(DelayedAbilityDef, delay_turns, revalidation, detonation_condition)
DUSKMERE_REFLECT_VARIANT_DEFINE(AbilityExecutionDef, value, UNIT(Immediate), NEWTYPE(Charged),
                                NEWTYPE(Channeled), NEWTYPE(Delayed))

namespace {
// Reads one record kind and lifts it into the variant. The instantiations share one signature,
// which lets the forms below be tried alike, and a refusal is passed on unchanged so it can be
// reported.
template <class Record>
std::expected<AbilityExecutionDef, engine::json::Error> attempt(const engine::json::Value& v) {
    auto record = engine::json::read<Record>(v);
    if (!record)
        return std::unexpected(std::move(record.error()));
    return AbilityExecutionDef{std::move(*record)};
}
} // namespace

engine::json::Result read_json(const engine::json::Value& value, AbilityExecutionDef& out) {
    if (value.is_null()) {
        out.value = AbilityExecutionDef::Immediate{};
        return {};
    }
    using engine::json::UntaggedForm, engine::reflect::record_fields;
    // Order decides when a value fits several records: the first that reads wins, so moving a form
    // can change what existing data means. Each reader must stay paired with the field list of the
    // same record.
    auto read = engine::json::read_untagged<AbilityExecutionDef>(
        value, "AbilityExecutionDef",
        UntaggedForm{&attempt<ChargedAbilityDef>, record_fields<ChargedAbilityDef>()},
        UntaggedForm{&attempt<ChanneledAbilityDef>, record_fields<ChanneledAbilityDef>()},
        UntaggedForm{&attempt<DelayedAbilityDef>, record_fields<DelayedAbilityDef>()});
    if (!read)
        return std::unexpected(std::move(read.error()));
    // A channel that must last longer than it may is no channel at all.
    if (const auto* channel = std::get_if<ChanneledAbilityDef>(&read->value);
        channel && channel->max_turns && channel->min_turns > *channel->max_turns) {
        // Points the refusal at the min_turns member, or at the whole value when that member is
        // not found. With min_turns 5 and max_turns 3 the message asks for at most 3; equal limits
        // pass, and without max_turns there is no bound.
        const engine::json::Value* min_turns = engine::json::record_member(value, "min_turns", 0);
        return std::unexpected(
            engine::json::invalid_value(min_turns ? *min_turns : value,
                                        "at most max_turns (" + std::to_string(*channel->max_turns) + ")")
                .in_field("min_turns"));
    }
    out = std::move(*read);
    return {};
}

} // namespace duskmere::gameplay::abilities::execution
