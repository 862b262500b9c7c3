#pragma once
// Where square footprints of 1 to 4 tiles fit on walkable ground, rebuilt when the level changes.
#include "engine/ecs/system.hpp"
#include "engine/ldtk/plugin.hpp"
#include "src/system/footprint.hpp"

#include <cstdint>
#include <unordered_map>

namespace duskmere::gameplay::movement::nav_grids {

struct FootprintNavGrids {
    // Footprint size -> the anchor tiles at which a square of that size lies wholly on walkable tiles.
    std::unordered_map<std::uint32_t, system::footprint::CellSet> grids;

    // Before any build every size fits everywhere; sizes without a set (above 4) fit everywhere.
    bool allows(std::uint32_t size, std::int32_t x, std::int32_t y) const {
        if (grids.empty())
            return true;
        auto it = grids.find(size == 0 ? 1 : size);
        if (it == grids.end())
            return true;
        return it->second.contains({x, y});
    }
};

void build_footprint_nav_grids(engine::ecs::Res<engine::ldtk::ActiveLevel> active, engine::ldtk::MapQuery map,
                               engine::ecs::ResMut<FootprintNavGrids> grids);

} // namespace duskmere::gameplay::movement::nav_grids
