// Stacking a layer's tiles (`stack_levels`): tiles at distinct places of one layer cell, all of them
// overlapping, against the same number of tiles on one place, in the same run; the same places with
// tiles a quarter of the cell's size, so that each overlaps tiles of the squares around its own;
// and the layers of the shipped first level. A crafted level must not cost much more than a plain
// stack of its size.
#include "bench/support/times_reporter.hpp"
#include "engine/asset/asset_path.hpp"
#include "engine/ldtk/project.hpp"
#include "src/world/spawning.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

// `count` tiles in the first cell of a layer whose cells and tiles are `side` pixels wide: at
// distinct places of the cell, row by row, or all on its corner.
engine::ldtk::Layer one_cell(std::int32_t side, std::int64_t count, bool distinct) {
    engine::ldtk::Layer layer;
    layer.grid_size = side;
    layer.tiles.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t x = distinct ? static_cast<std::int32_t>(i % side) : 0;
        const std::int32_t y = distinct ? static_cast<std::int32_t>(i / side) : 0;
        layer.tiles.push_back(engine::ldtk::Tile{{0, 0}, 0, {x, y}});
    }
    return layer;
}

void stack_one_cell(benchmark::State& state, bool distinct, std::int32_t tiles_across = 1) {
    const auto side = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    const engine::ldtk::Layer layer = one_cell(side, state.range(0), distinct);
    for (auto _ : state) {
        auto levels = duskmere::world::spawning::stack_levels(layer, side / tiles_across, 8);
        benchmark::DoNotOptimize(levels.data());
    }
    state.counters["tiles"] = static_cast<double>(layer.tiles.size());
}

void BM_StackDistinctPlaces(benchmark::State& state) {
    stack_one_cell(state, true);
}
void BM_StackOnePlace(benchmark::State& state) {
    stack_one_cell(state, false);
}
void BM_StackDistinctPlacesSmallTiles(benchmark::State& state) {
    stack_one_cell(state, true, 4);
}
BENCHMARK(BM_StackDistinctPlaces)->Arg(65536)->Arg(262144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackOnePlace)->Arg(65536)->Arg(262144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackDistinctPlacesSmallTiles)->Arg(65536)->Arg(262144)->Unit(benchmark::kMillisecond);

void BM_StackShippedLevel(benchmark::State& state) {
    std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/maps/duskmere.ldtk", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto project = engine::ldtk::parse_project(text, *engine::asset::AssetPath::parse("maps/duskmere.ldtk"));
    if (!project) {
        state.SkipWithError(project.error().c_str());
        return;
    }
    std::size_t tiles = 0;
    for (const auto& layer : project->levels.front().layers)
        tiles += layer.tiles.size();
    for (auto _ : state)
        for (const auto& layer : project->levels.front().layers) {
            const auto* tileset = project->tileset_of(layer);
            auto levels =
                duskmere::world::spawning::stack_levels(layer, tileset ? tileset->tile_grid_size : 8, 8);
            benchmark::DoNotOptimize(levels.data());
        }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_StackShippedLevel)->Unit(benchmark::kMicrosecond);

} // namespace

// Times are in each case's unit: milliseconds for the cells, microseconds for the level.
int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    const std::pair<const char*, const char*> kinds[] = {
        {"BM_StackDistinctPlaces/", "distinct places"},
        {"BM_StackDistinctPlacesSmallTiles/", "distinct places, tiles a quarter of its size"}};
    for (const char* tiles : {"65536", "262144"}) {
        const std::string one = std::string("BM_StackOnePlace/") + tiles;
        for (const auto& [name, kind] : kinds) {
            const std::string distinct = name + std::string(tiles);
            std::fprintf(reporter.lines(),
                         "stacking %s tiles of one cell: %s %.2f ms, one place %.2f ms, ratio %.2f\n", tiles,
                         kind, reporter.time_of(distinct), reporter.time_of(one),
                         reporter.ratio(distinct, one));
        }
    }
    std::fprintf(reporter.lines(), "stacking the first level: %.0f us\n",
                 reporter.time_of("BM_StackShippedLevel"));
    return 0;
}
