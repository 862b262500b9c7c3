#pragma once
// Summons in a fight: the message that a summon's lifetime is over.
#include "engine/ecs/core.hpp"

namespace duskmere::gameplay::combat_mode::summons {

struct SummonExpired {
    engine::ecs::Entity entity;
};

} // namespace duskmere::gameplay::combat_mode::summons
