/*
 * Runs queued spawn requests and gives them their grid helpers. queue_spawn wraps a request in a
 * command; when that is applied, do_spawn runs as a system with a SpawnManager and lets the
 * request build itself.
 */
#include "src/spawning/spawnable.hpp"

#include "engine/log/log.hpp"
#include "libs/gridcore/tile_size.hpp"

#include <algorithm>
#include <limits>

namespace duskmere::spawning {

std::int32_t grid_row(std::int32_t y, bool y_bottom_up, const engine::ldtk::Level& level) {
    if (y_bottom_up) return y;
    // The lower bound of 1 keeps the division below from dividing by zero.
    const std::int64_t tile = std::max<std::int64_t>(norrick_gridcore::TILE_SIZE, 1);
    // With a height of 160 and a tile size of 16 there are 10 rows: project row 0 becomes grid row
    // 9, and row 9 becomes 0.
    const std::int64_t row = static_cast<std::int64_t>(level.px_hei) / tile - 1 - static_cast<std::int64_t>(y);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool SpawnManager::is_free(const norrick_gridcore::components::GridArea& footprint) const {
    return !grid || gameplay::movement::bodies::is_free(grid->get(), bodies, footprint);
}

void SpawnManager::track(engine::ecs::Entity body, const norrick_gridcore::components::GridArea& footprint) {
    // The tracking systems index it again from its GridArea in their turn, to the same cells.
    if (grid && body != engine::ecs::Entity::PLACEHOLDER) (*grid)->track_area(body, footprint);
}

void do_spawn(engine::ecs::In<SpawnableBox> request, SpawnManager manager) {
    SpawnableBox box = std::move(*request);
    // An empty box is ignored.
    if (box) box->spawn(manager);
}

void queue_spawn(engine::ecs::Commands& commands, SpawnableBox request) {
    // The box has a single owner, so it is moved into the command and out again; the lambda is
    // mutable for that second move.
    commands.queue([request = std::move(request)](engine::ecs::World& world) mutable {
        if (auto r = engine::ecs::run_system_cached_with(world, &do_spawn, std::move(request)); !r)
            engine::log::error("duskmere::spawning", "Failed to spawn entity: {}", r.error());
    });
}

} // namespace duskmere::spawning
