// Spawning the shipped first level (about 4,300 tile sprites, its areas and spawn requests) against
// the baseline of spawning the same number of bare sprite entities through commands; and the same
// with 262,144 tiles more in one layer, as a crafted level might hold, against as many bare sprites.
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/assets/setup.hpp"
#include "src/world/definitions.hpp"
#include "src/world/groups.hpp"
#include "src/world/spawning.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace {

using engine::app::App;

struct Bench {
    App app;
    std::size_t tiles = 0;
    explicit Bench(std::size_t extra_tiles = 0) {
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::asset::AssetPlugin{"assets", 1},
                        engine::ldtk::LdtkPlugin{});
        app.init_resource<duskmere::assets::AssetHandles>();
        app.init_resource<duskmere::world::groups::EntityGroups>();
        std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/maps/duskmere.ldtk", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto project = engine::ldtk::parse_project(text, *engine::asset::AssetPath::parse("maps/duskmere.ldtk"));
        auto& world = app.world();
        add_tiles(project->levels.front(), extra_tiles);
        for (const auto& layer : project->levels.front().layers) tiles += layer.tiles.size();
        auto image = world.resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
            engine::asset::Image::filled(128, 128, {255, 255, 255, 255}));
        auto layout = world.resource_mut<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
            engine::asset::TextureAtlasLayout::from_grid(engine::math::UVec2{8, 8}, 16, 16));
        // What the project's loader would attach: each tileset's picture and its cut.
        for (auto& tileset : project->tilesets) {
            tileset.image = image;
            tileset.layout = layout;
        }
        world.resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(std::move(*project));
        auto& handles = world.resource_mut<duskmere::assets::AssetHandles>();
        handles.images.insert_or_assign("duskmere_lands", image);
        // The spawn requests need the template store; without it they fail fast and log, which keeps
        // the measurement on the level itself.
        world.insert_resource(engine::ldtk::ActiveLevel{"the_academy_of_tests_entrance", true});
    }

    // Copies of the first layer's first tile, laid over its cells row by row and again.
    static void add_tiles(engine::ldtk::Level& level, std::size_t n) {
        for (auto& layer : level.layers) {
            if (n == 0 || layer.tiles.empty() || layer.c_wid <= 0 || layer.c_hei <= 0) continue;
            const auto cells = std::size_t(layer.c_wid) * std::size_t(layer.c_hei);
            auto tile = layer.tiles.front();
            for (std::size_t i = 0; i < n; ++i) {
                const auto cell = i % cells;
                tile.cell = {std::int32_t(cell % std::size_t(layer.c_wid)), std::int32_t(cell / std::size_t(layer.c_wid))};
                tile.px = {tile.cell.x * layer.grid_size, tile.cell.y * layer.grid_size};
                layer.tiles.push_back(tile);
            }
            return;
        }
    }
};

void clear_world(engine::ecs::World& world) {
    std::vector<engine::ecs::Entity> all;
    // The roots only: a child goes with its parent, and one despawned before it would be looked for
    // in its parent's list.
    for (auto e : engine::ecs::Query<engine::ecs::Entity, engine::ecs::Without<engine::ecs::ChildOf>>(
             world, 0, world.change_tick()))
        all.push_back(e);
    for (auto e : all) world.despawn(e);
}

void BM_SpawnBareSprites(benchmark::State& state) {
    Bench b(std::size_t(state.range(0)));
    auto image = b.app.world().resource<duskmere::assets::AssetHandles>().images.at("duskmere_lands");
    auto spawn = [&](engine::ecs::Commands commands) {
        for (std::size_t i = 0; i < b.tiles; ++i)
            commands.spawn(engine::render::Sprite::from_image(image),
                           engine::ecs::Transform::from_xyz(float(i % 100), float(i / 100), 50.0f));
    };
    for (auto _ : state) {
        (void)engine::ecs::run_system_cached(b.app.world(), spawn);
        state.PauseTiming();
        clear_world(b.app.world());
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(b.tiles);
}
BENCHMARK(BM_SpawnBareSprites)->Arg(0)->Arg(262'144)->Unit(benchmark::kMillisecond);

void BM_SpawnLevel(benchmark::State& state) {
    Bench b(std::size_t(state.range(0)));
    engine::log::set_filter(engine::log::Filter::parse("off"));
    // A level whose layers were all skipped would measure nothing: every tile must come out a sprite.
    (void)engine::ecs::run_system_cached(b.app.world(), &duskmere::world::spawning::spawn_level);
    std::size_t sprites = 0;
    for (auto e : engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<engine::render::Sprite>>(
             b.app.world(), 0, b.app.world().change_tick())) {
        (void)e;
        ++sprites;
    }
    clear_world(b.app.world());
    if (sprites < b.tiles) {
        state.SkipWithError(fmt::format("{} sprites for {} tiles", sprites, b.tiles).c_str());
        return;
    }
    for (auto _ : state) {
        (void)engine::ecs::run_system_cached(b.app.world(), &duskmere::world::spawning::spawn_level);
        state.PauseTiming();
        clear_world(b.app.world());
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(b.tiles);
}
BENCHMARK(BM_SpawnLevel)->Arg(0)->Arg(262'144)->Unit(benchmark::kMillisecond);

} // namespace
