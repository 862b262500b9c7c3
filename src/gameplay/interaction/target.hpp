#pragma once
// What the player would interact with right now, and the request to interact with it.
#include "engine/ecs/core.hpp"
#include "src/gameplay/items/interaction.hpp"

#include <optional>
#include <string>
#include <vector>

namespace duskmere::gameplay::interaction {

using items::interaction::InteractionKind;

// `candidates` are the interactables in reach of the player's tile, best first; `current` is one of
// them as of the last update, or none.
struct InteractTarget {
    std::vector<engine::ecs::Entity> candidates;
    std::optional<engine::ecs::Entity> current;
};

struct InteractionRequested {
    std::string label;
    engine::ecs::Entity target;
    InteractionKind kind = InteractionKind::OpenContainer;
};

} // namespace duskmere::gameplay::interaction
