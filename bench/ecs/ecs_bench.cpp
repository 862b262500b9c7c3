// Engine core speed: queries against plain loops, spawning, and the per-frame cost of a schedule.
#include "engine/app/app.hpp"

#include <benchmark/benchmark.h>

using namespace engine::app;
using namespace engine::ecs;

namespace ecs_bench {

struct Velocity {
    float x = 1, y = 2;
};
struct Position {
    float x = 0, y = 0;
};
struct Health {
    int value = 10;
};

constexpr int kEntities = 1'000'000;

World& big_world() {
    static World* w = [] {
        auto* world = new World;
        for (int i = 0; i < kEntities; ++i) world->spawn(Velocity{float(i), 1}, Position{});
        return world;
    }();
    return *w;
}

void BM_PlainLoopReadWrite(benchmark::State& state) {
    std::vector<Velocity> v(kEntities, Velocity{1, 2});
    std::vector<Position> p(kEntities);
    for (auto _ : state) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            p[i].x += v[i].x;
            p[i].y += v[i].y;
        }
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoopReadWrite)->Unit(benchmark::kMillisecond);

void BM_QueryReadWrite(benchmark::State& state) {
    auto& w = big_world();
    for (auto _ : state) {
        Query<const Velocity&, Mut<Position>> q(w, 0, w.change_tick());
        for (auto [v, p] : q) {
            p->x += v.x;
            p->y += v.y;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QueryReadWrite)->Unit(benchmark::kMillisecond);


void BM_PlainLoopOneComponent(benchmark::State& state) {
    std::vector<Velocity> v(kEntities, Velocity{1, 2});
    for (auto _ : state) {
        float sum = 0;
        for (const auto& x : v) sum += x.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainLoopOneComponent)->Unit(benchmark::kMillisecond);

void BM_QueryOneComponent(benchmark::State& state) {
    auto& w = big_world();
    for (auto _ : state) {
        float sum = 0;
        for (const auto& v : Query<const Velocity&>(w, 0, w.change_tick())) sum += v.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QueryOneComponent)->Unit(benchmark::kMillisecond);

void BM_SpawnDespawn100k(benchmark::State& state) {
    World w;
    std::vector<Entity> ids;
    ids.reserve(100'000);
    for (auto _ : state) {
        for (int i = 0; i < 100'000; ++i) ids.push_back(w.spawn(Position{}, Velocity{}, Health{}));
        for (auto e : ids) w.despawn(e);
        ids.clear();
    }
}
BENCHMARK(BM_SpawnDespawn100k)->Unit(benchmark::kMillisecond);

enum class BenchSet { S0, S1, S2, S3, S4, S5, S6, S7 };
struct Flag {
    bool on = true;
};
bool flag_on(Res<Flag> f) { return f->on; }

template <int N>
void trivial(Res<Flag> f) {
    benchmark::DoNotOptimize(f->on);
}

template <int... I>
void add_trivials(App& app, std::integer_sequence<int, I...>) {
    (app.add_systems(Update, SystemConfigs(&trivial<I>).in_set(BenchSet(I % 8))), ...);
}

void BM_Update300Systems(benchmark::State& state) {
    App app;
    app.insert_resource(Flag{});
    app.configure_sets(Update, chain_sets(BenchSet::S0, BenchSet::S1, BenchSet::S2, BenchSet::S3, BenchSet::S4,
                                          BenchSet::S5, BenchSet::S6, BenchSet::S7));
    for (int s = 0; s < 8; ++s) app.configure_sets(Update, SetConfigs(BenchSet(s)).run_if(flag_on));
    add_trivials(app, std::make_integer_sequence<int, 300>{});
    app.update();
    for (auto _ : state) app.update();
}
BENCHMARK(BM_Update300Systems)->Unit(benchmark::kMicrosecond);

} // namespace ecs_bench
