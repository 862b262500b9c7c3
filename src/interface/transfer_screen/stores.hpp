#pragma once
// The two stores a take moves between: the open container's and the player's.
#include "engine/ecs/ecs.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_store.hpp"

#include <cstdint>
#include <expected>

namespace duskmere::interface::transfer_screen {

using gameplay::items::item_store::ItemStore;

struct TransferStoreQueries {
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players;
    engine::ecs::Query<engine::ecs::Mut<ItemStore>, engine::ecs::Has<actors::tags::Pickup>,
                       engine::ecs::Has<gameplay::items::drops::LootBag>>
        stores;
};
ENGINE_SYSTEM_PARAM(TransferStoreQueries, players, stores)

struct TransferStores {
    engine::ecs::Mut<ItemStore> container;
    engine::ecs::Mut<ItemStore> player;
    bool loot_bag = false;
};

enum class TransferLookupError : std::uint8_t {
    NoPlayer,
    SeveralPlayers,
    ContainerIsPlayer,
    ContainerStoreMissing, // no store, or not a pickup
    PlayerStoreMissing,
};

// The container's store (it must be a pickup) and the single player's, for changing. The caller
// marks them changed.
std::expected<TransferStores, TransferLookupError> lookup_transfer_stores(const TransferStoreQueries& queries,
                                                                          engine::ecs::Entity container);

} // namespace duskmere::interface::transfer_screen
