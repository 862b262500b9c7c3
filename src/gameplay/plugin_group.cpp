#include "src/gameplay/plugin_group.hpp"

#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/entity_stats/plugin.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

namespace duskmere::gameplay {

engine::app::PluginGroupBuilder GameplayPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(entity_stats::plugin);
    b.add(mode_manager::plugin);
    // Right after the ability definitions' plugin.
    b.add(abilities::status::def::StatusEffectDefPlugin{});
    return b;
}

} // namespace duskmere::gameplay
