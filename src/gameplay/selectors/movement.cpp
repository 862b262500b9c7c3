/*
 * Defines the reflection data for the movement records declared in the header and holds no
 * behaviour of its own.
 */
#include "src/gameplay/selectors/movement.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/map.hpp"

namespace duskmere::gameplay::selectors::movement {

// Each list names all members of its struct, so a new field has to be added here too.
DUSKMERE_REFLECT_DEFINE(ReachNode, path_cost, prev)
DUSKMERE_REFLECT_DEFINE(MovementCandidate, destination, path_cost, ap_cost)
DUSKMERE_REFLECT_DEFINE(SpawnMoveSelector, entity, range)
DUSKMERE_REFLECT_DEFINE(MovementSelectorSet, centre, candidates, reachable)
DUSKMERE_REFLECT_DEFINE(MovementSelector, tile)
DUSKMERE_REFLECT_DEFINE(MoveSelectorSelected, source, selector, location)
DUSKMERE_REFLECT_DEFINE(MoveSelectorPathSelected, source, selector, path, cost)

} // namespace duskmere::gameplay::selectors::movement
