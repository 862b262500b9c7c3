/*
 * Defines the reflection data for ability categories and tags; both lists follow the header's
 * order and must grow with its enumerators.
 */
#include "src/gameplay/abilities/common.hpp"

namespace duskmere::gameplay::abilities::common {

DUSKMERE_REFLECT_ENUM_DEFINE(AbilityCategory, Attack, Spell, Skill, ItemAction, PassiveTriggered)
DUSKMERE_REFLECT_ENUM_DEFINE(AbilityTag, Melee, Ranged, Magic, Fire, Ice, Buff, Debuff, Undeath, Wind, Stone,
                             Thunder, Darkness, Holy, Summon, Movement, Projectile, Hazard, Heal)

} // namespace duskmere::gameplay::abilities::common
