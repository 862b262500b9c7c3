/*
 * Gathers the map's walkable tiles into one set, then derives from it the anchor tiles for each
 * square size from 1 to 4, which FootprintNavGrids::allows looks up.
 */
#include "src/gameplay/movement/nav_grids.hpp"

#include "src/world/interaction/navigation.hpp"

namespace duskmere::gameplay::movement::nav_grids {

void build_footprint_nav_grids(engine::ecs::Res<engine::ldtk::ActiveLevel>, engine::ldtk::MapQuery map,
                               engine::ecs::ResMut<FootprintNavGrids> grids) {
    grids->grids.clear();
    const world::interaction::navigation::NavigationMap nav(map);
    auto [width, height] = nav.dimensions();
    system::footprint::CellSet walkable;
    walkable.reserve(std::size_t(width) * std::size_t(height));
    for (std::int32_t x = 0; x < width; ++x)
        for (std::int32_t y = 0; y < height; ++y)
            if (nav.is_walkable(x, y))
                walkable.insert({x, y});
    // A size that fits nowhere must still get its set: `allows` refuses tiles absent from a set
    // but passes sizes that have none.
    for (std::uint32_t s = 1; s <= 4; ++s)
        grids->grids.insert_or_assign(s,
                                      system::footprint::footprint_anchor_cells(walkable, std::int32_t(s)));
}

} // namespace duskmere::gameplay::movement::nav_grids
