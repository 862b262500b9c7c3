/*
 * Takes one unit of an item from its carrier once the item's ability goes ahead, along two paths.
 * On the cast path an ItemSource component remembers which item a cast came from; it is used up
 * when CastingAbility changes, or dropped without cost when the cast is refused. On the explore
 * path a request message runs the ability at once, and the unit is taken after the run succeeds.
 * The plugin function schedules the explore handler alone.
 */
#include "src/gameplay/items/use_item.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/log/log.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

namespace duskmere::gameplay::items::use_item {

using namespace engine::ecs;

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::gameplay::items::use_item";
}

// ItemSource is removed whether or not a unit was taken. If it stayed, the next change of
// CastingAbility on the same entity would take another unit.
void consume_item_on_cast_accepted(Commands commands,
                                   Query<Entity, const ItemSource&, std::optional<Mut<item_store::ItemStore>>,
                                         Changed<abilities::components::CastingAbility>>
                                       casters) {
    for (auto [entity, source, store] : casters) {
        // The store is optional in the query so that an entity without one is still visited and
        // still loses its ItemSource.
        if (!store) {
            engine::log::warn(
                LOG_TARGET,
                "ItemSource present on {} but entity has no ItemStore; cast proceeds without consumption",
                entity);
        } else {
            // Counting first tells a stale source from a good one, so the log reports a
            // consumption just when a unit is there to take.
            if (item_store::count_in_store(store->get(), source.item_id) == 0) {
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

// The store is not touched here. An ItemSource left behind by a refused cast would make a later
// cast, perhaps of a quite different ability, pay with this item.
void cleanup_item_source_on_failed_cast(
    Commands commands,
    Query<Entity, With<abilities::cast_request::FailedCastRequest>, With<ItemSource>> refused) {
    for (Entity entity : refused)
        commands.entity(entity).remove<ItemSource>();
}

// A request has to pass the store, the item definition, the ability definition and the range check
// in turn. The first that fails skips this request alone, with nothing taken, and the loop goes on
// to the next.
void handle_use_item_explore(MessageReader<interface::inventory_screen::UseItemFromInventory> requests,
                             Query<Entity, Mut<item_store::ItemStore>, With<actors::tags::Player>> players,
                             Res<assets::setup::AssetHandles> handles,
                             Res<engine::asset::Assets<item_def::ItemDef>> items,
                             abilities::managers::PendingAbilityManager abilities) {
    if (requests.is_empty())
        return;
    for (const auto* request : requests.read()) {
        const std::string& id = request->item_id;
        // Stepping past the first match shows whether there is a second; with no player or
        // several, the request is skipped.
        auto begin = players.begin();
        if (begin == players.end())
            continue;
        auto [player, store] = *begin;
        if (++begin != players.end())
            continue;
        // Counted anew for each request: with one unit left and two requests for it, a successful
        // first use takes the unit and the second stops here.
        if (item_store::count_in_store(store.get(), id) == 0) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: '{}' is not in store", id);
            continue;
        }
        const auto item_handle = handles->items.find(id);
        if (item_handle == handles->items.end()) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: no ItemDef handle for '{}'", id);
            continue;
        }
        const item_def::ItemDef* item = items->get(item_handle->second.id());
        if (!item) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: ItemDef not loaded for '{}'", id);
            continue;
        }
        const auto* usable = item->kind.usable();
        if (!usable)
            continue;
        const auto ability_handle = handles->abilities.find(usable->ability);
        if (ability_handle == handles->abilities.end()) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: no AbilityDef handle for '{}'",
                              usable->ability);
            continue;
        }
        const abilities::ability_def::AbilityDef* ability =
            abilities.ability_assets->get(ability_handle->second.id());
        if (!ability) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: AbilityDef not loaded for '{}'",
                              usable->ability);
            continue;
        }
        // The player is the one entity handed to the run, so an ability with any other range is
        // skipped and its item kept.
        if (!std::holds_alternative<abilities::targeting::RangeDef::SelfOnly>(ability->targeting.range.value))
            continue;
        // The run may change the ability store; it works on its own copy.
        const abilities::ability_def::AbilityDef def = *ability;
        // The run comes before the removal, so a failure leaves through the continue and costs no
        // item.
        if (auto ran = abilities.execute_immediate(def, player); !ran) {
            engine::log::warn(LOG_TARGET, "UseItemFromInventory: execute_immediate failed: {}",
                              ran.error().debug_text());
            continue;
        }
        item_store::remove_item_from_store(store->stacks, id, 1);
        engine::log::info(LOG_TARGET, "Consumed 1x '{}' via explore item use", id);
    }
}

// The explore-mode condition belongs to the handler's schedule and is not checked inside it, so
// scheduling the handler elsewhere needs the same condition.
void plugin(engine::app::App& app) {
    app.add_message<interface::inventory_screen::UseItemFromInventory>();
    // The ability run may write combat feedback (a status shown over the player); the handler
    // cannot run without the queue, so it is made sure of here too.
    app.add_message<combat_mode::damage_indicator::CombatFeedbackText>();
    app.add_systems(engine::app::Update, engine::app::SystemConfigs(&handle_use_item_explore)
                                             .run_if(engine::app::Condition(&mode_manager::is_explore_mode)));
}

} // namespace duskmere::gameplay::items::use_item
