/*
 * Hooks the stats into an app, describing four component types for reflection and running both bar
 * systems in Update.
 */
#include "src/gameplay/entity_stats/plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/entity_stats/stat_bars.hpp"

namespace duskmere::gameplay::entity_stats {

void plugin(engine::app::App& app) {
    using namespace combat_stats;
    // Without a type registry the descriptions are skipped, but the bar systems are still added.
    if (auto* registry = app.world().get_resource<engine::reflect::TypeRegistry>()) {
        registry->register_type<HealthStat>();
        registry->register_type<ManaStat>();
        registry->register_type<GridSpeed>();
        registry->register_type<CombatStats>();
    }
    app.add_systems(engine::app::Update, engine::app::systems(track_player_health, track_player_mana));
}

} // namespace duskmere::gameplay::entity_stats
