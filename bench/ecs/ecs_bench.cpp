// Engine core speed: queries against plain loops over vectors, spawning, random access, and the
// per-frame cost of a schedule. Each engine case has its plain counterpart in the same run.
#include "bench/ecs/bench_world.hpp"
#include "bench/support/times_reporter.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/hierarchy.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using namespace engine::app;
using namespace engine::ecs;

namespace ecs_bench {

struct Health {
    int value = 10;
};
// Tags that split the shuffled world into many component combinations.
template <int N>
struct Tag {};

// ---------------------------------------------------------------- worlds

World& aligned_world() {
    static World* w = [] {
        auto* world = new World;
        for (int i = 0; i < kEntities; ++i) world->spawn(Velocity{float(i), 1}, Position{});
        return world;
    }();
    return *w;
}

// Position arrives after Velocity, in shuffled order.
World& shuffled_world() {
    static World* w = [] {
        auto* world = new World;
        std::vector<Entity> ids;
        ids.reserve(kEntities);
        for (int i = 0; i < kEntities; ++i) ids.push_back(world->spawn(Velocity{float(i), 1}));
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        for (Entity e : ids) world->insert(e, Position{});
        return world;
    }();
    return *w;
}

template <int... I>
void tag_by(World& w, Entity e, int k, std::integer_sequence<int, I...>) {
    ((k & (1 << I) ? void(w.insert(e, Tag<I>{})) : void()), ...);
}

// Twenty combinations of tags beside Velocity and Position.
World& mixed_world() {
    static World* w = [] {
        auto* world = new World;
        for (int i = 0; i < kEntities; ++i) {
            Entity e = world->spawn(Velocity{float(i), 1}, Position{});
            tag_by(*world, e, i % 20, std::make_integer_sequence<int, 5>{});
        }
        return world;
    }();
    return *w;
}

World& world_with_one_disabled() {
    static World* w = [] {
        auto* world = new World;
        for (int i = 0; i < kEntities; ++i) world->spawn(Velocity{float(i), 1}, Position{});
        world->spawn(Velocity{}, Position{}, Disabled{});
        return world;
    }();
    return *w;
}

// ---------------------------------------------------------------- read A, write B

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

void move_all(Query<const Velocity&, Mut<Position>> q) {
    for (auto [v, p] : q) {
        p->x += v.x;
        p->y += v.y;
    }
}

void run_move_system(benchmark::State& state, World& w) {
    auto sys = make_system(&move_all);
    sys->initialize(w);
    for (auto _ : state) {
        sys->run(w, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_SystemReadWrite(benchmark::State& state) { run_move_system(state, aligned_world()); }
BENCHMARK(BM_SystemReadWrite)->Unit(benchmark::kMillisecond);

// The same system compiled in a file that holds many other systems and queries.
void BM_SystemReadWriteLargeFile(benchmark::State& state) { run_move_system_in_large_file(state, aligned_world()); }
BENCHMARK(BM_SystemReadWriteLargeFile)->Unit(benchmark::kMillisecond);

void BM_SystemReadWriteShuffledInserts(benchmark::State& state) { run_move_system(state, shuffled_world()); }
BENCHMARK(BM_SystemReadWriteShuffledInserts)->Unit(benchmark::kMillisecond);

void BM_SystemReadWrite20Combinations(benchmark::State& state) { run_move_system(state, mixed_world()); }
BENCHMARK(BM_SystemReadWrite20Combinations)->Unit(benchmark::kMillisecond);

void BM_SystemReadWriteOneDisabled(benchmark::State& state) { run_move_system(state, world_with_one_disabled()); }
BENCHMARK(BM_SystemReadWriteOneDisabled)->Unit(benchmark::kMillisecond);

// The same walk in a process that already holds several other large worlds, built one entity at a
// time side by side so that their columns grow interleaved: the world walked and the plain
// vectors it is compared with are both allocated in that crowded heap.
void crowd_the_heap() {
    static bool done = [] {
        constexpr int kWorlds = 4;
        auto* worlds = new World[kWorlds];
        for (int i = 0; i < kEntities; ++i)
            for (int k = 0; k < kWorlds; ++k) {
                Entity e = worlds[k].spawn(Velocity{float(i), 1}, Position{});
                if (k % 2 == 1) worlds[k].insert(e, Health{});
            }
        return true;
    }();
    (void)done;
}

void BM_PlainLoopReadWriteFullHeap(benchmark::State& state) {
    crowd_the_heap();
    std::vector<Velocity> v;
    std::vector<Position> p;
    for (int i = 0; i < kEntities; ++i) {
        v.push_back(Velocity{1, 2});
        p.push_back(Position{});
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            p[i].x += v[i].x;
            p[i].y += v[i].y;
        }
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoopReadWriteFullHeap)->Unit(benchmark::kMillisecond);

void BM_SystemReadWriteFullHeap(benchmark::State& state) {
    crowd_the_heap();
    World w;
    for (int i = 0; i < kEntities; ++i) w.spawn(Velocity{float(i), 1}, Position{});
    run_move_system(state, w);
}
BENCHMARK(BM_SystemReadWriteFullHeap)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- read one component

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
    auto& w = aligned_world();
    for (auto _ : state) {
        float sum = 0;
        for (const auto& v : Query<const Velocity&>(w, 0, w.change_tick())) sum += v.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QueryOneComponent)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- spawn and despawn

constexpr int kSpawned = 100'000;

void BM_PlainPushPop3(benchmark::State& state) {
    std::vector<Position> p;
    std::vector<Velocity> v;
    std::vector<Health> h;
    for (auto _ : state) {
        for (int i = 0; i < kSpawned; ++i) {
            p.push_back(Position{});
            v.push_back(Velocity{});
            h.push_back(Health{});
        }
        benchmark::DoNotOptimize(p.data());
        while (!p.empty()) {
            p.pop_back();
            v.pop_back();
            h.pop_back();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPushPop3)->Unit(benchmark::kMillisecond);

void BM_SpawnDespawn100k(benchmark::State& state) {
    World w;
    std::vector<Entity> ids;
    ids.reserve(kSpawned);
    for (auto _ : state) {
        for (int i = 0; i < kSpawned; ++i) ids.push_back(w.spawn(Position{}, Velocity{}, Health{}));
        for (auto e : ids) w.despawn(e);
        ids.clear();
        // An app rotates its messages (and the removal lists) every frame.
        w.update_messages();
    }
}
BENCHMARK(BM_SpawnDespawn100k)->Unit(benchmark::kMillisecond);

// The same entities spawned as one batch (the bundles built in the loop, as a caller would).
void BM_SpawnBatchDespawn100k(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        std::vector<std::tuple<Position, Velocity, Health>> bundles(kSpawned);
        auto ids = w.spawn_batch(std::move(bundles));
        for (auto e : ids) w.despawn(e);
        w.update_messages();
    }
}
BENCHMARK(BM_SpawnBatchDespawn100k)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- random access

std::vector<std::uint32_t> random_order(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i * 10);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    return order;
}

void BM_PlainRandomAccess100k(benchmark::State& state) {
    std::vector<Velocity> v(kEntities, Velocity{1, 2});
    auto order = random_order(kSpawned);
    for (auto _ : state) {
        float sum = 0;
        for (auto i : order) sum += v[i].x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainRandomAccess100k)->Unit(benchmark::kMicrosecond);

// The same loads through a shuffled index vector as large as the world: an entity's row found
// through its index, as a sparse-set lookup does.
void BM_PlainIndirectRandomAccess100k(benchmark::State& state) {
    std::vector<Velocity> v(kEntities, Velocity{1, 2});
    std::vector<std::uint32_t> slot(kEntities);
    for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = std::uint32_t(i);
    std::shuffle(slot.begin(), slot.end(), std::mt19937(5));
    auto order = random_order(kSpawned);
    for (auto _ : state) {
        float sum = 0;
        for (auto i : order) sum += v[slot[i]].x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainIndirectRandomAccess100k)->Unit(benchmark::kMicrosecond);

void BM_WorldGet100k(benchmark::State& state) {
    auto& w = shuffled_world();
    std::vector<Entity> all;
    for (auto e : Query<Entity, With<Velocity>>(w, 0, w.change_tick())) all.push_back(e);
    std::sort(all.begin(), all.end());
    std::vector<Entity> picks;
    for (auto i : random_order(kSpawned)) picks.push_back(all[i]);
    for (auto _ : state) {
        float sum = 0;
        for (auto e : picks) sum += w.get<Velocity>(e)->x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WorldGet100k)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- hierarchy

// A ChildOf chain built one child at a time under the last one, then despawned from its root;
// the time per entity should not depend on the depth.
void BM_ChildOfChain(benchmark::State& state) {
    const auto depth = int(state.range(0));
    for (auto _ : state) {
        World w;
        Entity root = w.spawn(Position{});
        Entity last = root;
        for (int i = 1; i < depth; ++i) last = w.spawn(Position{}, ChildOf{last});
        w.despawn(root);
        benchmark::DoNotOptimize(w.entity_count());
    }
    state.counters["per_entity"] = benchmark::Counter(double(depth) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChildOfChain)->Arg(1'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// n children attached through their commands, as a level gives its tiles one root, then flushed
// and despawned with their parents: under one parent, and spread over a parent for every 64 of
// them. Attaching should cost the same per child however many siblings it has.
void children_under(benchmark::State& state, int per_parent) {
    const auto n = int(state.range(0));
    for (auto _ : state) {
        World w;
        std::vector<Entity> parents;
        for (int i = 0; i < std::max(1, n / per_parent); ++i) parents.push_back(w.spawn(Position{}));
        {
            CommandQueue queue;
            Commands commands(w, queue);
            for (int i = 0; i < n; ++i)
                commands.spawn(Position{}, ChildOf{parents[std::size_t(i) % parents.size()]});
            queue.apply(w);
        }
        benchmark::DoNotOptimize(w.get<Children>(parents.front())->size());
        for (Entity p : parents) w.despawn(p);
    }
    state.counters["per_child"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_ChildrenOfOneParent(benchmark::State& state) { children_under(state, 1 << 30); }
void BM_ChildrenOfManyParents(benchmark::State& state) { children_under(state, 64); }
BENCHMARK(BM_ChildrenOfOneParent)->Arg(16'384)->Arg(262'144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildrenOfManyParents)->Arg(16'384)->Arg(262'144)->Unit(benchmark::kMillisecond);

// The same children, despawned through despawn_children of their parents (the building and the
// world's teardown untimed). Each child should leave its parent's list at the same cost however
// many siblings it has.
void despawn_children_under(benchmark::State& state, int per_parent) {
    const auto n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>();
        std::vector<Entity> parents;
        for (int i = 0; i < std::max(1, n / per_parent); ++i) parents.push_back(w->spawn(Position{}));
        {
            CommandQueue queue;
            Commands commands(*w, queue);
            for (int i = 0; i < n; ++i)
                commands.spawn(Position{}, ChildOf{parents[std::size_t(i) % parents.size()]});
            queue.apply(*w);
        }
        state.ResumeTiming();
        {
            CommandQueue queue;
            Commands commands(*w, queue);
            for (Entity p : parents) commands.entity(p).despawn_children();
            queue.apply(*w);
        }
        benchmark::DoNotOptimize(w->entity_count());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["per_child"] = benchmark::Counter(double(n) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_DespawnChildrenOfOneParent(benchmark::State& state) { despawn_children_under(state, 1 << 30); }
void BM_DespawnChildrenOfManyParents(benchmark::State& state) { despawn_children_under(state, 64); }
BENCHMARK(BM_DespawnChildrenOfOneParent)->Arg(16'384)->Arg(262'144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DespawnChildrenOfManyParents)->Arg(16'384)->Arg(262'144)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- a frame of 300 systems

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

namespace {

// One line per engine case: its time and its ratio to the plain baseline of the same run.
void print_ratio(const bench_support::TimesReporter& r, const char* label, const char* name, const char* baseline,
                 const char* unit) {
    const auto ours_it = r.times().find(name), base_it = r.times().find(baseline);
    if (ours_it == r.times().end() || base_it == r.times().end() || base_it->second <= 0) return;
    const double ours = ours_it->second, base = base_it->second;
    std::fprintf(r.lines(), "%s: %.3f %s, baseline %.3f %s, ratio %.2f\n", label, ours, unit, base, unit,
                 ours / base);
}

} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    const char* plain = "BM_PlainLoopReadWrite";
    print_ratio(reporter, "read/write, small file", "BM_SystemReadWrite", plain, "ms");
    print_ratio(reporter, "read/write, large file", "BM_SystemReadWriteLargeFile", plain, "ms");
    print_ratio(reporter, "read/write, shuffled inserts", "BM_SystemReadWriteShuffledInserts", plain, "ms");
    print_ratio(reporter, "read/write, 20 combinations", "BM_SystemReadWrite20Combinations", plain, "ms");
    print_ratio(reporter, "read/write, one disabled", "BM_SystemReadWriteOneDisabled", plain, "ms");
    print_ratio(reporter, "read/write, full heap", "BM_SystemReadWriteFullHeap", "BM_PlainLoopReadWriteFullHeap",
                "ms");
    print_ratio(reporter, "read one", "BM_QueryOneComponent", "BM_PlainLoopOneComponent", "ms");
    print_ratio(reporter, "spawn/despawn", "BM_SpawnDespawn100k", "BM_PlainPushPop3", "ms");
    print_ratio(reporter, "spawn batch/despawn", "BM_SpawnBatchDespawn100k", "BM_PlainPushPop3", "ms");
    print_ratio(reporter, "random get", "BM_WorldGet100k", "BM_PlainIndirectRandomAccess100k", "us");
    print_ratio(reporter, "262,144 children, one parent", "BM_ChildrenOfOneParent/262144",
                "BM_ChildrenOfManyParents/262144", "ms");
    print_ratio(reporter, "262,144 children despawned, one parent", "BM_DespawnChildrenOfOneParent/262144",
                "BM_DespawnChildrenOfManyParents/262144", "ms");
    return 0;
}
