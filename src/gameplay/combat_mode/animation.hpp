#pragma once
// The animation gate: actors playing their action animation, and the hit an attack animation
// delivers when it completes.
#include "engine/ecs/core.hpp"
#include "engine/reflect/declare.hpp"

#include <string>

namespace duskmere::gameplay::combat_mode::animation {

// The override data that tags an action animation, so that its completion can be told apart.
inline constexpr unsigned __int128 ACTION_ANIMATION_TAG = 0x81818181;

struct IsAnimatingAction {
    friend bool operator==(const IsAnimatingAction&, const IsAnimatingAction&) = default;
};
DUSKMERE_REFLECT_DECLARE(IsAnimatingAction)

// An attack animation has completed: the hit is now to be resolved.
struct AttackExecuted {
    std::string action_name;
    engine::ecs::Entity attacker;
    engine::ecs::Entity target;
};

} // namespace duskmere::gameplay::combat_mode::animation
