#pragma once
// Spawn requests: level spawning queues one small request per thing to build, and the one-shot
// system `do_spawn` builds it when the queued command is applied, with what a request needs.
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/spawning/progress.hpp"
#include "src/spawning/template_file.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace duskmere::spawning {

// What a request needs to build its entity.
struct SpawnManager {
    engine::ecs::Res<assets::AssetHandles> assets;
    engine::ecs::Res<engine::asset::Assets<template_file::SpawnTemplateFile>> templates;
    engine::ldtk::MapQuery map;
    engine::ecs::Commands commands;
    // Absent in worlds that do not play a game through (tests of one level, benchmarks).
    std::optional<engine::ecs::Res<progress::GameProgress>> progress;
    // The grid's index of who stands where, absent in worlds without the grid core (tests of one
    // level): there a level's creatures stand where it says. A body built here is indexed at once,
    // so that the next request of the same frame sees it.
    std::optional<engine::ecs::ResMut<norrick_gridcore::tracking::GridTracker>> grid;
    gameplay::movement::bodies::BodyKinds bodies;

    // No body stands on a cell of the footprint (movement::bodies); true without a grid index.
    bool is_free(const norrick_gridcore::components::GridArea& footprint) const;
    // Indexes a body just built on its footprint.
    void track(engine::ecs::Entity body, const norrick_gridcore::components::GridArea& footprint);
};
ENGINE_SYSTEM_PARAM(SpawnManager, assets, templates, map, commands, progress, grid, bodies)

class Spawnable {
public:
    virtual ~Spawnable() = default;
    // Builds the entity through the manager's commands and returns it.
    virtual engine::ecs::Entity spawn(SpawnManager& manager) = 0;
};
using SpawnableBox = std::unique_ptr<Spawnable>;

// The grid row of a level-project row: rows of the project count down from the top of the level,
// grid rows up from its bottom. Saturates instead of wrapping on absurd sizes.
std::int32_t grid_row(std::int32_t y, bool y_bottom_up, const engine::ldtk::Level& level);

// The player's start.
struct PlayerSpawn final : Spawnable {
    bool y_bottom_up = false;
    engine::math::IVec2 position;

    PlayerSpawn(bool bottom_up, engine::math::IVec2 at) : y_bottom_up(bottom_up), position(at) {}
    engine::ecs::Entity spawn(SpawnManager& manager) override;
};

// One instance of a spawn template. A creature is built only where no other body covers a cell of
// its footprint, which has its corner on the position (the lower-left cell on the grid) and reaches
// `size` tiles to larger x and y; an interactable object lies under bodies and is always built.
struct TemplateSpawn final : Spawnable {
    std::string template_id;
    std::optional<std::string> element_id;
    bool y_bottom_up = false;
    engine::math::IVec2 position;

    TemplateSpawn(std::string id, std::optional<std::string> element, bool bottom_up, engine::math::IVec2 at)
        : template_id(std::move(id)), element_id(std::move(element)), y_bottom_up(bottom_up), position(at) {}
    engine::ecs::Entity spawn(SpawnManager& manager) override;
};

// Runs one request; the box is freed when it returns.
void do_spawn(engine::ecs::In<SpawnableBox> request, SpawnManager manager);
// Queues a command that runs `do_spawn` with the request; a failure to run is logged, not fatal.
void queue_spawn(engine::ecs::Commands& commands, SpawnableBox request);

} // namespace duskmere::spawning
