/*
 * Does the rounding and percentage arithmetic behind health and mana, and hands the player's
 * changed stats to the bar tweener. Regeneration writes through the counted gain, which the
 * tracking systems then see as a change.
 */
#include "src/gameplay/entity_stats/combat_stats.hpp"

#include "src/gameplay/entity_stats/stat_bars.hpp"

#include <cmath>

namespace duskmere::gameplay::entity_stats::combat_stats {

std::int32_t saturate_to_i32(float value) {
    // 2^31 as a float: the first value that no longer fits.
    constexpr float LIMIT = 2147483648.0f;
    if (std::isnan(value))
        return 0;
    if (value >= LIMIT)
        return INT32_MAX;
    // -2^31 itself fits, so only values below it are clamped.
    if (value < -LIMIT)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool regenerate_mana(engine::ecs::Mut<ManaStat>& mana) {
    const StatValue& now = mana.get().value;
    if (now.current >= now.maximum)
        return false;
    // A maximum of 30 gives 1.5, raised to 2; the ceiling makes any bar that is not full regain at
    // least 1.
    mana->gain(saturate_to_i32(std::ceil(static_cast<float>(now.maximum) * 0.05f)));
    return true;
}

float StatValue::fill_percentage() const {
    if (maximum <= 0)
        return 0.0f;
    // Cast before dividing: 15 of 60 gives 25, where integer division would give 0.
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
