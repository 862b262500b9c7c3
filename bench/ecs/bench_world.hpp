#pragma once
// The components and the world that the engine-core benchmark's sources share.
#include "engine/ecs/world.hpp"

namespace benchmark {
class State;
}

namespace ecs_bench {

struct Velocity {
    float x = 1, y = 2;
};
struct Position {
    float x = 0, y = 0;
};

inline constexpr int kEntities = 1'000'000;

// kEntities entities with Velocity and Position, spawned together: one table.
engine::ecs::World& aligned_world();

// The read/write walk as a system compiled beside many other systems and queries
// (large_file.cpp), run over `w` for each iteration of `state`.
void run_move_system_in_large_file(benchmark::State& state, engine::ecs::World& w);

} // namespace ecs_bench
