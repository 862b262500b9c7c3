// Depth by height: the bounds of the active level and the depth band of y-sorted entities.
#include "engine/ldtk/plugin.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/plugin.hpp"
#include "fixture.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/graphics/y_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace camera_test;
using duskmere::graphics::y_sort::YSort;
using duskmere::graphics::y_sort::YSortBounds;

namespace camera_test {

// Counts the frames whose bounds were written, as seen from Last.
struct BoundsWrites {
    int frames = 0;
};
// A change is seen relative to this system's own last run, so one write of the bounds is counted
// once, however many frames follow it.
void count_bounds_writes(engine::ecs::Res<YSortBounds> bounds, engine::ecs::ResMut<BoundsWrites> writes) {
    if (bounds.is_changed())
        ++writes->frames;
}

struct YSortApp : ::testing::Test {
    engine::app::App app;
    void SetUp() override {
        // Bounds are the level's height rounded down to whole tiles. With tiles of 8, a height of
        // 100 gives 96 and 203 gives 200. The setting is process-wide, so it is set anew for each
        // test.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{}, duskmere::graphics::y_sort::plugin);
        app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
        // Each level lives in a project of its own, so finding the active one means looking
        // through all the loaded projects.
        for (auto [name, h] : {std::pair{"hundred", 100}, {"two_hundred", 200}, {"two_hundred_three", 203}})
            app.world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(
                project_with_level(name, 320, h));
        app.init_resource<BoundsWrites>();
        app.add_systems(engine::app::Last, &count_bounds_writes);
    }
    float bounds() { return app.world().resource<YSortBounds>().value; }
    // Spawns a sorted entity, lets one frame sort it and reads the depth before despawning it.
    // Nothing is left behind for the next call. Since there is only one update, a newly set level
    // must reach the bounds and the depth within the same frame.
    float depth_at(float y) {
        Entity e = app.world().spawn(Transform::from_xyz(3, y, 0), YSort{});
        app.update();
        float z = app.world().get<Transform>(e)->translation.z;
        app.world().despawn(e);
        return z;
    }
};

TEST_F(YSortApp, DepthFollowsHeightWithinTheBand) {
    struct Case {
        const char* level; // nullptr: none active yet
        float y;
        float want_bounds, want_z;
    };
    // The depth falls from 349 at the bottom to 201 at the top: 349 - 148 * y / bounds, with the
    // fraction held between 0 and 1. For y 50 and bounds 200 that is 349 - 37 = 312. Bounds of 0
    // divide as if they were 1, which is why y 0.5 lands in the middle at 275.
    const Case cases[] = {
        {nullptr, 1, 0, 201},
        {nullptr, 0, 0, 349},
        {nullptr, 0.5f, 0, 275},
        {nullptr, 500, 0, 201},
        {"hundred", 48, 96, 275},
        {"hundred", 96, 96, 201},
        {"hundred", 0, 96, 349},
        {"hundred", -30, 96, 349},
        {"hundred", 400, 96, 201},
        {"two_hundred", 50, 200, 312},
        {"two_hundred_three", 50, 200, 312},
        {"missing", 0.5f, 0, 275}, // a level the project does not hold
    };
    // One app serves all the rows, and an active level is never taken away again, so the rows
    // without a level have to come first. The last row also shows that an unknown level sets the
    // bounds back from 200 to 0.
    for (const auto& c : cases) {
        if (c.level)
            app.insert_resource(engine::ldtk::ActiveLevel{c.level, false});
        // This comes before the look at the bounds because the update inside depth_at is what
        // refreshes them.
        EXPECT_FLOAT_EQ(depth_at(c.y), c.want_z) << (c.level ? c.level : "none") << " y " << c.y;
        EXPECT_EQ(bounds(), c.want_bounds) << (c.level ? c.level : "none");
    }
}

TEST_F(YSortApp, OnlyTopLevelEntitiesAreSorted) {
    app.insert_resource(engine::ldtk::ActiveLevel{"hundred", false});
    Entity parent = app.world().spawn(Transform::from_xyz(0, 48, 0), YSort{});
    // A child's z is relative to its parent. Left at 1.5 it ends up at 275 + 1.5 in the world,
    // just in front of the parent; a depth from the band here would be added to the parent's and
    // leave the band.
    Entity child = app.world().spawn(Transform::from_xyz(0, 0, 1.5f), YSort{}, engine::ecs::ChildOf{parent});
    Entity unmarked = app.world().spawn(Transform::from_xyz(0, 0, 7));
    app.update();
    EXPECT_FLOAT_EQ(app.world().get<Transform>(parent)->translation.z, 275.0f);
    EXPECT_EQ(app.world().get<Transform>(child)->translation.z, 1.5f);
    EXPECT_EQ(app.world().get<Transform>(unmarked)->translation.z, 7.0f);
    // Sorting reads the height and writes only the depth.
    EXPECT_EQ(app.world().get<Transform>(parent)->translation.y, 48.0f);
}

TEST_F(YSortApp, BoundsAreWrittenOnlyWhenTheLevelChanges) {
    app.update();
    const int at_start = app.world().resource<BoundsWrites>().frames; // the first look sees the new resource
    // The frames after the first one find the same level, so the three together may add just one
    // write.
    app.insert_resource(engine::ldtk::ActiveLevel{"hundred", false});
    app.update();
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<BoundsWrites>().frames, at_start + 1);
    app.insert_resource(engine::ldtk::ActiveLevel{"two_hundred", false});
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<BoundsWrites>().frames, at_start + 2);
    EXPECT_EQ(bounds(), 200.0f);
}

// Tile layers, y-sorted sprites and the "above" layers come out of extraction in that order.
TEST(YSortDrawing, SortedSpritesLieBetweenTheTileLayers) {
    norrick_gridcore::TILE_SIZE = 8;
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{}, engine::window::WindowPlugin{},
                    engine::render::RenderCorePlugin{}, duskmere::graphics::y_sort::plugin);
    auto& w = app.world();
    w.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
    w.resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(
        project_with_level("hundred", 320, 100));
    w.insert_resource(engine::ldtk::ActiveLevel{"hundred", false});
    w.insert_resource(engine::asset::Assets<engine::asset::Image>{});
    w.insert_resource(engine::asset::Assets<engine::asset::TextureAtlasLayout>{});
    w.insert_resource(engine::asset::Assets<engine::asset::Font>{});
    auto image = w.resource_mut<engine::asset::Assets<engine::asset::Image>>().add(
        engine::asset::Image::filled(16, 16, {255, 255, 255, 255}));
    w.spawn(engine::render::Camera2d{});
    // Each layer or sprite sits at its own x so that the extracted quads can be told apart.
    auto sprite = [&](float x, float y, float z) {
        return w.spawn(engine::render::Sprite::from_image(image), Transform::from_xyz(x, y, z));
    };
    // The layers sit at 50.01 and 350, on either side of the band from 201 to 349. With bounds of
    // 96, the sprite at y 40 gets about 287.3 and the one at y 10 about 333.6. They are spawned
    // out of drawing order, so drawing in order of spawning would fail the test.
    sprite(-60, 0, 50.0f + 1.0f / 100.0f); // base layer
    sprite(60, 0, 350.0f);                 // "above" layer
    w.insert(sprite(20, 10, 0), YSort{});  // lower on the screen: in front
    w.insert(sprite(-20, 40, 0), YSort{}); // higher, overlapping it
    app.update();
    // Depths written in Last reach the drawn (global) transforms in the next frame's propagation.
    app.update();
    engine::render::RenderCache cache;
    engine::render::RenderFrame frame;
    engine::render::extract_frame(w, frame, cache, engine::render::ExtractTarget{{1280, 720}, 1.0f});
    ASSERT_EQ(frame.views.size(), 1u);
    std::vector<float> order;
    // All the images are the same size, so the quads' x origins keep the order of the sprites' x
    // positions: -60, -20, 20, 60 from back to front.
    for (const auto& q : frame.views[0].sprites.instances())
        order.push_back(q.origin[0]);
    // The count is checked first, because a list with missing quads could still be sorted.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
        << ::testing::PrintToString(order) << ": base, higher sprite, lower sprite, above";
}

} // namespace camera_test
