/*
 * Carries the hero and the contents of containers across level changes. Leaving InGame runs
 * keep_game_progress, which copies the player and the level's containers into the GameProgress
 * resource; the next player spawn hands the hero part to restore_hero, and container() looks up
 * what a container held. Recording has to happen while the old level's entities still exist.
 */
#include "src/spawning/progress.hpp"

#include "engine/app/state.hpp"
#include "src/system/state.hpp"

namespace duskmere::spawning::progress {

namespace status = gameplay::abilities::status::components;
using gameplay::entity_stats::combat_stats::StatValue;

const gameplay::items::item_store::ItemStore* GameProgress::container(std::string_view level,
                                                                      std::string_view element_id) const {
    // An unknown level and an unknown container both give null, meaning nothing was recorded. A
    // result points into the record itself, so a later recording of the same container changes the
    // store it shows.
    const auto in_level = containers.find(std::string(level));
    if (in_level == containers.end())
        return nullptr;
    const auto kept = in_level->second.find(std::string(element_id));
    return kept == in_level->second.end() ? nullptr : &kept->second;
}

void restore_hero(engine::ecs::EntityCommands& player, const CarriedHero& hero) {
    // The last change was seen on the old level: a new player shows no health difference of its own.
    auto settled = [](StatValue v) { return StatValue{v.current, v.current, v.maximum}; };
    // A hero that left with 120 of 350 health gets {120, 120, 350}. These components take the
    // place of the starting ones.
    player.insert(hero.store, gameplay::entity_stats::combat_stats::HealthStat{settled(hero.health.value)},
                  gameplay::entity_stats::combat_stats::ManaStat{settled(hero.mana.value)});
    // Empty lists are not inserted, so a hero without effects has no such component, just like a
    // freshly spawned one.
    if (!hero.statuses.list.empty())
        player.insert(hero.statuses);
    if (!hero.cooldowns.remaining.empty())
        player.insert(hero.cooldowns);
    if (hero.stunned)
        player.insert(status::Stunned{});
    if (hero.silenced)
        player.insert(status::Silenced{});
    if (hero.rooted)
        player.insert(status::Rooted{});
}

void keep_game_progress(
    engine::ecs::ResMut<GameProgress> progress,
    std::optional<engine::ecs::Res<engine::ldtk::ActiveLevel>> level,
    engine::ecs::Query<const gameplay::items::item_store::ItemStore&,
                       const gameplay::entity_stats::combat_stats::HealthStat&,
                       const gameplay::entity_stats::combat_stats::ManaStat&, const status::StatusEffects*,
                       const gameplay::abilities::components::AbilityCooldowns*,
                       engine::ecs::Has<status::Stunned>, engine::ecs::Has<status::Silenced>,
                       engine::ecs::Has<status::Rooted>, engine::ecs::With<actors::tags::Player>>
        players,
    engine::ecs::Query<const gameplay::items::item_store::ItemStore&, const interface::components::ElementID&,
                       engine::ecs::With<actors::tags::Pickup>>
        containers) {
    // Several players would be a fault elsewhere; keeping none of them beats picking one at random.
    if (auto player = players.single()) {
        const auto& [store, health, mana, statuses, cooldowns, stunned, silenced, rooted] = *player;
        // The whole record is replaced, so nothing from an earlier level lingers. A missing
        // component is kept as an empty value, which restore_hero then skips.
        progress->hero =
            CarriedHero{store,
                        health,
                        mana,
                        statuses ? *statuses : status::StatusEffects{},
                        cooldowns ? *cooldowns : gameplay::abilities::components::AbilityCooldowns{},
                        stunned,
                        silenced,
                        rooted};
    }
    // Without an active level there is no key to file containers under; the hero has been recorded
    // by then.
    if (!level)
        return;
    auto& kept = progress->containers[(*level)->identifier];
    // Only containers present now are overwritten; entries recorded earlier for others stay. If
    // two share an id, the one visited last wins.
    for (const auto& [store, element] : containers)
        kept.insert_or_assign(element.id, store);
}

void plugin(engine::app::App& app) {
    using system::state::GameState;
    app.init_resource<GameProgress>();
    // OnExit runs before the state's scoped entities are despawned.
    app.add_systems(engine::app::OnExit(GameState::InGame), &keep_game_progress);
}

} // namespace duskmere::spawning::progress
