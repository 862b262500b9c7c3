#pragma once
// The statuses active on an entity, and the control markers they imply.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect/declare.hpp"

namespace duskmere::gameplay::abilities::status::components {

struct ActiveStatus {
    std::string id;
    // Turns left; counted down by the Duration decay.
    std::uint32_t remaining = 0;
    // How many times the status counts: modifiers and tick actions repeat per stack.
    std::uint32_t stacks = 0;
    friend bool operator==(const ActiveStatus&, const ActiveStatus&) = default;
};
DUSKMERE_REFLECT(ActiveStatus, id, remaining, stacks)

// In order of first application; never two entries of one id.
struct StatusEffects {
    std::vector<ActiveStatus> list;
    friend bool operator==(const StatusEffects&, const StatusEffects&) = default;
};
DUSKMERE_REFLECT_TUPLE(StatusEffects, list)

// Markers mirroring the control flags of the active statuses, as of the entity's last apply or tick.
struct Stunned {};
DUSKMERE_REFLECT(Stunned)
struct Silenced {};
DUSKMERE_REFLECT(Silenced)
struct Rooted {};
DUSKMERE_REFLECT(Rooted)

} // namespace duskmere::gameplay::abilities::status::components
