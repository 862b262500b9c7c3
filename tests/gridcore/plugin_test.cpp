// What the grid plugin registers, and in which schedules.
#include "tests/gridcore/grid_app.hpp"

#include "engine/log/log.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest.h>

namespace gridcore_test {

using engine::app::App;
using Names = std::vector<std::string>;

TEST(GridCorePlugin, RegistersTrackerAndSystemsOnceAndLogs) {
    // Nothing runs between add_plugins and the count, so the debug line has to come from the
    // plugin's own build. The filter and the sink must both exist before add_plugins, or the line
    // is dropped and the count stays 0.
    const test_support::LogFilterGuard filter("warn,norrick_gridcore=debug");
    engine::log::CaptureSink sink;
    App app;
    app.add_plugins(norrick_gridcore::GridCorePlugin{});
    int lines = 0;
    for (const auto& r : sink.records())
        if (r.target == "norrick_gridcore" && r.level == engine::log::Level::Debug && r.message == "Registering GridCorePlugin")
            ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(app.plugin_names(), (Names{"norrick_gridcore::GridCorePlugin"}));
    const auto* tracker = app.world().get_resource<GridTracker>();
    ASSERT_NE(tracker, nullptr);
    EXPECT_TRUE(tracker->cell_entities.empty() && tracker->entity_cells.empty());
    EXPECT_EQ(app.system_names(engine::app::Update),
              (Names{"norrick_tween::systems::tick_tweens<norrick_gridcore::render::TweenGridOffset>"}));
    // system_names and execution_order name the same two systems in opposite order: the first
    // follows registration, the second the ordering constraint between them.
    EXPECT_EQ(app.system_names(engine::app::PostUpdate),
              (Names{"norrick_gridcore::tracking::track_changed_grid_areas",
                     "norrick_gridcore::tracking::untrack_removed_grid_areas"}));
    // Removals are read first, so a removal and re-insert in one frame ends tracked.
    EXPECT_EQ(app.schedule(engine::app::PostUpdate).execution_order(),
              (Names{"norrick_gridcore::tracking::untrack_removed_grid_areas",
                     "norrick_gridcore::tracking::track_changed_grid_areas"}));
    EXPECT_EQ(app.system_names(engine::app::Last), (Names{"norrick_gridcore::render::sync_grid_position"}));
}

TEST(GridCorePlugin, KeepsATrackerThatWasAlreadyThere) {
    App app;
    GridTracker earlier;
    // track_area takes no world, so a hand-made entity id is enough. A 1x1 area at (1, 1) covers
    // that single cell, and finding it after add_plugins shows that the plugin did not put a fresh
    // tracker over the old one.
    earlier.track_area(Entity{3, 0}, GridArea{1, 1, 1, 1});
    app.insert_resource(std::move(earlier));
    app.add_plugins(norrick_gridcore::GridCorePlugin{});
    EXPECT_EQ(app.world().get_resource<GridTracker>()->cells_of(Entity{3, 0}), (std::vector<Cell>{{1, 1}}));
}

TEST(GridCorePlugin, RunsQuietlyWithNoGridEntities) {
    engine::log::CaptureSink sink;
    GridApp g;
    for (int i = 0; i < 3; ++i) g.frame();
    // The sink was made before GridApp, so messages from the set-up count as well as those of the
    // three frames.
    for (const auto& r : sink.records()) EXPECT_LT(r.level, engine::log::Level::Warn) << r.message;
    EXPECT_TRUE(g.tracker().cell_entities.empty());
}

} // namespace gridcore_test
