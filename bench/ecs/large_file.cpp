// The read/write walk compiled in a large file. The game's sources and tests compile eight files to
// one compiler run, so a system usually shares its file with dozens of other systems and queries;
// this source holds a comparable load beside the walk. GCC budgets how much a file may grow by
// inlining, and a walk that relies on that budget gets slow once its neighbours have spent it.
#include <benchmark/benchmark.h>

#include "bench/ecs/bench_world.hpp"
#include "engine/app/app.hpp"

#include <utility>

using namespace engine::app;
using namespace engine::ecs;

namespace ecs_bench {
namespace {

template <int N>
struct Stat {
    float value = 0;
    std::int32_t level = 1;
};
template <int N>
struct Marker {};
struct Budget {
    int spent = 0;
};
struct Note {
    Entity who;
    int kind = 0;
};

// Systems shaped like the game's: several queries with data and filter terms, lookups by entity,
// commands and messages. As in the game, most query types serve several systems of the file, so
// the compiler sees each walk called from many places.
template <int N>
void settle_stats(Query<Entity, const Position&, Mut<Stat<N % 4>>, const Stat<N % 4 + 1>*, Without<Marker<N % 3>>> stats,
                  Query<Mut<Velocity>, Changed<Stat<N % 4>>> moved, ResMut<Budget> budget, Commands commands) {
    for (auto [e, p, s, next] : stats) {
        if (next && next->value > s.get().value)
            s->value = next->value * 0.5f + p.x + float(N);
        else if (s.get().level > 3 + N)
            commands.entity(e).insert(Marker<N % 3>{});
        ++budget->spent;
    }
    for (auto v : moved) v->x *= 0.99f;
}

template <int N>
void level_fresh(Query<Entity, Has<Marker<N % 3>>, Or<Added<Stat<N % 4>>, Changed<Position>>> fresh,
                 Query<Mut<Stat<N % 4>>> all, MessageWriter<Note> notes) {
    for (auto [e, marked] : fresh) {
        if (auto s = all.get(e)) {
            (*s)->level += marked ? 2 : N;
            notes.write(Note{e, N});
        }
    }
}

template <int N>
void drift(Query<const Velocity&, std::optional<Mut<Stat<N % 4>>>, const Stat<N % 4 + 2>*, With<Position>> q,
           Query<Entity, const Stat<N % 4>&, Without<Velocity>> still, Commands commands) {
    for (auto [v, s, other] : q) {
        if (s) (*s)->value += v.x * float(N) + (other ? other->value : 0.0f);
    }
    for (auto [e, s] : still)
        if (s.level > 9 + N) commands.entity(e).template remove<Stat<N % 4>>();
}

// Neighbours walking the very query type the measured system walks.
template <int N>
void brake(Query<const Velocity&, Mut<Position>> q, Res<Budget> budget) {
    for (auto [v, p] : q)
        if (p.get().x > float(budget->spent + N)) p->x -= v.x;
}
bool anything_moves(Query<const Velocity&, Mut<Position>> q) { return !q.is_empty(); }

constexpr int kFillers = 24;

template <int... N>
void add_fillers(App& app, std::integer_sequence<int, N...>) {
    (app.add_systems(Update, systems(&settle_stats<N>, &level_fresh<N>, &drift<N>, &brake<N>)
                                 .run_if(anything_moves)),
     ...);
}

template <int... N>
void spawn_fillers(World& w, std::integer_sequence<int, N...>) {
    (w.spawn(Position{}, Velocity{}, Stat<N % 4>{float(N), N % 5}, Stat<N % 4 + 1>{}), ...);
    (w.spawn(Stat<N % 4>{}, Marker<N % 3>{}), ...);
}

void move_all(Query<const Velocity&, Mut<Position>> q) {
    for (auto [v, p] : q) {
        p->x += v.x;
        p->y += v.y;
    }
}

} // namespace

void run_move_system_in_large_file(benchmark::State& state, World& w) {
    // The neighbours run one frame on a world of their own, so that they are code the program
    // uses rather than code the compiler may drop.
    {
        App app;
        app.insert_resource(Budget{});
        app.add_message<Note>();
        add_fillers(app, std::make_integer_sequence<int, kFillers>{});
        spawn_fillers(app.world(), std::make_integer_sequence<int, kFillers>{});
        app.update();
    }
    auto sys = make_system(&move_all);
    sys->initialize(w);
    for (auto _ : state) {
        sys->run(w, nullptr, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
}

} // namespace ecs_bench
