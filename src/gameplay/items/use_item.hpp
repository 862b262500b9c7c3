#pragma once
// Items whose ability is cast in combat: the item that pays for the caster's cast, consumed when
// the cast is accepted and dropped when it is refused.

#include <string>

#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/items/item_store.hpp"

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

} // namespace duskmere::gameplay::items::use_item
