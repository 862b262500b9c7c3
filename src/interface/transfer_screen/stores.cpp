/*
 * Finds the two item stores that a take works on, or gives the first reason why there can be none.
 * The player is settled before a store is read, and the container is checked before the player's
 * own store.
 */
#include "src/interface/transfer_screen/stores.hpp"

namespace duskmere::interface::transfer_screen {

std::expected<TransferStores, TransferLookupError> lookup_transfer_stores(const TransferStoreQueries& queries,
                                                                          engine::ecs::Entity container) {
    auto players = queries.players.begin();
    if (players == queries.players.end())
        return std::unexpected(TransferLookupError::NoPlayer);
    const engine::ecs::Entity player = *players;
    if (++players != queries.players.end())
        return std::unexpected(TransferLookupError::SeveralPlayers);
    if (player == container)
        return std::unexpected(TransferLookupError::ContainerIsPlayer);
    auto held = queries.stores.get(container);
    if (!held)
        return std::unexpected(TransferLookupError::ContainerStoreMissing);
    auto [container_store, is_pickup, loot_bag] = *held;
    // Has only reports the tag and does not filter, so the query also yields stores of entities
    // that are not pickups; they are refused here.
    if (!is_pickup)
        return std::unexpected(TransferLookupError::ContainerStoreMissing);
    auto carried = queries.stores.get(player);
    if (!carried)
        return std::unexpected(TransferLookupError::PlayerStoreMissing);
    return TransferStores{container_store, std::get<0>(*carried), loot_bag};
}

} // namespace duskmere::interface::transfer_screen
