#include "src/gameplay/plugin_group.hpp"

#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/entity_stats/plugin.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

namespace duskmere::gameplay {

engine::app::PluginGroupBuilder GameplayPluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(entity_stats::plugin);
    b.add(mode_manager::plugin);
    // Ability definitions load before status definitions.
    b.add(abilities::ability_def::AbilityDefPlugin{});
    b.add(abilities::status::def::StatusEffectDefPlugin{});
    return b;
}

} // namespace duskmere::gameplay
