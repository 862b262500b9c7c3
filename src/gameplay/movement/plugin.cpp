/*
 * Registers the messages, footprint grids and systems that walking needs with the app.
 */
#include "src/gameplay/movement/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/gameplay/movement/processing.hpp"

namespace duskmere::gameplay::movement {

void plugin(engine::app::App& app) {
    using namespace processing;
    // The movement types register themselves with the type registry through their reflection.
    app.add_message<MovementSegmentCompleted>();
    app.add_message<MovementReached>();
    app.add_message<MovementUnreachable>();
    // PathManager takes this resource as a plain Res, so it has to exist before a level has
    // triggered the first build.
    app.init_resource<nav_grids::FootprintNavGrids>();
    app.add_systems(engine::app::PostUpdate,
                    engine::app::systems(&process_movement_target, &on_segment_ended));
    // The grids depend on the active level, so they are rebuilt only when that resource exists and
    // has changed.
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&nav_grids::build_footprint_nav_grids)
                        .run_if(engine::app::resource_exists_and_changed<engine::ldtk::ActiveLevel>()));
}

} // namespace duskmere::gameplay::movement
