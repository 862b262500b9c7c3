#pragma once
// The kinds and descriptive tags of ability definitions.

#include <cstdint>

#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::abilities::common {

// What kind of ability a definition is. A silenced caster may still use attacks, nothing else.
enum class AbilityCategory : std::uint8_t { Attack, Spell, Skill, ItemAction, PassiveTriggered };
DUSKMERE_REFLECT_DECLARE(AbilityCategory)

enum class AbilityTag : std::uint8_t {
    Melee,
    Ranged,
    Magic,
    Fire,
    Ice,
    Buff,
    Debuff,
    Undeath,
    Wind,
    Stone,
    Thunder,
    Darkness,
    Holy,
    Summon,
    Movement,
    Projectile,
    Hazard,
    Heal,
};
DUSKMERE_REFLECT_DECLARE(AbilityTag)

} // namespace duskmere::gameplay::abilities::common
