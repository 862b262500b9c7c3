#pragma once
// What one game keeps across its level changes: what the hero carries and how it stands, and what
// is left in each level's containers. Every level spawns its entities afresh, so without this a door
// would empty the hero's pockets, heal it fully and fill every chest again. A new game starts from
// an empty record.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/project.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/components/element_map.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace duskmere::spawning::progress {

// The hero as it left its last level.
struct CarriedHero {
    gameplay::items::item_store::ItemStore store;
    gameplay::entity_stats::combat_stats::HealthStat health;
    gameplay::entity_stats::combat_stats::ManaStat mana;
    gameplay::abilities::status::components::StatusEffects statuses;
    gameplay::abilities::components::AbilityCooldowns cooldowns;
    bool stunned = false;
    bool silenced = false;
    bool rooted = false;
};

struct GameProgress {
    std::optional<CarriedHero> hero;
    // Level identifier -> a container's level-project instance id -> its store when the level was left.
    std::unordered_map<std::string, std::unordered_map<std::string, gameplay::items::item_store::ItemStore>>
        containers;

    const gameplay::items::item_store::ItemStore* container(std::string_view level,
                                                            std::string_view element_id) const;
};

// Puts the carried hero's state on a freshly spawned player.
void restore_hero(engine::ecs::EntityCommands& player, const CarriedHero& hero);

// On leaving play: records the player and the level's containers, before they are despawned.
void keep_game_progress(
    engine::ecs::ResMut<GameProgress> progress,
    std::optional<engine::ecs::Res<engine::ldtk::ActiveLevel>> level,
    engine::ecs::Query<const gameplay::items::item_store::ItemStore&,
                       const gameplay::entity_stats::combat_stats::HealthStat&,
                       const gameplay::entity_stats::combat_stats::ManaStat&,
                       const gameplay::abilities::status::components::StatusEffects*,
                       const gameplay::abilities::components::AbilityCooldowns*,
                       engine::ecs::Has<gameplay::abilities::status::components::Stunned>,
                       engine::ecs::Has<gameplay::abilities::status::components::Silenced>,
                       engine::ecs::Has<gameplay::abilities::status::components::Rooted>,
                       engine::ecs::With<actors::tags::Player>>
        players,
    engine::ecs::Query<const gameplay::items::item_store::ItemStore&, const interface::components::ElementID&,
                       engine::ecs::With<actors::tags::Pickup>>
        containers);

void plugin(engine::app::App& app);

} // namespace duskmere::spawning::progress
