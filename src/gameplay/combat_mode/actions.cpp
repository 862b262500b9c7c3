#include "src/gameplay/combat_mode/actions.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/reflect.hpp"

#include <fmt/format.h>

namespace duskmere::gameplay::combat_mode::actions {

DUSKMERE_REFLECT_ENUM_DEFINE(CombatActionType, Move, Attack, Skill, Wait, Defend)
DUSKMERE_REFLECT_DEFINE(QueuedAction, action_type, target, target_position, target_area, action_name, cost)
DUSKMERE_REFLECT_DEFINE(ExecutingAction, action)

QueuedAction QueuedAction::with_action_name(const std::string& name) && {
    action_name = name;
    return std::move(*this);
}

QueuedAction QueuedAction::with_ability_request(abilities::cast_request::AbilityCastRequest request) && {
    ability_request = std::move(request);
    return std::move(*this);
}

QueuedAction QueuedAction::with_target_area(std::vector<engine::math::IVec2> area) && {
    target_area = std::move(area);
    return std::move(*this);
}

std::string debug_text(const QueuedAction& action) {
    // The reflected form stops before the cast request; append it in the same style.
    std::string text = engine::reflect::debug_text(action);
    const std::string request =
        action.ability_request
            ? fmt::format("Some({})", abilities::cast_request::debug_text(*action.ability_request))
            : std::string("None");
    const auto close = text.rfind(" }");
    if (close == std::string::npos)
        return text;
    text.insert(close, fmt::format(", ability_request: {}", request));
    return text;
}

} // namespace duskmere::gameplay::combat_mode::actions
