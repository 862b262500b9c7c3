#include "src/gameplay/combat_mode/animation.hpp"

namespace duskmere::gameplay::combat_mode::animation {

DUSKMERE_REFLECT_DEFINE(IsAnimatingAction)

} // namespace duskmere::gameplay::combat_mode::animation
