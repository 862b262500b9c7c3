// What spawn_level builds from a level: tile sprites, transition areas, the player's start and the
// entity groups.
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/plugin.hpp"
#include "engine/window/plugin.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/spawning/areas.hpp"
#include "src/world/groups.hpp"
#include "src/world/spawning.hpp"
#include "world_fixture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

using namespace world_test;
using duskmere::world::definitions::LevelLinked;
using duskmere::world::definitions::LevelRoot;
using duskmere::world::definitions::NextLevel;
using duskmere::world::definitions::TargetSpawn;
using engine::ecs::With;
using norrick_gridcore::components::GridArea;
namespace areas = duskmere::spawning::areas;
namespace tags = duskmere::actors::tags;

namespace {

struct Spawned {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    engine::log::CaptureSink logs;

    // Builds the project and enters "l" (with an optional target location).
    explicit Spawned(const std::string& levels, std::optional<std::string> target = std::nullopt) {
        register_sprite_set(app, "human");
        register_sprite_set(app, "lands");
        add_project(app, project_with(levels));
        app.update();
        if (target) app.insert_resource(TargetSpawn{*target});
        app.insert_resource(NextLevel{"l"});
        for (int i = 0; i < 3; ++i) app.update();
        EXPECT_EQ(state_of(app), GameState::InGame);
    }
    GridArea player() {
        auto p = all<GridArea, With<tags::Player>>(app);
        EXPECT_EQ(p.size(), 1u);
        return p.empty() ? GridArea{} : p[0].second;
    }
    const duskmere::world::groups::EntityGroups& groups() {
        return app.world().resource<duskmere::world::groups::EntityGroups>();
    }
};

} // namespace

TEST(SpawnLevel, TilesSitAtTheirCentresOnTheirLayersDepthUnderTheRoot) {
    // 3 x 20 cells: cell (0, 0) is the top-left tile.
    Spawned s(level("l", 3, 20, "", R"([{"px": [0, 0], "t": 0}, {"px": [16, 152], "t": 2}, {"px": [8, 8], "t": 3}])"));
    auto tiles = all<engine::ecs::Transform, With<engine::render::Sprite>, With<engine::ecs::ChildOf>>(s.app);
    ASSERT_EQ(tiles.size(), 3u);
    std::map<std::pair<float, float>, engine::ecs::Entity> by_pos;
    for (auto& [e, t] : tiles) {
        EXPECT_FLOAT_EQ(t.translation.z, 50.0f);  // the bottom layer (order 0), untagged
        by_pos[{t.translation.x, t.translation.y}] = e;
    }
    ASSERT_TRUE(by_pos.count({4.0f, 156.0f}));
    ASSERT_TRUE(by_pos.count({20.0f, 4.0f}));
    auto& world = s.app.world();
    // Tile 2 carries its animation from the tileset's custom data; tile 3's data does not read.
    const auto* frames = world.get<engine::anim::FrameList>(by_pos[{20.0f, 4.0f}]);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->frames, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(world.get<engine::anim::FrameList>(by_pos[{12.0f, 148.0f}]), nullptr);
    EXPECT_EQ(world.get<engine::render::Sprite>(by_pos[{4.0f, 156.0f}])->texture_atlas->index, 0u);
    auto root = world.get<engine::ecs::ChildOf>(by_pos[{4.0f, 156.0f}])->parent;
    EXPECT_NE(world.get<LevelRoot>(root), nullptr);
    EXPECT_EQ(world.get<engine::ecs::Children>(root)->size(), 3u);
}

TEST(SpawnLevel, LayersTaggedAboveDrawOverActors) {
    Spawned s(level("l", 2, 2, "", R"([{"px": [0, 0], "t": 0}])", true));
    auto tiles = all<engine::ecs::Transform, With<engine::render::Sprite>, With<engine::ecs::ChildOf>>(s.app);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_FLOAT_EQ(tiles[0].second.translation.z, 350.0f);
}

namespace {

// The depths of the level's tiles in file order (the root lists its children in spawn order).
std::vector<float> tile_depths(App& app) {
    auto roots = all<engine::ecs::Children, With<LevelRoot>>(app);
    EXPECT_EQ(roots.size(), 1u);
    std::vector<float> out;
    if (roots.empty())
        return out;
    for (engine::ecs::Entity e : roots[0].second.entities)
        out.push_back(app.world().get<engine::ecs::Transform>(e)->translation.z);
    return out;
}

} // namespace

// The editor draws a later tile of a layer over an earlier one it overlaps, on the grid or off it;
// tiles apart share the layer's depth, and every tile stays under the layer above (0.01 higher).
TEST(SpawnLevel, ALaterTileOfALayerIsDrawnOverTheEarlierOnesItOverlaps) {
    const char* tiles = R"([{"px": [0, 0], "t": 0}, {"px": [0, 0], "t": 1}, {"px": [4, 0], "t": 2},
                            {"px": [8, 0], "t": 3}, {"px": [24, 8], "t": 0}, {"px": [0, 0], "t": 3},
                            {"px": [-3, -3], "t": 1}])";
    for (bool above : {false, true}) {
        Spawned s(level("l", 4, 2, "", tiles, above));
        const std::vector<float> z = tile_depths(s.app);
        ASSERT_EQ(z.size(), 7u);
        const float base = above ? 350.0f : 50.0f;
        EXPECT_EQ(z[0], base);
        EXPECT_GT(z[1], z[0]); // on the same cell
        EXPECT_GT(z[2], z[1]); // off the grid, over both cells' tiles
        EXPECT_GT(z[3], z[2]);
        EXPECT_EQ(z[4], base); // alone
        EXPECT_GT(z[5], z[2]);
        EXPECT_GT(z[6], z[5]); // left of and above the origin, over the corner
        for (float d : z)
            EXPECT_LT(d, base + 0.01f);
    }
    // Deep stacks on a layer drawn over the actors, where floats lie furthest apart: 150 tiles all
    // climb; 400 are more than the depths below the layer above, so the top ones share the last of
    // them, with a warning.
    for (std::size_t n : {150u, 400u}) {
        std::string deep = "[";
        for (std::size_t i = 0; i < n; ++i)
            deep += std::string(i ? "," : "") + R"({"px": [8, 8], "t": 1})";
        Spawned s(level("l", 4, 2, "", deep + "]", true));
        const std::vector<float> z = tile_depths(s.app);
        ASSERT_EQ(z.size(), n);
        EXPECT_EQ(z[0], 350.0f);
        const std::size_t climbing = n == 150 ? n : 300;
        for (std::size_t i = 1; i < climbing; ++i)
            EXPECT_GT(z[i], z[i - 1]) << i;
        for (std::size_t i = climbing; i < n; ++i)
            EXPECT_GE(z[i], z[i - 1]) << i;
        EXPECT_LT(z.back(), 350.01f);
        EXPECT_EQ(
            s.logs.contains(engine::log::Level::Warn, "Layer 'ground' of level 'l' stacks tiles 400 deep"),
            n == 400);
    }
}

namespace {

engine::ldtk::Tile tile_at(std::int32_t grid, std::int32_t x, std::int32_t y, bool mirrored = false) {
    const auto cell = [grid](std::int32_t p) {
        return static_cast<std::int32_t>(std::floor(double(p) / grid));
    };
    return engine::ldtk::Tile{{cell(x), cell(y)}, 0, {x, y}, mirrored, mirrored, 1.0f};
}

// A layer of `grid`-pixel cells whose tiles lie at the pixel places given, in file order.
engine::ldtk::Layer layer_of(std::int32_t grid,
                             const std::vector<std::pair<std::int32_t, std::int32_t>>& places,
                             bool mirrored = false) {
    engine::ldtk::Layer layer;
    layer.grid_size = grid;
    for (auto [x, y] : places)
        layer.tiles.push_back(tile_at(grid, x, y, mirrored));
    return layer;
}

std::vector<std::pair<std::int32_t, std::int32_t>> repeated(std::pair<std::int32_t, std::int32_t> place,
                                                            int n, std::int32_t step_x = 0) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (int i = 0; i < n; ++i)
        out.push_back({place.first + i * step_x, place.second});
    return out;
}

std::vector<std::uint32_t> counting(std::uint32_t n) {
    std::vector<std::uint32_t> out(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

} // namespace

// Past the depths below the next layer the top tiles of a stack share the last one; of those, the
// renderer draws the earliest in the file on top (the editor shows the last).
TEST(SpawnLevel, OfTheTilesSharingTheLastDepthTheEarliestIsDrawnOnTop) {
    // The first level that shares the last depth below 350.01 in a layer tagged "above".
    const std::uint32_t shared =
        std::bit_cast<std::uint32_t>(350.01f) - std::bit_cast<std::uint32_t>(350.0f) - 1;
    std::string deep = "[";
    for (std::uint32_t i = 0; i < 400; ++i) {
        const char* id = i == shared ? "1" : i == 399 ? "3" : "0";
        deep += std::string(i ? "," : "") + R"({"px": [8, 8], "t": )" + id + "}";
    }
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    app.add_plugins(engine::window::WindowPlugin{}, engine::render::RenderCorePlugin{});
    register_sprite_set(app, "human");
    register_sprite_set(app, "lands");
    add_project(app, project_with(level("l", 4, 2, "", deep + "]", true)));
    app.update();
    app.insert_resource(NextLevel{"l"});
    for (int i = 0; i < 3; ++i)
        app.update();
    engine::render::OrthographicProjection projection;
    projection.scaling_mode = engine::render::ScalingMode::auto_min(640, 360);
    app.world().spawn(engine::render::Camera2d{}, engine::render::Projection{projection});
    app.update();
    engine::render::RenderCache cache;
    engine::render::RenderFrame frame;
    engine::render::extract_frame(app.world(), frame, cache,
                                  engine::render::ExtractTarget{{1280, 720}, 1.0f});
    ASSERT_EQ(frame.views.size(), 1u);
    // Tile ids by the left edge of their frame in the 4-frame sheet, in drawing order.
    std::vector<int> ids;
    for (const auto& quad : frame.views[0].sprites.instances())
        ids.push_back(static_cast<int>(std::lround(quad.uv_min[0] * 4)));
    // The player first, under the layer; then the stack, its tiles sharing the last depth from the
    // last in the file to the earliest.
    ASSERT_EQ(ids.size(), 401u);
    EXPECT_EQ(ids[1 + shared], 3);
    EXPECT_EQ(ids.back(), 1);
}

// Only tiles whose drawn squares overlap climb over each other, however the editor placed them.
TEST(SpawnLevel, TilesClimbOnlyOverTheEarlierTilesTheyOverlap) {
    using duskmere::world::spawning::stack_levels;
    struct Case {
        const char* name;
        engine::ldtk::Layer layer;
        std::int32_t tile_px;
        std::uint32_t cell_size;
        std::vector<std::uint32_t> want;
    };
    const Case cases[] = {
        {"touching tiles on the grid", layer_of(8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}), 8, 8, {0, 0, 0, 0}},
        {"off the grid, sharing a square but apart",
         layer_of(8, {{-4, 0}, {4, 0}, {4, -8}, {-4, 8}}),
         8,
         8,
         {0, 0, 0, 0}},
        {"one cell, in file order", layer_of(8, {{0, 0}, {0, 0}, {0, 0}}), 8, 8, {0, 1, 2}},
        {"off the grid, overlapping by a pixel",
         layer_of(8, {{0, 0}, {7, 7}, {-7, 7}, {14, 1}}),
         8,
         8,
         {0, 1, 1, 2}},
        {"over two stacks, above the higher",
         layer_of(8, {{0, 0}, {0, 0}, {8, 0}, {4, 0}}),
         8,
         8,
         {0, 1, 0, 2}},
        {"back on an earlier place",
         layer_of(8, {{0, 0}, {4, 0}, {0, 0}, {-4, 0}, {12, 0}}),
         8,
         8,
         {0, 1, 2, 3, 0}},
        {"left of and above the origin", layer_of(8, {{0, 0}, {-3, -3}, {-10, -10}}), 8, 8, {0, 1, 2}},
        {"mirrored", layer_of(8, {{0, 0}, {4, 0}, {8, 0}, {16, 0}}, true), 8, 8, {0, 1, 2, 0}},
        {"bigger than the grid: a row of them overlaps", layer_of(8, repeated({0, 0}, 5, 8)), 16, 8,
         counting(5)},
        {"bigger than the grid, apart", layer_of(8, {{0, 0}, {16, 0}, {0, 16}}), 16, 8, {0, 0, 0}},
        {"smaller than the grid", layer_of(16, {{0, 0}, {8, 0}, {4, 0}}), 8, 8, {0, 0, 1}},
        // The game puts the editor's 16-pixel cells 8 apart and keeps only the place off the grid.
        {"cells closer than the editor's", layer_of(16, {{0, 0}, {16, 0}, {20, 0}}), 8, 8, {0, 0, 1}},
        {"a stack deeper than 99", layer_of(8, repeated({8, 8}, 150)), 8, 8, counting(150)},
        {"a chain of 300 overlapping tiles", layer_of(8, repeated({0, 0}, 300, 4)), 8, 8, counting(300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stack_levels(c.layer, c.tile_px, c.cell_size), c.want) << c.name;
}

// Random layers against the plain definition: one above the highest earlier tile overlapped.
TEST(SpawnLevel, StackLevelsMatchAPairwiseCheckOnRandomLayers) {
    std::mt19937 rng(49);
    for (std::int32_t tile_px : {8, 16, 5}) {
        std::uniform_int_distribution<std::int32_t> place(-20, 40);
        std::vector<std::pair<std::int32_t, std::int32_t>> places(1500);
        for (auto& p : places)
            p = {place(rng), place(rng)};
        // Some places repeat, as stacks on one cell do.
        for (std::size_t i = 0; i < places.size(); i += 7)
            places[i] = places[i / 2];
        const engine::ldtk::Layer layer = layer_of(8, places);
        std::vector<std::uint32_t> want(places.size(), 0);
        for (std::size_t j = 0; j < places.size(); ++j)
            for (std::size_t i = 0; i < j; ++i)
                if (std::abs(places[i].first - places[j].first) < tile_px &&
                    std::abs(places[i].second - places[j].second) < tile_px)
                    want[j] = std::max(want[j], want[i] + 1);
        EXPECT_EQ(duskmere::world::spawning::stack_levels(layer, tile_px, 8), want) << tile_px;
    }
}

// A crafted level may fill every place of a layer cell with a tile: as big as the cell, each tile
// climbs over all the tiles before it, whatever their order.
TEST(SpawnLevel, TilesAtEveryPlaceOfACellAllClimb) {
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            places.push_back({x, y});
    std::shuffle(places.begin(), places.end(), std::mt19937(53));
    EXPECT_EQ(duskmere::world::spawning::stack_levels(layer_of(64, places), 64, 8), counting(4096));
}

// The shipped first level keeps its depths: no two tiles of a layer overlap as drawn, so each sits
// at its own layer's depth, in spawn order under the root.
TEST(SpawnLevel, TheShippedFirstLevelsTilesSitAtTheirLayersDepths) {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    register_game_sprites(app);
    frames(app, 6);
    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    ASSERT_EQ(handles.ldtk.count("duskmere"), 1u);
    const auto* project = app.world().resource<engine::asset::Assets<engine::ldtk::LdtkProject>>().get(
        handles.ldtk.at("duskmere"));
    ASSERT_NE(project, nullptr);
    app.insert_resource(NextLevel{"the_academy_of_tests_entrance"});
    for (int i = 0; i < 3; ++i)
        app.update();
    ASSERT_EQ(state_of(app), GameState::InGame);

    std::vector<float> want;
    for (const auto& layer : project->levels.front().layers)
        if (layer.visible && project->tileset_of(layer))
            want.insert(want.end(), layer.tiles.size(),
                        (layer.has_tag("above") ? 350.0f : 50.0f) + static_cast<float>(layer.order) / 100.0f);
    EXPECT_EQ(want.size(), 4301u);
    EXPECT_EQ(tile_depths(app), want);
}

// A layer's levels share the depths up to the next layer's: exact while there are floats enough,
// the deepest ones on the last float below the next layer past that, never at or above it.
TEST(SpawnLevel, StackDepthsSpreadOverTheBandBelowTheNextLayer) {
    using duskmere::world::spawning::stack_depth;
    const auto floats_between = [](float a, float b) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(b) - std::bit_cast<std::uint32_t>(a)};
    };
    for (auto [z, next] :
         {std::pair{50.0f, 50.01f}, std::pair{350.17f, 350.18f}, std::pair{63.995f, 64.005f}}) {
        const std::uint64_t room = floats_between(z, next);
        for (std::uint64_t count :
             {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{150}, room, room + 50}) {
            float last = 0.0f;
            for (std::uint64_t level = 0; level < count; ++level) {
                const float d = stack_depth(z, next, static_cast<std::uint32_t>(level), count);
                if (level == 0)
                    EXPECT_EQ(d, z);
                else if (level < room)
                    ASSERT_GT(d, last) << z << " " << count << " " << level;
                else
                    ASSERT_EQ(d, std::nextafter(next, 0.0f)) << z << " " << count << " " << level;
                last = d;
            }
            EXPECT_LT(last, next) << z << " " << count;
        }
    }
    // No band to spread over: everything at the layer's own depth.
    EXPECT_EQ(stack_depth(50.0f, 50.0f, 3, 5), 50.0f);
    EXPECT_EQ(stack_depth(50.0f, std::nanf(""), 3, 5), 50.0f);
    EXPECT_EQ(stack_depth(4e7f, 4e7f + 0.01f, 3, 5), 4e7f);
}

// The editor's sample projects put layers on a 16-pixel grid; the game still places their cells 8
// pixels apart, and says so once for each such layer.
TEST(SpawnLevel, ALayerOnAnotherGridThanTheGamesIsPlacedOnTheGamesAndWarnedAboutOnce) {
    std::string text = level("l", 4, 2, "", R"([{"px": [0, 0], "t": 0}, {"px": [16, 16], "t": 1}])");
    // The ground layer is listed last.
    text.replace(text.rfind(R"("__gridSize": 8)"), 15, R"("__gridSize": 16)");
    Spawned s(text);
    std::vector<std::string> warnings;
    for (const auto& r : s.logs.records())
        if (r.level == engine::log::Level::Warn && r.message.find("grid") != std::string::npos)
            warnings.push_back(r.message);
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
    EXPECT_NE(warnings[0].find("Layer 'ground' of level 'l' lies on a 16-pixel grid"), std::string::npos)
        << warnings[0];
    // Cells (0, 0) and (1, 1) of a layer two cells high, 8 pixels apart.
    std::set<std::pair<float, float>> centres;
    for (auto& [e, t] :
         all<engine::ecs::Transform, With<engine::render::Sprite>, With<engine::ecs::ChildOf>>(s.app))
        centres.insert({t.translation.x, t.translation.y});
    EXPECT_EQ(centres, (std::set<std::pair<float, float>>{{4.0f, 12.0f}, {12.0f, 4.0f}}));
}

// The editor hides a layer: its tiles are not drawn, while its entities still come into the level.
TEST(SpawnLevel, AHiddenLayerIsNotDrawnButItsEntitiesCount) {
    std::string text = level("l", 4, 4, entity("spawn_point", "s1", 2, 1), R"([{"px": [0, 0], "t": 0}])");
    for (std::string layer : {"\"__identifier\": \"entities\",", "\"__identifier\": \"ground\","})
        text.replace(text.find(layer), layer.size(), layer + " \"visible\": false,");
    Spawned s(text);
    EXPECT_EQ(count<With<LevelRoot>>(s.app), 1u);
    EXPECT_EQ((count<With<engine::ecs::ChildOf>, With<engine::render::Sprite>>(s.app)), 0u);
    EXPECT_EQ(s.player(), (GridArea{2, 2, 1, 1}));
}

// Two tilesets cutting one picture by different grids: each layer's tiles take their frames from
// their own tileset.
TEST(SpawnLevel, EachLayerDrawsWithItsOwnTilesetsGrid) {
    std::string text = project_with(level("l", 2, 1, "", R"([{"px": [0, 0], "t": 1}])"));
    const std::string lands = R"("tilesets": [{"uid": 10,)";
    text.replace(text.find(lands), lands.size(),
                 R"("tilesets": [{"uid": 11, "identifier": "fine", "relPath": "../spritesheets/lands.png", "pxWid": 32,
                    "pxHei": 8, "tileGridSize": 4, "customData": []}, {"uid": 10,)");
    // The entity layer becomes a tile layer of the finer tileset.
    const std::string entities = R"("__tilesetRelPath": null, "layerDefUid": 1, "intGridCsv": [], "gridTiles": [])";
    text.replace(text.find(entities), entities.size(),
                 R"("__tilesetRelPath": "../spritesheets/lands.png", "__tilesetDefUid": 11, "layerDefUid": 1,
                    "intGridCsv": [], "gridTiles": [{"px": [8, 0], "t": 1}])");
    const std::string ground = R"("__tilesetRelPath": "../spritesheets/lands.png", "layerDefUid": 1,)";
    text.replace(text.find(ground), ground.size(),
                 R"("__tilesetRelPath": "../spritesheets/lands.png", "__tilesetDefUid": 10, "layerDefUid": 1,)");

    assets_test::TempDir dir;
    App app = make_world_app(dir);
    register_sprite_set(app, "human");
    register_sprite_set(app, "lands");
    add_project(app, text);
    app.update();
    app.insert_resource(NextLevel{"l"});
    for (int i = 0; i < 3; ++i)
        app.update();
    const auto& layouts = app.world().resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();
    std::map<float, engine::math::URect> frames; // by x
    for (auto& [e, sprite] : all<engine::render::Sprite, With<engine::ecs::ChildOf>>(app)) {
        const auto* layout = layouts.get(sprite.texture_atlas->layout);
        ASSERT_NE(layout, nullptr);
        frames[app.world().get<engine::ecs::Transform>(e)->translation.x] = *layout->texture(sprite.texture_atlas->index);
    }
    using engine::math::URect;
    EXPECT_EQ(frames, (std::map<float, URect>{{4.0f, URect{{8, 0}, {16, 8}}}, {12.0f, URect{{4, 0}, {8, 4}}}}));
}

TEST(SpawnLevel, TransitionAreasFollowThePixelRectangleFlippedUpright) {
    const std::string fields = "[" + field("map_name", "\"other\"") + "," + field("location", "\"door\"") + "]";
    // A 16 x 8 transition at px (16, 24) of a level 64 pixels high: cells x 2..4, y 4..5.
    Spawned s(level("l", 8, 8,
                    entity("transition", "t1", 2, 3, fields, 16, 8) + "," +
                        entity("transition", "t2", 0, 0, "[" + field("map_name", "\"other\"") + "]") + "," +
                        entity("transition", "t3", 0, 0, "[" + field("map_name", "null") + "," +
                                                              field("location", "\"door\"") + "]") +
                        "," +
                        R"({"__identifier": "transition", "iid": "short", "__grid": [0, 0], "px": [5], "width": 8,
                            "height": 8, "fieldInstances": )" +
                        fields + "}"));
    auto found = all<GridArea, With<areas::AreaEffect>, With<LevelLinked>>(s.app);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second, (GridArea{2, 4, 2, 1}));
    const auto* effect = s.app.world().get<areas::AreaEffect>(found[0].first);
    EXPECT_EQ(std::get<areas::MapTransition>(effect->value), (areas::MapTransition{"other", "door"}));
    EXPECT_EQ(*s.app.world().get<areas::AreaTriggerEdge>(found[0].first), areas::AreaTriggerEdge::Enter);
    EXPECT_TRUE(s.logs.contains(engine::log::Level::Warn, "short"));
}

TEST(SpawnLevel, TransitionRectArithmeticSaturates) {
    norrick_gridcore::TILE_SIZE = 8;
    engine::ldtk::EntityInstance e;
    e.px = {std::numeric_limits<std::int64_t>::max(), -5};
    e.width = std::numeric_limits<std::int32_t>::max();
    e.height = 8;
    auto rect = duskmere::world::spawning::transition_rect(e, std::numeric_limits<std::int32_t>::min());
    ASSERT_TRUE(rect);
    // Saturated rather than wrapped: the area stays to the right of the origin and below it.
    EXPECT_EQ(rect->x, 268435456);
    EXPECT_EQ(rect->width, 268435456);
    EXPECT_EQ(rect->y, std::numeric_limits<std::int32_t>::min() / 8);
    e.px = {1};
    EXPECT_FALSE(duskmere::world::spawning::transition_rect(e, 64));
    e.grid = {std::numeric_limits<std::int64_t>::min(), 3};
    EXPECT_EQ(duskmere::world::spawning::entity_cell(e).x, std::numeric_limits<std::int32_t>::min());
    e.grid = {1, 2, 3};
    EXPECT_EQ(duskmere::world::spawning::entity_cell(e).y, 0);
}

TEST(SpawnLevel, ThePlayerStartsAtTheTargetLocationElseTheSpawnPointElseTheCorner) {
    const std::string locations = entity("location", "l1", 1, 1, "[" + field("name", "\"door\"") + "]") + "," +
                                  entity("location", "l2", 3, 2, "[" + field("name", "\"door\"") + "]") + "," +
                                  entity("location", "l3", 2, 0, "[" + field("name", "7") + "]") + "," +
                                  entity("spawn_point", "s1", 0, 3) + "," + entity("spawn_point", "s2", 1, 3);
    // 4 x 4 cells: level row y is grid row 3 - y. The later of two equal names wins.
    EXPECT_EQ(Spawned(level("l", 4, 4, locations), "door").player(), (GridArea{3, 1, 1, 1}));
    EXPECT_EQ(Spawned(level("l", 4, 4, locations), "attic").player(), (GridArea{0, 0, 1, 1}));
    EXPECT_EQ(Spawned(level("l", 4, 4, locations)).player(), (GridArea{0, 0, 1, 1}));
    EXPECT_EQ(Spawned(level("l", 4, 4, entity("location", "l1", 1, 1, "[" + field("name", "\"door\"") + "]")), "x")
                  .player(),
              (GridArea{0, 3, 1, 1}));
}

TEST(SpawnLevel, EntityGroupsLinkTheirMembersBothWays) {
    auto group = [](const std::string& iid, const std::string& refs) {
        return entity("entity_group", iid, 0, 0, "[" + field("entities", refs) + "]");
    };
    Spawned s(level("l", 4, 4,
                    group("g1", R"([{"entityIid": "a", "layerIid": "x"}, {"entityIid": "b"}])") + "," +
                        group("g2", R"([{"entityIid": "a"}])") + "," + group("g3", R"([])") + "," +
                        group("g4", R"([{"entityIid": "c"}, null])") + "," + group("g5", R"("a")")));
    const auto& g = s.groups();
    EXPECT_EQ(g.members_by_group.at("g1"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(g.groups_by_member.at("a"), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(g.members_by_group.count("g3"), 0u);
    EXPECT_EQ(g.members_by_group.count("g4"), 0u);
    EXPECT_EQ(g.groups_by_member.count("c"), 0u);
    EXPECT_EQ(g.members_by_group.count("g5"), 0u);
}

TEST(SpawnLevel, ATilesetWithoutItsImageSkipsItsLayerWithAnError) {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    engine::log::CaptureSink logs;
    register_sprite_set(app, "human");
    add_project(app, project_with(level("l", 2, 2, "", R"([{"px": [0, 0], "t": 0}])")));
    app.update();
    app.insert_resource(NextLevel{"l"});
    for (int i = 0; i < 3; ++i) app.update();
    EXPECT_EQ(count<With<LevelRoot>>(app), 1u);
    EXPECT_EQ((count<With<engine::ecs::ChildOf>, With<engine::render::Sprite>>(app)), 0u);
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "lands"));
    EXPECT_EQ(count<With<tags::Player>>(app), 1u);
}

// The editor's mirroring, opacity and pixel placement reach the tile sprites, and each layer takes
// its custom data from its own tileset although two tilesets share the picture.
TEST(SpawnLevel, TilesAreDrawnMirroredTranslucentAndPlacedAsInTheEditor) {
    assets_test::TempDir dir;
    App app = make_world_app(dir);
    register_sprite_set(app, "human");
    register_sprite_set(app, "tile_detail");
    std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/tests/ldtk/tile_detail/tile_detail.ldtk",
                       std::ios::binary);
    ASSERT_TRUE(file);
    add_project(app, std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    app.update();
    app.insert_resource(NextLevel{"tile_detail"});
    for (int i = 0; i < 3; ++i)
        app.update();
    ASSERT_EQ(state_of(app), GameState::InGame);

    struct Want {
        float x, y, z;
        bool flip_x, flip_y;
        float alpha;
        bool animated;
    };
    // 6 x 4 cells of 8 pixels; the centre of cell (x, y) is (8x + 4, 8(3 - y) + 4). Stacked tiles
    // are left to the test of stacks.
    const Want want[] = {
        {4, 28, 50.0f, false, false, 1.0f, false},
        {20, 28, 50.0f, true, false, 1.0f, false},
        {36, 28, 50.0f, false, true, 1.0f, false},
        {44, 28, 50.0f, true, true, 1.0f, false},
        {4, 12, 50.0f, false, false, 0.5f, false},
        {24, 10, 50.0f, false, false, 1.0f, false}, // at px (20, 18): 4 right of and 2 below cell (2, 2)
        {39, 9, 50.01f, false, false, 1.0f, false}, // cell (4, 2) of a layer drawn 3 right and 3 down
        {12, 4, 50.02f, false, false, 1.0f, true},  // the animated tileset's tile 1
        {44, 20, 50.03f, false, false, 0.5f, false}, // an opaque tile of a half-transparent layer
    };
    auto tiles = all<engine::render::Sprite, With<engine::ecs::ChildOf>>(app);
    ASSERT_EQ(tiles.size(), std::size(want) + 4);
    std::map<std::pair<float, float>, engine::ecs::Entity> by_pos;
    for (auto& [e, sprite] : tiles) {
        const auto* t = app.world().get<engine::ecs::Transform>(e);
        by_pos[{t->translation.x, t->translation.y}] = e;
    }
    for (const auto& w : want) {
        auto it = by_pos.find({w.x, w.y});
        ASSERT_NE(it, by_pos.end()) << w.x << ", " << w.y;
        const auto* sprite = app.world().get<engine::render::Sprite>(it->second);
        EXPECT_FLOAT_EQ(app.world().get<engine::ecs::Transform>(it->second)->translation.z, w.z)
            << w.x << ", " << w.y;
        EXPECT_EQ(sprite->flip_x, w.flip_x) << w.x << ", " << w.y;
        EXPECT_EQ(sprite->flip_y, w.flip_y) << w.x << ", " << w.y;
        EXPECT_EQ(sprite->color, engine::render::Color::WHITE.with_alpha(w.alpha)) << w.x << ", " << w.y;
        EXPECT_EQ(app.world().get<engine::anim::FrameList>(it->second) != nullptr, w.animated)
            << w.x << ", " << w.y;
    }
}
