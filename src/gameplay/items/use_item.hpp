#pragma once
// Using items. Outside combat a usable item's ability runs at once on the player, who pays one
// unit. In combat it is cast like any other: the item that pays for the caster's cast is consumed
// when the cast is accepted and dropped when it is refused.

#include <string>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/inventory_screen.hpp"

namespace duskmere::actors::tags {
struct Player;
}
namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}

namespace duskmere::gameplay::items::use_item {

// On a caster from its item cast request until the cast is accepted or refused.
struct ItemSource {
    std::string item_id;
};

// Takes one unit of the source item from every caster whose `CastingAbility` was inserted since the
// last run, a replacing insert included (a new cast over one in flight pays too).
void consume_item_on_cast_accepted(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, const ItemSource&,
                       std::optional<engine::ecs::Mut<item_store::ItemStore>>,
                       engine::ecs::Changed<abilities::components::CastingAbility>>
        casters);

// A refused cast consumes nothing; its source goes.
void cleanup_item_source_on_failed_cast(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<abilities::cast_request::FailedCastRequest>,
                       engine::ecs::With<ItemSource>>
        refused);

// Explore mode: runs each requested usable item's ability on the one player (abilities that
// target their user alone) and takes one unit when it succeeds. Refusals are logged, except an item
// that is not usable, an ability that reaches beyond its user, and no single player.
void handle_use_item_explore(
    engine::ecs::MessageReader<interface::inventory_screen::UseItemFromInventory> requests,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<item_store::ItemStore>,
                       engine::ecs::With<actors::tags::Player>>
        players,
    engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<item_def::ItemDef>> items,
    abilities::managers::PendingAbilityManager abilities);

// Registers the request message (also the inventory screen's, so registering it twice is fine) and
// the explore-mode handler.
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::items::use_item
