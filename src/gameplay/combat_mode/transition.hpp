#pragma once
// Entering combat: the request, with every entity that is to take part.
#include "engine/ecs/core.hpp"

#include <vector>

namespace duskmere::gameplay::combat_mode::transition {

struct EnterCombat {
    std::vector<engine::ecs::Entity> combatants;
};

} // namespace duskmere::gameplay::combat_mode::transition
