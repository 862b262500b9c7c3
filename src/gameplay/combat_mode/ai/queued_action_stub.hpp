/*
 * Carries a combatant's chosen turn action as plain data: QueuedAction holds the choice with
 * whatever target, path or ability request it needs, and ExecutingAction holds just its kind. A
 * default QueuedAction is a Wait of cost 0.
 */
#pragma once
// Stand-in for the queued combat action until the combat spine lands; removed on that merge.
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
DUSKMERE_REFLECT_ENUM(CombatActionType, Move, Attack, Skill, Wait, Defend)

struct QueuedAction {
    CombatActionType action_type = CombatActionType::Wait;
    std::optional<engine::ecs::Entity> target;
    std::optional<engine::math::IVec2> target_position;
    // For a Move built by the ability chooser this is the path in reverse, with the next tile at
    // the back.
    std::optional<std::vector<engine::math::IVec2>> target_area;
    std::optional<std::string> action_name;
    std::uint64_t cost = 0;
    std::optional<abilities::cast_request::AbilityCastRequest> ability_request;
    bool operator==(const QueuedAction&) const = default;
};

struct ExecutingAction {
    CombatActionType action = CombatActionType::Wait;
};

inline std::string debug_text(const QueuedAction&) {
    return "QueuedAction";
}

} // namespace duskmere::gameplay::combat_mode::actions
