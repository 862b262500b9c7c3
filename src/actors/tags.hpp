#pragma once
// Markers that say what kind of thing an entity is, and a parameter that asks them all.
#include "engine/ecs/ecs.hpp"

namespace duskmere::actors::tags {

struct Player {};
struct Creep {};
struct Terrain {};
struct Pickup {};
struct Object {};
struct UiTile {};
struct TransitionArea {};

// One membership query per marker; reads no component data, so it never conflicts with other
// parameters of the same system.
struct Tags {
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Player>> player;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Creep>> creep;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Terrain>> terrain;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Pickup>> pickup;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<Object>> object;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<UiTile>> ui_tile;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<TransitionArea>> transition_area;

    bool is_player(engine::ecs::Entity e) const { return player.contains(e); }
    bool is_creep(engine::ecs::Entity e) const { return creep.contains(e); }
    bool is_terrain(engine::ecs::Entity e) const { return terrain.contains(e); }
    bool is_pickup(engine::ecs::Entity e) const { return pickup.contains(e); }
    bool is_object(engine::ecs::Entity e) const { return object.contains(e); }
    bool is_ui_tile(engine::ecs::Entity e) const { return ui_tile.contains(e); }
    bool is_transition_area(engine::ecs::Entity e) const { return transition_area.contains(e); }
};
ENGINE_SYSTEM_PARAM(Tags, player, creep, terrain, pickup, object, ui_tile, transition_area)

} // namespace duskmere::actors::tags
