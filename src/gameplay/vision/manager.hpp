#pragma once
// The vision manager: refreshes an actor's field of view and tells whether one actor sees another.
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/components.hpp"
#include "src/gameplay/vision/vision_range.hpp"

namespace duskmere::gameplay::vision::manager {

using engine::ecs::Entity;

struct VisionManager {
    engine::ecs::Commands commands;
    engine::ecs::Query<const VisionRange&, const norrick_gridcore::components::GridArea&, const FieldOfView&>
        viewers;
    engine::ldtk::MapQuery map;
    engine::ecs::Query<const norrick_gridcore::components::GridArea&> targets;

    // Recomputes the entity's view and queues its replacement (with FieldOfViewChanged) when it
    // differs from the stored one. Readers see the new view only once the commands are applied.
    void refresh_field_of_view(Entity entity);
    // Any tile of the target's footprint lies in the viewer's stored field of view.
    bool can_see_entity(Entity viewer, Entity target) const;
};
ENGINE_SYSTEM_PARAM(VisionManager, commands, viewers, map, targets)

} // namespace duskmere::gameplay::vision::manager
