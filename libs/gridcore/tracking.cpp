#include "libs/gridcore/tracking.hpp"

#include "engine/log/log.hpp"

#include <algorithm>
#include <limits>

namespace norrick_gridcore::tracking {

using engine::ecs::Entity;

namespace {

constexpr std::int64_t kEndLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;

// Calls f(cell) for each cell of the area in walk order. Sums are widened so that an area at the
// edge of the 32-bit range ends there rather than wrapping round to the other side of the map.
template <class F>
void walk_area(const components::GridArea& area, F&& f) {
    const std::int64_t end_x = std::min(std::int64_t(area.x) + area.width, kEndLimit);
    const std::int64_t end_y = std::min(std::int64_t(area.y) + area.height, kEndLimit);
    const std::uint64_t columns = end_x > area.x ? std::uint64_t(end_x - area.x) : 1;
    const std::uint64_t rows = end_y > area.y ? std::uint64_t(end_y - area.y) : 1;
    if (columns * rows > MAX_TRACKED_CELLS) {
        engine::log::warn("norrick_gridcore", "GridArea ({}, {}, {}, {}) covers {} cells; only its corner is tracked",
                          area.x, area.y, area.width, area.height, columns * rows);
        f(Cell{area.x, area.y});
        return;
    }
    std::int64_t x = area.x;
    std::int64_t y = area.y;
    for (;;) {
        f(Cell{std::int32_t(x), std::int32_t(y)});
        std::int64_t next_x = x + 1;
        std::int64_t next_y = y;
        if (next_x >= end_x) {
            next_x = area.x;
            next_y = y + 1;
        }
        if (next_y >= end_y) return;
        x = next_x;
        y = next_y;
    }
}

} // namespace

std::vector<Cell> area_cells(const components::GridArea& area) {
    std::vector<Cell> cells;
    walk_area(area, [&](Cell c) { cells.push_back(c); });
    return cells;
}

std::vector<Entity> GridTracker::entities_at(std::int32_t x, std::int32_t y) const {
    auto it = cell_entities.find(Cell{x, y});
    return it == cell_entities.end() ? std::vector<Entity>{} : it->second;
}

std::vector<Cell> GridTracker::cells_of(Entity entity) const {
    auto it = entity_cells.find(entity);
    return it == entity_cells.end() ? std::vector<Cell>{} : it->second;
}

void GridTracker::track_area(Entity entity, const components::GridArea& area) {
    untrack_entity(entity);
    std::vector<Cell> cells = area_cells(area);
    for (const Cell& c : cells) cell_entities[c].push_back(entity);
    entity_cells[entity] = std::move(cells);
}

void GridTracker::untrack_entity(Entity entity) {
    auto node = entity_cells.extract(entity);
    if (node.empty()) return;
    for (const Cell& c : node.mapped()) {
        auto it = cell_entities.find(c);
        if (it == cell_entities.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), entity), list.end());
    }
}

void track_changed_grid_areas(
    engine::ecs::Query<Entity, const components::GridArea&, engine::ecs::Changed<components::GridArea>> changed,
    engine::ecs::ResMut<GridTracker> tracker) {
    bool touched = false;
    for (auto [entity, area] : changed) {
        tracker.bypass_change_detection().track_area(entity, area);
        touched = true;
    }
    // Readers that watch the resource only care about frames in which the index moved.
    if (touched) tracker.set_changed();
}

void untrack_removed_grid_areas(engine::ecs::RemovedComponents<components::GridArea> removed,
                                engine::ecs::Query<const components::GridArea&> areas,
                                engine::ecs::ResMut<GridTracker> tracker) {
    bool touched = false;
    for (Entity entity : removed.read()) {
        // A removal followed by a re-insert must not leave the entity out of the index, whichever of
        // the two tracking systems sees it first.
        if (auto area = areas.get(entity))
            tracker.bypass_change_detection().track_area(entity, *area);
        else
            tracker.bypass_change_detection().untrack_entity(entity);
        touched = true;
    }
    if (touched) tracker.set_changed();
}

} // namespace norrick_gridcore::tracking
