// The price of an enemy's turn of AI decisions. Twenty combatants, ten a side (melee, ranged and the
// shaman's kit), on a 64 x 64 level with walls. Each iteration plays one enemy's whole turn of
// decisions (decide, pay the chosen action's points and apply its move directly, decide again until
// its points are spent or it waits; nothing animates), rotating over the enemies, and puts the enemy
// back afterwards outside the timing. The baseline is one reach map of that enemy's whole budget.
#include "bench/ai/fight_world.hpp"
#include "bench/support/times_reporter.hpp"
#include "engine/log/log.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace {

using namespace ai_bench;

struct Scene {
    FightWorld world;
    std::vector<Fighter> enemies;
    Scene() {
        const Kit* kits[] = {&MELEE, &RANGED, &SHAMAN};
        for (int i = 0; i < 10; ++i) {
            world.fighter(*kits[i % 3], Faction::Ally, {8 + (i % 5) * 3, 20 + (i / 5) * 12});
            const Entity e =
                world.fighter(*kits[(i + 1) % 3], Faction::Enemy, {44 + (i % 5) * 3, 18 + (i / 5) * 14});
            enemies.push_back(world.fighters.back());
            (void)e;
        }
        world.app.update();
    }
    std::vector<const Fighter*> of(std::string_view kind) const {
        std::vector<const Fighter*> out;
        for (const auto& f : enemies)
            if (kind == "all" || kind == f.kit->kind)
                out.push_back(&f);
        return out;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

const char* const KINDS[] = {"all", "melee", "ranged", "shaman"};

void BM_AiTurn(benchmark::State& state) {
    auto& s = scene();
    const auto enemies = s.of(KINDS[state.range(0)]);
    std::size_t i = 0, decisions = 0, turns = 0;
    for (auto _ : state) {
        const Fighter& f = *enemies[i++ % enemies.size()];
        decisions += s.world.turn(f.entity);
        ++turns;
        state.PauseTiming();
        s.world.reset(f);
        s.world.app.update();
        state.ResumeTiming();
    }
    state.counters["decisions_per_turn"] = turns ? double(decisions) / double(turns) : 0.0;
}

void BM_ReachMap(benchmark::State& state) {
    auto& s = scene();
    const auto enemies = s.of(KINDS[state.range(0)]);
    std::size_t i = 0, tiles = 0;
    for (auto _ : state)
        tiles += s.world.reach(enemies[i++ % enemies.size()]->entity);
    benchmark::DoNotOptimize(tiles);
}

BENCHMARK(BM_AiTurn)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReachMap)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The decision lines of every turn would measure the terminal.
    engine::log::set_filter(engine::log::Filter::parse("error"));
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    const double turn = reporter.time_of("BM_AiTurn/0");
    const double ratio = reporter.ratio("BM_AiTurn/0/real_time", "BM_ReachMap/0/real_time");
    double worst = 0.0;
    std::string worst_kind = "none";
    for (int k = 1; k < 4; ++k) {
        const double r = reporter.time_of(fmt::format("BM_AiTurn/{}", k)) /
                         std::max(reporter.time_of(fmt::format("BM_ReachMap/{}", k)), 1e-12);
        fmt::print(reporter.lines(), "{}: turn {:.1f} us, ratio {:.1f}\n", KINDS[k],
                   reporter.time_of(fmt::format("BM_AiTurn/{}", k)), r);
        if (r > worst) {
            worst = r;
            worst_kind = KINDS[k];
        }
    }
    (void)ratio;
    fmt::print(reporter.lines(), "ai turn: {:.1f} us, ratio {:.1f} (worst kind {} at {:.1f})\n", turn,
               turn / std::max(reporter.time_of("BM_ReachMap/0"), 1e-12), worst_kind, worst);
    return 0;
}
