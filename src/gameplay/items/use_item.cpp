#include "src/gameplay/items/use_item.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/log/log.hpp"

namespace duskmere::gameplay::items::use_item {

using namespace engine::ecs;

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::items::use_item";
}

void consume_item_on_cast_accepted(Commands commands,
                                   Query<Entity, const ItemSource&, std::optional<Mut<item_store::ItemStore>>,
                                         Changed<abilities::components::CastingAbility>>
                                       casters) {
    for (auto [entity, source, store] : casters) {
        if (!store) {
            engine::log::warn(
                LOG_TARGET,
                "ItemSource present on {} but entity has no ItemStore; cast proceeds without consumption",
                entity);
        } else {
            std::uint32_t held = 0;
            for (const item_store::ItemStack& stack : store->get().stacks)
                if (stack.item == source.item_id)
                    held = held > UINT32_MAX - stack.count ? UINT32_MAX : held + stack.count;
            if (held == 0) {
                engine::log::warn(
                    LOG_TARGET,
                    "Stale ItemSource: item '{}' no longer in store for {}; cast proceeds without "
                    "consumption",
                    source.item_id, entity);
            } else {
                item_store::remove_item_from_store((*store)->stacks, source.item_id, 1);
                engine::log::info(LOG_TARGET, "Consumed 1x '{}' from {} on cast acceptance", source.item_id,
                                  entity);
            }
        }
        commands.entity(entity).remove<ItemSource>();
    }
}

void cleanup_item_source_on_failed_cast(
    Commands commands,
    Query<Entity, With<abilities::cast_request::FailedCastRequest>, With<ItemSource>> refused) {
    for (Entity entity : refused)
        commands.entity(entity).remove<ItemSource>();
}

} // namespace duskmere::gameplay::items::use_item
