#include "libs/gridcore/plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "libs/gridcore/offset_tween.hpp"
#include "libs/gridcore/render.hpp"
#include "libs/gridcore/tracking.hpp"
#include "libs/tween/systems.hpp"

namespace norrick_gridcore {

void GridCorePlugin::build(engine::app::App& app) {
    using namespace engine::app;
    engine::log::debug("norrick_gridcore", "Registering GridCorePlugin");
    app.add_systems(Update, &norrick_tween::systems::tick_tweens<render::TweenGridOffset>);
    app.init_resource<tracking::GridTracker>();
    // Removals are read first so that an area removed and re-inserted in one frame ends up tracked
    // by its new value; registration keeps the tracker's own order of the two.
    app.add_systems(PostUpdate,
                    systems(&tracking::track_changed_grid_areas,
                            SystemConfigs(&tracking::untrack_removed_grid_areas).before(&tracking::track_changed_grid_areas)));
    app.add_systems(Last, SystemConfigs(&render::sync_grid_position));
}

} // namespace norrick_gridcore
