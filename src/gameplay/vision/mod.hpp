#pragma once
// Fields of view and hostile sight: every actor with a VisionRange keeps the set of tiles it sees,
// refreshed when it spawns, moves, changes footprint or range; in explore mode an enemy seeing a
// player, or a moving player seeing an enemy, starts one combat.
#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/vision/manager.hpp"
#include "src/gameplay/vision/vision_range.hpp"
#include "src/world/group_manager.hpp"

namespace engine::app {
class App;
}

namespace duskmere::gameplay::combat_mode::combat_resolution {
struct Defeated;
}

namespace duskmere::gameplay::vision {

using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

// The actor's FieldOfView has just been replaced.
struct FieldOfViewChanged {
    Entity entity;
};

void update_fov_on_movement(engine::ecs::MessageReader<explore_mode::MovedToTile> moves,
                            manager::VisionManager vision);
void update_fov_on_range_change(engine::ecs::Query<Entity, engine::ecs::Changed<VisionRange>> changed,
                                manager::VisionManager vision);
void update_fov_on_area_change(engine::ecs::Query<Entity, engine::ecs::Changed<GridArea>> changed,
                               manager::VisionManager vision);
void update_fov_on_spawn(engine::ecs::Query<Entity, engine::ecs::Added<FieldOfView>> added,
                         manager::VisionManager vision);

// The players sight can draw into a fight: a defeated one lies where it fell and fights no more.
using FightablePlayers = engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                                            engine::ecs::Without<combat_mode::combat_resolution::Defeated>>;

void check_hostile_vision_on_change(engine::ecs::MessageReader<FieldOfViewChanged> changes,
                                    FightablePlayers players,
                                    engine::ecs::MessageWriter<combat_mode::transition::EnterCombat> enter,
                                    manager::VisionManager vision,
                                    engine::ecs::Query<const actors::faction::Faction&> factions);

void check_hostile_vision_on_player_movement(
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>,
                       engine::ecs::Changed<GridArea>>
        players,
    engine::ecs::Query<Entity, const actors::faction::Faction&> factions,
    engine::ecs::MessageWriter<combat_mode::transition::EnterCombat> enter, manager::VisionManager vision,
    world::groups::GroupManager groups);

void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::vision
