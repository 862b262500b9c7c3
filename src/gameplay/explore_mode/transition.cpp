/*
 * Defines the reflection data for MapTransition's two fields.
 */
#include "src/gameplay/explore_mode/transition.hpp"

namespace duskmere::gameplay::explore_mode::transition {

DUSKMERE_REFLECT_DEFINE(MapTransition, map_name, location)

} // namespace duskmere::gameplay::explore_mode::transition
