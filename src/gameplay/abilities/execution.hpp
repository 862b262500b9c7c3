#pragma once
// How a cast unfolds over turns (at once, charged, channelled or delayed) with the rules that
// interrupt and re-check a cast in flight, and the costs record of an ability.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/json/value.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/actions.hpp"

namespace duskmere::gameplay::abilities::execution {

// What a cast costs and the turns it then rests. Only action points and mana are charged; stamina
// and health are carried.
struct AbilityCosts {
    std::uint32_t action_points = 0;
    std::uint32_t mana = 0;
    std::uint32_t stamina = 0;
    std::uint32_t health = 0;
    std::uint32_t cooldown = 0;
    friend bool operator==(const AbilityCosts&, const AbilityCosts&) = default;
};
DUSKMERE_REFLECT_DECLARE(AbilityCosts)

// Kept with the definition; no system acts on it.
enum class CommitmentMode : std::uint8_t { OptionalRelease, MandatoryCompletion, MaintainOrCancel };
DUSKMERE_REFLECT_DECLARE(CommitmentMode)

// Kept with the definition; a charged or delayed cast comes due at a turn start whatever it says.
enum class CompletionTrigger : std::uint8_t {
    StartOfTurn,
    EndOfTurn,
    StartOfNextTurn,
    ManualRelease,
    ConditionMet
};
DUSKMERE_REFLECT_DECLARE(CompletionTrigger)

// What a failed revalidation does to the cast in flight.
enum class FailureHandling : std::uint8_t {
    Fizzle,
    RefundPartialCost,
    RefundFullCost,
    RetargetNearestValid,
    ResolvePartial
};
DUSKMERE_REFLECT_DECLARE(FailureHandling)

struct InterruptionRules {
    bool interrupted_by_stun = false;
    bool interrupted_by_silence = false;
    bool interrupted_by_forced_movement = false;
    bool interrupted_by_damage = false;
    friend bool operator==(const InterruptionRules&, const InterruptionRules&) = default;
};
DUSKMERE_REFLECT_DECLARE(InterruptionRules)

struct RevalidationRules {
    bool validate_source = false;
    bool validate_primary_target = false;
    bool validate_selected_tile = false;
    bool validate_line_of_sight = false;
    bool validate_range = false;
    FailureHandling on_failure = FailureHandling::Fizzle;
    friend bool operator==(const RevalidationRules&, const RevalidationRules&) = default;
};
DUSKMERE_REFLECT_DECLARE(RevalidationRules)

struct ChargedAbilityDef {
    std::uint32_t charge_duration_turns = 0;
    CommitmentMode commitment = CommitmentMode::OptionalRelease;
    InterruptionRules interruption;
    RevalidationRules revalidation;
    CompletionTrigger completion_trigger = CompletionTrigger::StartOfTurn;
    friend bool operator==(const ChargedAbilityDef&, const ChargedAbilityDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(ChargedAbilityDef)

struct ChanneledAbilityDef {
    std::uint32_t min_turns = 0;
    std::optional<std::uint32_t> max_turns;
    AbilityCosts upkeep_costs;
    InterruptionRules interruption;
    std::optional<std::vector<actions::AbilityAction>> per_turn_effect;
    CompletionTrigger completion_trigger = CompletionTrigger::StartOfTurn;
    friend bool operator==(const ChanneledAbilityDef&, const ChanneledAbilityDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(ChanneledAbilityDef)

struct DelayedAbilityDef {
    std::uint32_t delay_turns = 0;
    RevalidationRules revalidation;
    CompletionTrigger detonation_condition = CompletionTrigger::StartOfTurn;
    friend bool operator==(const DelayedAbilityDef&, const DelayedAbilityDef&) = default;
};
DUSKMERE_REFLECT_DECLARE(DelayedAbilityDef)

struct AbilityExecutionDef {
    struct Immediate {
        friend bool operator==(const Immediate&, const Immediate&) = default;
    };
    std::variant<Immediate, ChargedAbilityDef, ChanneledAbilityDef, DelayedAbilityDef> value;
    friend bool operator==(const AbilityExecutionDef&, const AbilityExecutionDef&) = default;
};

// Written without a tag: null is `Immediate`; otherwise the first of the charged, channelled and
// delayed records that reads from the value wins. When none reads, the refusal of the record the
// value comes closest to is reported (see engine::json::read_untagged), else "data did not match
// any variant of untagged enum AbilityExecutionDef".
engine::json::Result read_json(const engine::json::Value& value, AbilityExecutionDef& out);
DUSKMERE_REFLECT_DECLARE(AbilityExecutionDef)

} // namespace duskmere::gameplay::abilities::execution
