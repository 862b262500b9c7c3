#pragma once
// An exit to another level: the level to load and the location in it where the player appears.
#include "engine/reflect/declare.hpp"

#include <string>

namespace duskmere::gameplay::explore_mode::transition {

struct MapTransition {
    std::string map_name;
    std::string location;
    bool operator==(const MapTransition&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MapTransition)

} // namespace duskmere::gameplay::explore_mode::transition
