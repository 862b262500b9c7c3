/*
 * Recomputes an actor's visible tiles and answers sight questions from the stored set alone. A
 * refresh never writes the component directly: it queues the new set, so a sight test made before
 * the commands are applied still works on the old one.
 */
#include "src/gameplay/vision/manager.hpp"

#include "src/gameplay/vision/fov.hpp"
#include "src/gameplay/vision/mod.hpp"

namespace duskmere::gameplay::vision::manager {

void VisionManager::refresh_field_of_view(Entity entity) {
    auto viewer = viewers.get(entity);
    if (!viewer)
        return;
    auto [range, area, stored] = *viewer;
    const world::interaction::navigation::NavigationMap nav(map);
    auto tiles = fov::compute_field_of_view(area.x, area.y, range.value, nav);
    // This comparison keeps a refresh that alters nothing from sending a message, and so from
    // triggering another hostile sight check.
    if (tiles == stored.visible_tiles)
        return;
    // The component is queued before the message, so a reader of the message should find the new
    // tiles already stored.
    commands.entity(entity).insert(FieldOfView{std::move(tiles)});
    commands.write_message(FieldOfViewChanged{entity});
}

bool VisionManager::can_see_entity(Entity viewer, Entity target) const {
    auto v = viewers.get(viewer);
    auto t = targets.get(target);
    if (!v || !t)
        return false;
    const auto& visible = std::get<2>(*v).visible_tiles;
    if (visible.empty())
        return false;
    const GridArea& area = *t;
    // The anchor is always looked at, even for an empty footprint; ends past the 32-bit range are cut.
    const std::int64_t x_end =
        std::max<std::int64_t>(std::int64_t(area.x) + area.width, std::int64_t(area.x) + 1);
    const std::int64_t y_end =
        std::max<std::int64_t>(std::int64_t(area.y) + area.height, std::int64_t(area.y) + 1);
    // The end is exclusive, hence the +1. With x = 2147483647 and width 3 the end is cut from
    // 2147483650 to 2147483648, so one column is tested and the casts below stay exact.
    const std::int64_t x_last = std::min<std::int64_t>(x_end, std::int64_t(INT32_MAX) + 1);
    const std::int64_t y_last = std::min<std::int64_t>(y_end, std::int64_t(INT32_MAX) + 1);
    // A footprint larger than the view (bad data, or a huge area) is tested the other way round.
    if (std::uint64_t(x_last - area.x) * std::uint64_t(y_last - area.y) > visible.size()) {
        // The cost is bounded by the smaller side: a 100 by 100 footprint against 300 visible
        // tiles takes at most 300 comparisons instead of 10000 lookups.
        for (const auto& tile : visible)
            if (tile.x >= area.x && tile.x < x_last && tile.y >= area.y && tile.y < y_last)
                return true;
        return false;
    }
    for (std::int64_t y = area.y; y < y_last; ++y)
        for (std::int64_t x = area.x; x < x_last; ++x)
            if (visible.contains({std::int32_t(x), std::int32_t(y)}))
                return true;
    return false;
}

} // namespace duskmere::gameplay::vision::manager
