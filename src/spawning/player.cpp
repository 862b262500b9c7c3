/*
 * Builds the player entity and its light for a level. A request arrives through
 * PlayerSpawn::spawn; the sprite and the active level are resolved, the entity is queued with
 * new-game values, the carried hero's state is laid over them if there is one, and the light is
 * added. Last, the player's tile is entered in the grid index, so that later spawn requests see it
 * as taken.
 */
#include "src/spawning/player.hpp"

#include "engine/app/state.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/light.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/components.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/vision/vision_range.hpp"
#include "src/graphics/lighting/tween_point_light_radius.hpp"
#include "src/graphics/y_sort.hpp"
#include "src/spawning/templates.hpp"
#include "src/system/camera.hpp"
#include "src/system/state.hpp"

namespace duskmere::spawning::player {

namespace stats = gameplay::entity_stats::combat_stats;

const std::vector<std::string>& starting_abilities() {
    // Built on the first call and shared afterwards; the AbilityInventory below is made from this
    // list.
    static const std::vector<std::string> abilities = {
        "basic_attack", "charged_strike", "delayed_blast",  "summon_beholder", "venom_bolt",
        "hex_of_binding", "silencing_veil", "thunderclap", "renewing_light"};
    return abilities;
}

engine::ecs::Entity spawn_player_start(const PlayerSpawn& request, SpawnManager& manager) {
    // "human" is named in code: a missing set is a build fault and stops the program.
    auto [image, layout, set] = templates::animated_sprite_bundle(manager.assets.get(), "human");
    // The level is needed for its height, from which grid_row turns a row counted from the top
    // into one counted from the bottom.
    const engine::ldtk::Level* level = manager.map.active_level();
    if (!level) engine::log::fatal("Failed to get active level");
    const std::int32_t x = request.position.x;
    const std::int32_t row = grid_row(request.position.y, request.y_bottom_up, *level);

    engine::render::Sprite sprite = engine::render::Sprite::from_atlas_image(image, engine::render::TextureAtlas{layout, 0});
    sprite.anchor = engine::render::Anchor{0.0f, -0.0625f};
    auto [adventure, combat] = actors::controls::default_input_bindings();
    auto [set_handle, status] = templates::animation_state_for(set, "idle");

    // These are a new game's values. restore_hero inserts the kept store, health and mana over
    // them, so it has to come after this spawn. DespawnOnExit ties the entity to InGame, which is
    // why a level change needs a new player at all.
    auto player = manager.commands.spawn(
        actors::tags::Player{}, graphics::y_sort::YSort{}, system::camera::CameraTracker{},
        actors::faction::Faction::Ally, gameplay::items::item_store::ItemStore{},
        gameplay::items::item_store::CarryCapacity{250.0f},
        gameplay::abilities::components::AbilityInventory{starting_abilities()}, engine::ecs::Name("Player"),
        std::move(sprite), templates::tile_transform(x, row), std::move(set_handle), engine::anim::Facing{},
        std::move(status), std::move(adventure), std::move(combat),
        engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame},
        stats::HealthStat{stats::StatValue::full(350)}, stats::ManaStat{stats::StatValue::full(150)},
        stats::ActionPoints{3}, stats::ActionPointState{3}, stats::GridSpeed{3},
        norrick_gridcore::components::GridArea{x, row, 1, 1}, gameplay::vision::VisionRange{10},
        stats::CombatStats{4, 90, 0, 20, 1.5f, {}},
        // The sprite stands above the target markers on the player's tile: a click on the player
        // must still reach its marker (a potion, a spell on oneself). Its hover stays for the debug
        // hooks.
        engine::picking::Pickable{false, true});
    // Within one game the hero keeps what it carries and how it stands from level to level.
    if (manager.progress && (*manager.progress)->hero) progress::restore_hero(player, *(*manager.progress)->hero);
    // Done for a new and a restored hero alike, since the light is not part of the carried state.
    attach_player_light(player);
    // The creatures the level places after it must not stand on it.
    manager.track(player.id(), norrick_gridcore::components::GridArea{x, row, 1, 1});
    return player.id();
}

void attach_player_light(engine::ecs::EntityCommands& player) {
    // Light sizes are given in tiles and scaled here. With a tile size of 16 the radius is 104 and
    // the core 52, half of it.
    const float t = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
    engine::render::PointLight2d light;
    light.color = engine::render::Color::srgba(1.0f, 1.0f, 1.0f, 1.0f);
    light.intensity = 1.0f;
    light.radius = 6.5f * t;
    light.core = engine::render::LightCore{3.25f * t, 0.0f, engine::render::LightFalloff::Smooth};
    light.falloff = engine::render::LightFalloff::Smooth;
    light.angle = engine::render::LightAngle{360.0f, 360.0f};
    light.cast_shadows = true;
    auto& commands = player.commands();
    // As a child with an identity transform, the light sits on the player and moves with it.
    auto light_entity = commands.spawn(engine::ecs::Transform{}, engine::render::Visibility::Inherited, light,
                                       engine::ecs::ChildOf{player.id()});
    using Radius = graphics::lighting::TweenPointLightRadius;
    // The tween is an entity of its own that names the light as its target. It starts at 6.5
    // tiles, the radius the light is spawned with, so the two values must be changed together or
    // the light jumps when the tween begins. With a tile size of 16 it swings between 104 and 96.
    commands.spawn(norrick_tween::components::Tween<Radius>::between(6.5f * t, 6.0f * t,
                                                                     engine::app::Duration::from_secs_f32(5.0f)),
                   norrick_tween::components::TweenMode::PingPong,
                   norrick_tween::components::TweenTarget{light_entity.id()});
}

} // namespace duskmere::spawning::player

namespace duskmere::spawning {

// Lets the generic request path reach the player code through the Spawnable interface.
engine::ecs::Entity PlayerSpawn::spawn(SpawnManager& manager) { return player::spawn_player_start(*this, manager); }

} // namespace duskmere::spawning
