#include "src/gameplay/entity_stats/combat_stats.hpp"

#include "src/gameplay/entity_stats/stat_bars.hpp"

namespace duskmere::gameplay::entity_stats::combat_stats {

float StatValue::fill_percentage() const {
    if (maximum <= 0)
        return 0.0f;
    return static_cast<float>(current) / static_cast<float>(maximum) * 100.0f;
}

void track_player_health(interface::components::tools::stat_bar_tweener::StatBarTweener tweener,
                         PlayerHealth players) {
    for (const HealthStat& health : players)
        tweener.animate_stat_int("health_bar", health.value.current, health.value.fill_percentage());
}

void track_player_mana(interface::components::tools::stat_bar_tweener::StatBarTweener tweener,
                       PlayerMana players) {
    for (const ManaStat& mana : players)
        tweener.animate_stat_int("mana_bar", mana.value.current, mana.value.fill_percentage());
}

} // namespace duskmere::gameplay::entity_stats::combat_stats
