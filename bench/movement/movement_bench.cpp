// Field of view, A* and full reach maps, ours against libtcod, on the same generated maps: 80 x 50
// and 256 x 256 with 30% walls from a fixed seed. Our side reads an in-memory level through the
// navigation view (the game's own map access); libtcod reads its own map. Tiles seen and paths
// found are counted outside the timing, and each pair's time ratio (ours / libtcod) is printed at
// the end of the run.
#include "bench/support/times_reporter.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/movement/path_manager.hpp"
#include "src/gameplay/vision/fov.hpp"
#include "src/world/interaction/dijkstra_grid.hpp"
#include "src/world/interaction/navigation.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libtcod/libtcod.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using duskmere::world::interaction::navigation::NavigationMap;
using duskmere::world::interaction::navigation::PathConstraints;
using engine::math::IVec2;

// One map in two forms, a level for our code and a TCOD_Map for libtcod, both filled from the same
// wall grid. The destructor and the unique_ptr rule out copying and moving, so the address of
// level given to nav stays valid.
struct Scenario {
    int w = 0, h = 0;
    engine::ldtk::Level level;
    // Declared after level, so it is destroyed before the level it was built from.
    std::unique_ptr<NavigationMap> nav;
    TCOD_Map* tcod = nullptr;
    std::vector<IVec2> origins;                 // 1,024 walkable tiles
    std::vector<std::pair<IVec2, IVec2>> pairs; // 256 pairs of walkable tiles
    std::vector<bool> wall;                     // by grid row (y up)

    Scenario(int width, int height) : w(width), h(height) {
        // A global setting. It has to agree with grid_size and with the factor 8 in the pixel
        // sizes below: 80 tiles make 640 px.
        norrick_gridcore::TILE_SIZE = 8;
        // The width is part of the seed, so each size has its own repeatable map. Walls, origins
        // and pairs draw from this one generator in turn; an extra draw or a new order changes
        // everything after it.
        std::mt19937 rng(20261217u + unsigned(width));
        std::uniform_real_distribution<float> coin(0.0f, 1.0f);
        wall.resize(std::size_t(w) * h);
        // vector<bool> hands out proxy objects, which a plain auto& could not bind to.
        for (auto&& cell : wall)
            cell = coin(rng) < 0.3f;
        level.identifier = "bench";
        level.px_wid = w * 8;
        level.px_hei = h * 8;
        engine::ldtk::Layer layer;
        layer.identifier = "navigation";
        layer.type = engine::ldtk::LayerType::IntGrid;
        layer.tags = {"navigation"};
        layer.c_wid = w;
        layer.c_hei = h;
        layer.grid_size = 8;
        // The level stores rows top first; grid row y is level row h - 1 - y.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                layer.int_grid.push_back(wall[std::size_t(h - 1 - r) * w + x] ? 10 : 1);
        level.layers.push_back(std::move(layer));
        // Built only once the level has its navigation layer.
        nav = std::make_unique<NavigationMap>(&level);

        tcod = TCOD_map_new(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // No row flip here: libtcod's y is used directly as the grid row, so the same
                // coordinates name the same tile on both sides.
                const bool open = !wall[std::size_t(y) * w + x];
                // The two flags are transparent and walkable. A wall blocks both sight and
                // movement.
                TCOD_map_set_properties(tcod, x, y, open, open);
            }
        std::vector<IVec2> walkable;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!wall[std::size_t(y) * w + x])
                    walkable.push_back({x, y});
        // Needs at least one open tile, as the upper bound is size() - 1. With 30% walls the small
        // map has about 2,800 of 4,000 open.
        std::uniform_int_distribution<std::size_t> pick(0, walkable.size() - 1);
        for (int i = 0; i < 1024; ++i)
            origins.push_back(walkable[pick(rng)]);
        // Picks are independent, so tiles may repeat, and the two ends of a pair may lie in
        // regions that are not connected. paths_found can therefore be below 256.
        for (int i = 0; i < 256; ++i)
            pairs.emplace_back(walkable[pick(rng)], walkable[pick(rng)]);
    }
    ~Scenario() { TCOD_map_delete(tcod); }
};

// The first call builds both maps, whichever is asked for. Callers fetch the scenario before their
// timed loop, so that work is not measured.
Scenario& scenario(int which) {
    static Scenario small(80, 50);
    static Scenario large(256, 256);
    return which == 0 ? small : large;
}

// ---- field of view

void BM_FovOurs(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    const int radius = int(state.range(1));
    std::size_t i = 0, seen = 0;
    for (auto _ : state) {
        // The mask wraps the index because 1,024 is a power of two: call 1,024 uses origin 0
        // again. If the number of origins changes, the mask must change too.
        const IVec2 o = s.origins[i++ & 1023];
        auto tiles = duskmere::gameplay::vision::fov::compute_field_of_view(o.x, o.y, radius, *s.nav);
        benchmark::DoNotOptimize(tiles);
    }
    // Counts over every origin exactly once, so the total does not depend on how many iterations
    // the library chose to run.
    for (const IVec2& o : s.origins)
        seen += duskmere::gameplay::vision::fov::compute_field_of_view(o.x, o.y, radius, *s.nav).size();
    state.counters["tiles_seen"] = double(seen);
}

void BM_FovTcod(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    const int radius = int(state.range(1));
    std::size_t i = 0, seen = 0;
    for (auto _ : state) {
        const IVec2 o = s.origins[i++ & 1023];
        // The result is written into the map itself and not returned, hence ClobberMemory after
        // it. The argument true makes lit walls count as seen.
        TCOD_map_compute_fov(s.tcod, o.x, o.y, radius, true, FOV_SHADOW);
        benchmark::ClobberMemory();
    }
    for (const IVec2& o : s.origins) {
        TCOD_map_compute_fov(s.tcod, o.x, o.y, radius, true, FOV_SHADOW);
        // Each compute overwrites the flags of the one before, so the tiles are counted before
        // moving to the next origin.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                seen += TCOD_map_is_in_fov(s.tcod, x, y) ? 1 : 0;
    }
    state.counters["tiles_seen"] = double(seen);
}

// ---- A*

void BM_AStarOurs(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        // The same wrap as for origins, with 256 pairs.
        const auto& [a, b] = s.pairs[i++ & 255];
        auto path = duskmere::gameplay::movement::path_manager::find_path_on_map(*s.nav, a, b, {});
        benchmark::DoNotOptimize(path);
    }
    for (const auto& [a, b] : s.pairs)
        found += duskmere::gameplay::movement::path_manager::find_path_on_map(*s.nav, a, b, {}) ? 1 : 0;
    state.counters["paths_found"] = double(found);
}

void BM_AStarTcod(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    // A diagonal cost of 0 tells libtcod not to step diagonally. The path object is created once
    // and reused, so its allocation is not timed.
    TCOD_Path* path = TCOD_path_new_using_map(s.tcod, 0.0f);
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& [a, b] = s.pairs[i++ & 255];
        benchmark::DoNotOptimize(TCOD_path_compute(path, a.x, a.y, b.x, b.y));
    }
    for (const auto& [a, b] : s.pairs)
        found += TCOD_path_compute(path, a.x, a.y, b.x, b.y) ? 1 : 0;
    TCOD_path_delete(path);
    state.counters["paths_found"] = double(found);
}

// ---- full reach map

void BM_ReachOurs(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    std::size_t i = 0;
    // The limit is the largest int32, far above the 65,536 tiles of the large map.
    PathConstraints unlimited{{}, std::numeric_limits<std::int32_t>::max()};
    for (auto _ : state) {
        auto reach = duskmere::world::interaction::navigation::build_dijkstra_map(
            *s.nav, s.origins[i++ & 1023], unlimited);
        benchmark::DoNotOptimize(reach);
    }
    // Counted from origin 0 only, unlike the field of view totals; BM_ReachTcod counts from the
    // same tile.
    state.counters["tiles_reached"] = double(
        duskmere::world::interaction::navigation::build_dijkstra_map(*s.nav, s.origins[0], unlimited).size());
}

void BM_ReachTcod(benchmark::State& state) {
    auto& s = scenario(int(state.range(0)));
    TCOD_Dijkstra* dijkstra = TCOD_dijkstra_new(s.tcod, 0.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        const IVec2 o = s.origins[i++ & 1023];
        TCOD_dijkstra_compute(dijkstra, o.x, o.y);
        benchmark::ClobberMemory();
    }
    // The timed loop ends on an arbitrary origin, so the distances are computed again from origin
    // 0 before they are read.
    TCOD_dijkstra_compute(dijkstra, s.origins[0].x, s.origins[0].y);
    std::size_t reached = 0;
    // libtcod reports a negative distance for a tile it cannot reach. The start has distance 0 and
    // is left out by its coordinates.
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (TCOD_dijkstra_get_distance(dijkstra, x, y) >= 0.0f &&
                !(x == s.origins[0].x && y == s.origins[0].y))
                ++reached;
    TCOD_dijkstra_delete(dijkstra);
    state.counters["tiles_reached"] = double(reached);
}

// Gives four runs per benchmark, map 0 or 1 with radius 8 or 10, named like BM_FovOurs/0/8.
void fov_args(benchmark::internal::Benchmark* b) {
    for (int m : {0, 1})
        for (int r : {8, 10})
            b->Args({m, r});
}
void map_args(benchmark::internal::Benchmark* b) {
    for (int m : {0, 1})
        b->Args({m});
}

// The two benchmarks of a pair must share their arguments and differ in name only by Ours and
// Tcod, because main finds the partner by swapping that word.
BENCHMARK(BM_FovOurs)->Apply(fov_args);
BENCHMARK(BM_FovTcod)->Apply(fov_args);
BENCHMARK(BM_AStarOurs)->Apply(map_args);
BENCHMARK(BM_AStarTcod)->Apply(map_args);
BENCHMARK(BM_ReachOurs)->Apply(map_args);
BENCHMARK(BM_ReachTcod)->Apply(map_args);

// Prints every run as usual and, at the end, ours / libtcod per row.

} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter(bench_support::TimesReporter::Clock::Cpu);
    // Has to come before the ratios, which are worked out from the times the reporter gathered.
    bench_support::run_cases(reporter, &argc, argv);
    std::fprintf(reporter.lines(), "\nratio ours / libtcod (time per call):\n");
    for (const auto& [name, t] : reporter.times()) {
        // Only the Ours rows go on, so each pair is printed once.
        auto at = name.find("Ours");
        if (at == std::string::npos)
            continue;
        std::string other = name;
        // The 4 is the length of "Ours": BM_FovOurs/0/8 becomes BM_FovTcod/0/8.
        other.replace(at, 4, "Tcod");
        // A pair without a positive ratio gets no row.
        if (const double r = reporter.ratio(name, other); r > 0)
            std::fprintf(reporter.lines(), "  %-24s %8.3f\n", name.c_str(), r);
    }
    return 0;
}
