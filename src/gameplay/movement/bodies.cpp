/*
 * Answers what stands on, or lies under, a footprint of grid cells. The body tests walk the
 * tracker's cell lists through the header's visitors, whose callback ends the walk by returning
 * false; the floor test reads the navigation map and the footprint grids instead. Placement::fits
 * needs both to agree.
 */
#include "src/gameplay/movement/bodies.hpp"

#include <algorithm>

namespace duskmere::gameplay::movement::bodies {

bool overlap(const GridArea& a, const GridArea& b) {
    // Widened, so that footprints at the edge of the 32-bit range do not wrap.
    auto axis = [](std::int64_t a0, std::int32_t a_len, std::int64_t b0, std::int32_t b_len) {
        // Ranges are half-open, so touching is not overlapping: 2 cells from 2 cover 2 and 3, and
        // a footprint starting at 4 fails 4 < 2 + 2.
        return a0 < b0 + std::max(b_len, 1) && b0 < a0 + std::max(a_len, 1);
    };
    return axis(a.x, a.width, b.x, b.width) && axis(a.y, a.height, b.y, b.height);
}

bool is_free(const GridTracker& tracker, const BodyKinds& kinds, const GridArea& footprint,
             std::optional<Entity> except) {
    // The callback stops at the first body, so a visit that runs to the end found none.
    return visit_bodies(tracker, kinds, footprint, except, [](Entity) { return false; });
}

bool holds_nothing(const GridTracker& tracker, const GridArea& footprint) {
    return visit_listed(tracker, footprint, [](Entity) { return false; });
}

TileOccupancy detail::occupancy_of_cells(const GridTracker& tracker, const BodyKinds& kinds,
                                         const GridArea& footprint, const Mover& mover) {
    TileOccupancy held = TileOccupancy::Free;
    // Blocked ends the visit, so a later Shared cannot overwrite it.
    visit_listed(tracker, footprint, [&](Entity e) { return detail::meet(kinds.meets(e, mover), held); });
    return held;
}

bool on_floor(const world::interaction::navigation::NavigationMap& nav,
              const nav_grids::FootprintNavGrids* grids, const GridArea& footprint) {
    const std::int32_t w = std::max(footprint.width, 1), h = std::max(footprint.height, 1);
    // The grids hold squares only, so a 2 by 3 footprint must pass as size 3, while the loop below
    // tests just its own six cells.
    if ((w > 1 || h > 1) && grids && !grids->allows(std::uint32_t(std::max(w, h)), footprint.x, footprint.y))
        return false;
    for (std::int64_t y = footprint.y; y < std::int64_t(footprint.y) + h; ++y)
        for (std::int64_t x = footprint.x; x < std::int64_t(footprint.x) + w; ++x) {
            // Past the 32-bit range there is no map.
            if (x > std::numeric_limits<std::int32_t>::max() || y > std::numeric_limits<std::int32_t>::max())
                return false;
            if (!nav.in_bounds(std::int32_t(x), std::int32_t(y)) ||
                !world::interaction::navigation::is_walkable_tile(nav, std::int32_t(x), std::int32_t(y)))
                return false;
        }
    return true;
}

bool Placement::fits(const GridArea& footprint) const {
    const world::interaction::navigation::NavigationMap nav(map);
    // No entity is excepted: a body already listed on these cells would block itself.
    return nav.has_level() && on_floor(nav, grids ? &grids->get() : nullptr, footprint) &&
           bodies.is_free(footprint);
}

} // namespace duskmere::gameplay::movement::bodies
