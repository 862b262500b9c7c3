/*
 * Defines the reflection data for InteractionKind and its two enumerators.
 */
#include "src/gameplay/items/interaction.hpp"

namespace duskmere::gameplay::items::interaction {

DUSKMERE_REFLECT_ENUM_DEFINE(InteractionKind, OpenContainer, Talk)

} // namespace duskmere::gameplay::items::interaction
