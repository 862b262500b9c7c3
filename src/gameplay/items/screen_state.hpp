#pragma once
// Whether the inventory screen or the transfer screen (on a container) is wanted open. Explore-mode
// input stands still while either is.
#include "engine/ecs/ecs.hpp"

#include <optional>

namespace duskmere::gameplay::items::interaction {

struct InventoryScreenState {
    bool open = false;
};

struct TransferScreenState {
    std::optional<engine::ecs::Entity> container;
};

// Neither screen is open. A resource that is not there counts as a closed screen.
inline bool no_screen_open(std::optional<engine::ecs::Res<InventoryScreenState>> inventory,
                           std::optional<engine::ecs::Res<TransferScreenState>> transfer) {
    return !(inventory && inventory->get().open) && !(transfer && transfer->get().container);
}

} // namespace duskmere::gameplay::items::interaction
