/*
 * Narrows the bar updates to players whose stat is marked changed, so a frame without such a
 * change animates nothing. Health and mana each have their own query and system, so a change of
 * mana alone leaves the health bar as it is.
 */
#pragma once
// The player's health and mana bars on the in-game screen follow its stats.

#include "src/actors/tags.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/interface/components/tools/stat_bar_tweener.hpp"

namespace duskmere::gameplay::entity_stats::combat_stats {

using PlayerHealth = engine::ecs::Query<const HealthStat&, engine::ecs::With<actors::tags::Player>,
                                        engine::ecs::Changed<HealthStat>>;
using PlayerMana = engine::ecs::Query<const ManaStat&, engine::ecs::With<actors::tags::Player>,
                                      engine::ecs::Changed<ManaStat>>;

void track_player_health(interface::components::tools::stat_bar_tweener::StatBarTweener tweener,
                         PlayerHealth players);
void track_player_mana(interface::components::tools::stat_bar_tweener::StatBarTweener tweener,
                       PlayerMana players);

} // namespace duskmere::gameplay::entity_stats::combat_stats
