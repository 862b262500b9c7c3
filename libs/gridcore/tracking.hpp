#pragma once
// Index from tiles to the entities whose GridArea covers them, and back.
#include "engine/ecs/system.hpp"
#include "libs/gridcore/components.hpp"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace norrick_gridcore::tracking {

// A tile position, in tiles, in the same coordinates as GridArea.
struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    std::size_t operator()(const Cell& c) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(c.x)) << 32) | std::uint32_t(c.y));
    }
};

// The cells of an area, row by row from its corner: x increasing within a row, rows by increasing y.
// The corner always comes first, even for a zero or negative size; a width below one still gives one
// cell per row. Ends past the 32-bit range are cut at the range's edge instead of wrapping.
std::vector<Cell> area_cells(const components::GridArea& area);

// Areas above this many cells are bad data (no creature or object is that large); tracking them
// would stall the frame and eat memory, so only their corner is indexed.
inline constexpr std::uint64_t MAX_TRACKED_CELLS = 1u << 16;

struct GridTracker {
    // Per cell, the entities covering it in the order they were tracked onto it. Entries are never
    // removed, so a cell that was once occupied keeps an empty list.
    std::unordered_map<Cell, std::vector<engine::ecs::Entity>, CellHash> cell_entities;
    // Per tracked entity, its cells in walk order; the first is the area's corner.
    std::unordered_map<engine::ecs::Entity, std::vector<Cell>> entity_cells;

    // Copies: later changes to the tracker never reach a list already handed out.
    std::vector<engine::ecs::Entity> entities_at(std::int32_t x, std::int32_t y) const;
    std::vector<Cell> cells_of(engine::ecs::Entity entity) const;

    // Replaces whatever is tracked for the entity by the cells of the area; the entity moves to the
    // end of every cell list it is on, old cells included.
    void track_area(engine::ecs::Entity entity, const components::GridArea& area);
    // Takes the entity out of both maps; nothing happens for an entity that is not tracked.
    void untrack_entity(engine::ecs::Entity entity);
};

// Re-tracks every entity whose GridArea was inserted or written since the last run.
void track_changed_grid_areas(
    engine::ecs::Query<engine::ecs::Entity, const components::GridArea&, engine::ecs::Changed<components::GridArea>>
        changed,
    engine::ecs::ResMut<GridTracker> tracker);

// Follows GridArea removals and despawns. An entity that holds a GridArea again by the time its
// removal is read was removed and re-inserted: it is tracked by its present area, not dropped.
void untrack_removed_grid_areas(engine::ecs::RemovedComponents<components::GridArea> removed,
                                engine::ecs::Query<const components::GridArea&> areas,
                                engine::ecs::ResMut<GridTracker> tracker);

} // namespace norrick_gridcore::tracking
