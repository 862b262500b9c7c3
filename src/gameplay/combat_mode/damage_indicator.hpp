#pragma once
// Floating feedback over actors in combat.

#include <string>

#include "engine/ecs/core.hpp"
#include "engine/render/color.hpp"

namespace duskmere::gameplay::combat_mode::damage_indicator {

// Asks for one floating text above an entity.
struct CombatFeedbackText {
    engine::ecs::Entity entity;
    std::string text;
    engine::render::Color color;
};

} // namespace duskmere::gameplay::combat_mode::damage_indicator
