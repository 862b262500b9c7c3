/*
 * Turns changes in the world into fresh fields of view, and sight between enemies and players into
 * combat. Four systems hand the affected entities to the VisionManager, which queues a new view
 * and a FieldOfViewChanged message only if the tiles differ. That message drives the check for
 * enemies that see players, while the check for players that see enemies is driven by the player's
 * own GridArea change. Both checks gather their fighters in a set and write at most one
 * EnterCombat per run.
 */
#include "src/gameplay/vision/mod.hpp"

#include "engine/app/app.hpp"
#include "engine/reflect/engine_types.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include <unordered_set>

namespace duskmere::gameplay::vision {

DUSKMERE_REFLECT_DEFINE(FieldOfView, visible_tiles)
DUSKMERE_REFLECT_TUPLE_DEFINE(VisionRange, value)

using combat_mode::transition::EnterCombat;

void update_fov_on_movement(engine::ecs::MessageReader<explore_mode::MovedToTile> moves,
                            manager::VisionManager vision) {
    for (const auto* move : moves.read())
        vision.refresh_field_of_view(move->entity);
}

void update_fov_on_range_change(engine::ecs::Query<Entity, engine::ecs::Changed<VisionRange>> changed,
                                manager::VisionManager vision) {
    for (Entity e : changed)
        vision.refresh_field_of_view(e);
}

// Catches position changes whatever caused them, with or without a MovedToTile message. The
// computation uses only the area's x and y, so on an unchanged map a new width or height yields
// the same tiles and ends without a message.
void update_fov_on_area_change(engine::ecs::Query<Entity, engine::ecs::Changed<GridArea>> changed,
                               manager::VisionManager vision) {
    for (Entity e : changed)
        vision.refresh_field_of_view(e);
}

// An actor whose view starts out empty sees nothing, and it may never move or change its range, so
// its first set of tiles has to be computed here.
void update_fov_on_spawn(engine::ecs::Query<Entity, engine::ecs::Added<FieldOfView>> added,
                         manager::VisionManager vision) {
    for (Entity e : added)
        vision.refresh_field_of_view(e);
}

void check_hostile_vision_on_change(engine::ecs::MessageReader<FieldOfViewChanged> changes,
                                    FightablePlayers players, engine::ecs::MessageWriter<EnterCombat> enter,
                                    manager::VisionManager vision,
                                    engine::ecs::Query<const actors::faction::Faction&> factions) {
    // A set, because several enemies may see the same player, who must be listed only once.
    std::unordered_set<Entity> fighters;
    for (const auto* change : changes.read()) {
        const Entity viewer = change->entity;
        auto faction = factions.get(viewer);
        // A viewer without a Faction is skipped just like one that is not an enemy.
        if (!faction || *faction != actors::faction::Faction::Enemy)
            continue;
        bool seen_any = false;
        for (Entity player : players)
            if (vision.can_see_entity(viewer, player)) {
                // The viewer joins along with the first player it sees. An enemy that sees player
                // A but not player B adds itself and A; one that sees nobody adds nothing.
                if (!seen_any)
                    fighters.insert(viewer);
                seen_any = true;
                fighters.insert(player);
            }
    }
    // All viewers share one message: two enemies that see the same player give a single
    // EnterCombat with three fighters.
    if (!fighters.empty())
        enter.write(EnterCombat{{fighters.begin(), fighters.end()}});
}

void check_hostile_vision_on_player_movement(
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>,
                       engine::ecs::Changed<GridArea>>
        players,
    engine::ecs::Query<Entity, const actors::faction::Faction&> factions,
    engine::ecs::MessageWriter<EnterCombat> enter, manager::VisionManager vision,
    world::groups::GroupManager groups) {
    std::unordered_set<Entity> fighters;
    // Only players whose GridArea changed are tested, but against every enemy, using the player's
    // stored view and the enemy's footprint.
    for (Entity player : players)
        for (auto [enemy, faction] : factions) {
            if (faction != actors::faction::Faction::Enemy)
                continue;
            if (vision.can_see_entity(player, enemy)) {
                fighters.insert(enemy);
                fighters.insert(player);
            }
        }
    if (fighters.empty())
        return;
    // The loop below inserts into fighters, which may rehash the set and invalidate its iterators,
    // so it walks a copy. The copy also limits the expansion to one step: if player P spots enemy
    // E, the members of E's and P's groups join, but the groups of those members are not followed.
    const std::vector<Entity> spotted(fighters.begin(), fighters.end());
    for (Entity e : spotted)
        for (Entity member : groups.group_members_of(e))
            // Only actors fight: a group may also hold objects, areas or markers.
            if (factions.contains(member))
                fighters.insert(member);
    enter.write(EnterCombat{{fighters.begin(), fighters.end()}});
}

void plugin(engine::app::App& app) {
    app.add_message<FieldOfViewChanged>();
    app.add_message<EnterCombat>();
    app.add_systems(engine::app::Update,
                    engine::app::systems(&update_fov_on_movement, &update_fov_on_range_change,
                                         &update_fov_on_area_change, &update_fov_on_spawn));
    // Only the two sight checks depend on this condition. Views are refreshed in other modes too,
    // so they are up to date when exploring resumes.
    const engine::app::Condition explore(&mode_manager::is_explore_mode);
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&check_hostile_vision_on_change).run_if(explore));
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&check_hostile_vision_on_player_movement).run_if(explore));
}

} // namespace duskmere::gameplay::vision
