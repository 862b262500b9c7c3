// The valid target tiles of an ability around its caster, on a field scattered with blocking
// objects: a shipped-size range with line of sight, and the largest range data can ask for. The
// baseline in the same run is the same walk without the sight test.

#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"

namespace {

using namespace duskmere::gameplay::abilities;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;
using targeting_managers::GridTracker;
using targeting_managers::TargetingManager;

struct Bench {
    engine::app::App app;
    Entity caster;
    Bench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        app.insert_resource(engine::asset::Assets<ability_def::AbilityDef>{});
        GridTracker tracker;
        caster = app.world().spawn(GridArea{0, 0, 1, 1});
        tracker.track_area(caster, GridArea{0, 0, 1, 1});
        // A rock every seventh tile of a diagonal lattice, creatures in between.
        for (int y = -64; y <= 64; ++y)
            for (int x = -64; x <= 64; ++x) {
                if ((x * 3 + y * 5) % 7 != 3)
                    continue;
                GridArea area{x, y, 1, 1};
                Entity e = (x + y) % 2 ? app.world().spawn(area, duskmere::actors::tags::Object{})
                                       : app.world().spawn(area, duskmere::actors::faction::Faction::Enemy);
                tracker.track_area(e, area);
            }
        app.insert_resource(std::move(tracker));
    }
};

targeting::TargetingDef def_of(std::uint32_t range, bool sight) {
    targeting::TargetingDef def;
    def.range.value = targeting::RangeDef::Fixed{range};
    def.selection = targeting::SelectionShape::Unit;
    def.filters.require_visible = sight;
    def.filters.allowed_factions = {targeting::FactionTargetRule::Enemy};
    return def;
}

struct Run {
    benchmark::State* state;
    Entity caster;
    targeting::TargetingDef def;
};
void collect(engine::ecs::In<Run*> run, TargetingManager targeting, engine::ecs::Res<GridTracker> tracker) {
    for (auto _ : *run.value->state)
        benchmark::DoNotOptimize(targeting_managers::collect_valid_target_tiles(
            targeting, *tracker, run.value->caster, {0, 0}, run.value->def));
}

void run_case(benchmark::State& state, std::uint32_t range, bool sight) {
    Bench b;
    Run run{&state, b.caster, def_of(range, sight)};
    (void)engine::ecs::run_system_cached_with(b.app.world(), &collect, &run);
}

void BM_ValidTargetsRange6Baseline(benchmark::State& s) { run_case(s, 6, false); }
void BM_ValidTargetsRange6Sight(benchmark::State& s) { run_case(s, 6, true); }
void BM_ValidTargetsRange64Baseline(benchmark::State& s) { run_case(s, 64, false); }
void BM_ValidTargetsRange64Sight(benchmark::State& s) { run_case(s, 64, true); }

BENCHMARK(BM_ValidTargetsRange6Baseline);
BENCHMARK(BM_ValidTargetsRange6Sight);
BENCHMARK(BM_ValidTargetsRange64Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidTargetsRange64Sight)->Unit(benchmark::kMicrosecond);

} // namespace
