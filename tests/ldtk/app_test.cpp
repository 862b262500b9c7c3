// The loader inside a headless App: loading from disk with the tileset images as dependencies,
// the map query, and the level camera lock.
#include "engine/asset/plugin.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "fixture.hpp"
#include "tests/asset/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine::ldtk;
using engine::app::App;
namespace asset = engine::asset;
namespace fs = std::filesystem;

namespace {

using asset_test::TempDir;

// The temporary directory is the asset root, so a path such as "maps/world.ldtk" names a file the
// test wrote there.
App make_app(const TempDir& dir) {
    App app;
    app.add_plugins(engine::app::HeadlessPlugins{}, asset::AssetPlugin{dir.path().string(), 1}, LdtkPlugin{});
    return app;
}

// Each round waits for pending loads and then updates, so finished loads are there for the app to
// take in. Several rounds can be needed, since a loaded project asks for its images in turn. done
// is checked after an update, never before the first one; false means it did not hold within the
// given number of frames.
template <class F>
bool run_until(App& app, F done, int frames = 50) {
    for (int i = 0; i < frames; ++i) {
        app.world().resource<asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(10));
        app.update();
        if (done()) return true;
    }
    return false;
}

// Carries what the system saw out to the test body. The ran flag tells a query that found nothing
// from a system that never ran. The pointers lead into the loaded project and own nothing.
struct Seen {
    const Level* active = nullptr;
    const Tileset* lands = nullptr;
    bool ran = false;
};

// Overwrites both pointers on each run, so a level that stops resolving shows as null and not as
// the last one found.
void look_at_map(MapQuery map, engine::ecs::ResMut<Seen> seen) {
    seen->ran = true;
    seen->active = map.active_level();
    seen->lands = map.tileset("lands");
}

// An empty tag: the lock plugin is given this type, and a camera without it is left where it is.
struct TrackedCamera {};

} // namespace

TEST(LdtkApp, LoadsTheProjectWithItsTilesetImagesAsDependencies) {
    TempDir dir;
    dir.write("maps/world.ldtk", ldtk_test::project_text());
    // 16 x 8 matches the size the fixture states for "Lands"; four bytes a pixel, all 255, make it
    // opaque white.
    engine::render::RgbaImage png{16, 8, std::vector<std::uint8_t>(16 * 8 * 4, 255)};
    // From maps/, the fixture's "../sheets/lands.png" leads here. The folder has to exist before
    // the picture is written.
    fs::create_directories(dir.path() / "sheets");
    ASSERT_TRUE(engine::render::write_png((dir.path() / "sheets/lands.png").string(), png));

    App app = make_app(dir);
    app.init_resource<Seen>();
    app.add_systems(engine::app::Update, &look_at_map);
    auto& server = app.world().resource<asset::AssetServer>();
    auto handle = server.load<LdtkProject>("maps/world.ldtk");
    // Waiting for the project alone would not do: its images may still be loading, and the image
    // is looked up below.
    ASSERT_TRUE(run_until(app, [&] { return server.is_loaded_with_dependencies(handle); }));

    const auto* project = app.world().resource<asset::Assets<LdtkProject>>().get(handle);
    ASSERT_NE(project, nullptr);
    const Tileset* lands = project->tileset("lands");
    ASSERT_NE(lands, nullptr);
    const auto* image = app.world().resource<asset::Assets<asset::Image>>().get(lands->image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16u);
    // Each tileset's own layout comes with the project; a tileset without a picture draws nothing.
    const auto* layout = app.world().resource<asset::Assets<asset::TextureAtlasLayout>>().get(lands->layout);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(*layout, lands->atlas_layout());
    // Uid 11 is "Icons", whose relPath is null, so its layout handle holds no asset.
    EXPECT_FALSE(project->tileset_by_uid(11)->layout.is_strong());

    // No active level yet: the query resolves nothing but still finds tilesets.
    app.update();
    EXPECT_TRUE(app.world().resource<Seen>().ran);
    EXPECT_EQ(app.world().resource<Seen>().active, nullptr);
    // The query hands out the tileset inside the stored asset and not a copy, hence the comparison
    // of addresses.
    EXPECT_EQ(app.world().resource<Seen>().lands, lands);

    app.insert_resource(ActiveLevel{"second", false});
    app.update();
    ASSERT_NE(app.world().resource<Seen>().active, nullptr);
    EXPECT_EQ(app.world().resource<Seen>().active->identifier, "second");

    // Inserting replaces the earlier resource. An unknown name gives null instead of falling back
    // to the level shown before.
    app.insert_resource(ActiveLevel{"nowhere", false});
    app.update();
    EXPECT_EQ(app.world().resource<Seen>().active, nullptr);
}

TEST(LdtkApp, AMalformedProjectFailsItsLoadWithThePosition) {
    TempDir dir;
    // The stray brace stands on the second line, which is the position the error has to name.
    dir.write("maps/bad.ldtk", "{\"jsonVersion\": \"1.5.3\",\n  \"levels\": [}");
    // One ".." climbs from maps/ to the asset root; the other two would leave it, so the load
    // fails and names the tileset.
    dir.write("maps/escape.ldtk", ldtk_test::project_text("../../../outside.png"));
    App app = make_app(dir);
    auto& server = app.world().resource<asset::AssetServer>();
    auto bad = server.load<LdtkProject>("maps/bad.ldtk");
    auto escape = server.load<LdtkProject>("maps/escape.ldtk");
    std::vector<std::string> errors;
    // The loads are separate and may fail in different frames, so both have to be done before
    // either message is read.
    auto failed = [&] {
        return server.get_load_state(bad).is_failed() && server.get_load_state(escape).is_failed();
    };
    ASSERT_TRUE(run_until(app, failed));
    EXPECT_NE(server.get_load_state(bad).error()->message.find("line 2"), std::string::npos)
        << server.get_load_state(bad).error()->message;
    EXPECT_NE(server.get_load_state(escape).error()->message.find("Lands"), std::string::npos);
}

TEST(LdtkApp, CamerasStayInsideTheActiveLevel) {
    TempDir dir;
    dir.write("maps/world.ldtk", ldtk_test::project_text());
    App app = make_app(dir);
    bool locking = false;
    // The switch lives in the world as a resource, which the run condition reads; later changes go
    // through the resource and not through the local.
    app.insert_resource(locking);
    app.add_plugins(LevelCameraLockPlugin<TrackedCamera>{
        engine::app::Condition([](engine::ecs::Res<bool> on) { return *on; })});
    auto& server = app.world().resource<asset::AssetServer>();
    auto handle = server.load<LdtkProject>("maps/world.ldtk");
    // No picture is written in this test, so it waits for the project itself and not for its
    // dependencies.
    ASSERT_TRUE(run_until(app, [&] { return app.world().resource<asset::Assets<LdtkProject>>().contains(handle); }));

    // "second" is 24 x 16 pixels.
    auto camera = [&](float x, float y, float view_w, float view_h, bool tracked) {
        engine::render::OrthographicProjection ortho;
        // The area is relative to the camera and centred on it, so half its size is the margin the
        // lock keeps from the level's edges.
        ortho.area = {{-view_w / 2, -view_h / 2}, {view_w / 2, view_h / 2}};
        auto e = app.world().spawn(engine::ecs::Transform::from_xyz(x, y, 7.0f),
                                   engine::render::Projection(ortho));
        if (tracked) app.world().insert(e, TrackedCamera{});
        return e;
    };
    struct Case {
        float x, y, view_w, view_h;
        float want_x, want_y;
    };
    // For the second row half the view is 4, so x may run from 4 to 20 and y from 4 to 12: -50
    // becomes 4 and 100 becomes 12.
    const Case cases[] = {
        {12, 8, 8, 8, 12, 8},      // inside: untouched
        {-50, 100, 8, 8, 4, 12},   // beyond both ends: clamped to the edges less half the view
        {30, 1, 40, 40, 12, 8},    // view larger than the level both ways: centred on it
        {-50, 100, 40, 8, 12, 12}, // wider only: centred across, kept inside up and down
    };
    std::vector<engine::ecs::Entity> cams;
    for (const auto& c : cases) cams.push_back(camera(c.x, c.y, c.view_w, c.view_h, true));
    auto untracked = camera(-50, -50, 8, 8, false);

    app.insert_resource(ActiveLevel{"second", false});
    app.update();  // the run condition holds the lock back
    EXPECT_EQ(app.world().get<engine::ecs::Transform>(cams[1])->translation.x, -50.0f);

    app.world().resource_mut<bool>() = true;
    app.update();
    for (std::size_t i = 0; i < cams.size(); ++i) {
        const auto* t = app.world().get<engine::ecs::Transform>(cams[i]);
        EXPECT_FLOAT_EQ(t->translation.x, cases[i].want_x) << i;
        EXPECT_FLOAT_EQ(t->translation.y, cases[i].want_y) << i;
        EXPECT_FLOAT_EQ(t->translation.z, 7.0f);
        // The global transform is right after the same update, so the lock has to move a camera
        // before global transforms are computed, or the picture would lag a frame behind.
        EXPECT_FLOAT_EQ(app.world().get<engine::ecs::GlobalTransform>(cams[i])->translation.x, cases[i].want_x);
    }
    EXPECT_EQ(app.world().get<engine::ecs::Transform>(untracked)->translation.x, -50.0f);

    // Without a level nothing moves.
    app.world().remove_resource<ActiveLevel>();
    // -99 is far outside the level: with a level active this camera would be pulled back to 4.
    app.world().get_mut<engine::ecs::Transform>(cams[0])->translation.x = -99;
    app.update();
    EXPECT_EQ(app.world().get<engine::ecs::Transform>(cams[0])->translation.x, -99.0f);
}

TEST(LdtkApp, TheLockCentresALevelSmallerThanTheViewAndOtherwiseKeepsTheViewInside) {
    struct Case {
        float coordinate, min, max, half, want;
    };
    // The result is the coordinate clamped to min + half and max - half, or the middle of the
    // level when it is narrower than the view. At exactly the view's size both rules agree: 0 + 50
    // and 100 - 50 are both 50. For 16 to 40 with half 20 the clamp range would be 36 to 20,
    // upside down, so the middle, 28, is taken.
    const Case cases[] = {
        {50, 0, 100, 10, 50}, // inside
        {5, 0, 100, 10, 10},  // past the lower edge
        {95, 0, 100, 10, 90}, // past the upper edge
        {0, 0, 100, 50, 50},  // exactly as large as the view
        {0, 0, 60, 50, 30},   // smaller than the view: centred wherever the camera was
        {-400, 0, 60, 50, 30}, {400, 0, 60, 50, 30},
        {7, 16, 40, 20, 28}, // smaller, with the level away from the origin
        {3, 0, 0, 10, 0},    // an empty level
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lock_axis(c.coordinate, c.min, c.max, c.half), c.want)
            << c.coordinate << " in [" << c.min << ", " << c.max << "] half " << c.half;
}
