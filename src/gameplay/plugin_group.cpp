/*
 * Gathers the gameplay plugins into one builder and returns it by value, so the caller decides
 * when they are installed.
 */
#include "src/gameplay/plugin_group.hpp"

#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/entity_stats/plugin.hpp"
#include "src/gameplay/explore_mode/input.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/plugin.hpp"
#include "src/gameplay/selectors/plugin.hpp"
#include "src/gameplay/vision/mod.hpp"

namespace duskmere::gameplay {

engine::app::PluginGroupBuilder GameplayPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    // Plain plugin functions and default-constructed plugin objects go through the same add call,
    // so both kinds can be mixed in this list.
    b.add(movement::plugin);
    b.add(explore_mode::plugin);
    b.add(entity_stats::plugin);
    b.add(mode_manager::plugin);
    b.add(combat_mode::plugin);
    b.add(selectors::plugin);
    b.add(vision::plugin);
    // Ability definitions load before status definitions.
    b.add(abilities::ability_def::AbilityDefPlugin{});
    // Keep this below the ability definitions when reordering the list, since status definitions
    // rely on that order.
    b.add(abilities::status::def::StatusEffectDefPlugin{});
    b.add(items::item_def::ItemDefPlugin{});
    b.add(items::drops::ItemDropsPlugin{});
    b.add(items::use_item::plugin);
    return b;
}

} // namespace duskmere::gameplay
