/*
 * Builds an engine app with the time, tween and grid plugins on 8-pixel tiles; tests spawn through
 * world(), advance with frame(), then read components or the tracker.
 */
#pragma once
// A headless application with the grid library, stepped frame by frame.
#include "engine/app/app.hpp"
#include "libs/gridcore/gridcore.hpp"
#include "libs/tween/plugin.hpp"

namespace gridcore_test {

using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;
using norrick_gridcore::render::GridRenderOffset;
using norrick_gridcore::tracking::Cell;
using norrick_gridcore::tracking::GridTracker;

struct GridApp {
    engine::app::App app;

    GridApp() {
        // Global to the process, so it is set before the plugins are added.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::TimePlugin{}, norrick_tween::TweenPlugin{}, norrick_gridcore::GridCorePlugin{});
    }
    engine::ecs::World& world() { return app.world(); }
    const GridTracker& tracker() { return *app.world().get_resource<GridTracker>(); }
    void frame() { app.update(); }
};

} // namespace gridcore_test
