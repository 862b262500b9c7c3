#pragma once
// The action protocol of a fight: what a combatant has chosen to do (QueuedAction), and the action
// that has been paid for and is being carried out (ExecutingAction).
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/gameplay/abilities/cast_request.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::gameplay::combat_mode::actions {

enum class CombatActionType : std::uint8_t { Move, Attack, Skill, Wait, Defend };
DUSKMERE_REFLECT_DECLARE(CombatActionType)

// The action a combatant has chosen; executed and paid for when it is the combatant's turn.
struct QueuedAction {
    CombatActionType action_type = CombatActionType::Wait;
    // The victim of an attack.
    std::optional<engine::ecs::Entity> target{};
    // Where a move goes, as a tile to walk to...
    std::optional<engine::math::IVec2> target_position{};
    // ...or as a ready path: destination first, next step last.
    std::optional<std::vector<engine::math::IVec2>> target_area{};
    std::optional<std::string> action_name{};
    std::uint64_t cost = 0;
    // The cast a skill issues. Not in the run-time description: a reflected clone is refused.
    std::optional<abilities::cast_request::AbilityCastRequest> ability_request{};

    QueuedAction with_action_name(const std::string& name) &&;
    QueuedAction with_ability_request(abilities::cast_request::AbilityCastRequest request) &&;
    QueuedAction with_target_area(std::vector<engine::math::IVec2> area) &&;

    friend bool operator==(const QueuedAction&, const QueuedAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(QueuedAction)

// Every field, the cast request included, in the derived debug form.
std::string debug_text(const QueuedAction& action);

// The started action of a combatant, until its completion is recognised.
struct ExecutingAction {
    CombatActionType action = CombatActionType::Wait;
    friend bool operator==(const ExecutingAction&, const ExecutingAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(ExecutingAction)

// The cast in flight that a skill action's request created, by instance id: only the end of this
// cast completes the action, never the end of an older cast of the same caster.
struct ActionCast {
    std::string instance_id;
    friend bool operator==(const ActionCast&, const ActionCast&) = default;
};

} // namespace duskmere::gameplay::combat_mode::actions
