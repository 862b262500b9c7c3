// Reading level projects: layer numbering, tiles, entities, tilesets and the refusals.
#include "engine/ldtk/project.hpp"
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace engine::ldtk;
using engine::asset::AssetPath;

namespace {

// Tileset paths are resolved against the project's own folder, so the maps/ part decides where
// "../sheets/lands.png" leads.
AssetPath project_path() { return *AssetPath::parse("maps/world.ldtk"); }

// ASSERT cannot be used in a function that returns a value, so a failure is recorded here and an
// empty project returned; callers then stop at their own null checks. The error is streamed when
// the check fails and not otherwise, so error() is not called on a good result.
LdtkProject parse_ok(const std::string& text) {
    auto project = parse_project(text, project_path());
    EXPECT_TRUE(project.has_value()) << project.error();
    return project ? std::move(*project) : LdtkProject{};
}

} // namespace

TEST(LdtkProject, LayersAreNumberedFromTheBottomWithTheirDefinitionsTagsAndTilesetStems) {
    auto project = parse_ok(ldtk_test::project_text());
    const Level* level = project.level("second");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->px_wid, 24);
    EXPECT_EQ(level->px_hei, 16);
    ASSERT_EQ(level->layers.size(), 4u);
    // The file lists the top layer ("entities") first.
    const char* names[] = {"navigation", "ground", "decor", "entities"};
    // Same order as the names: index 0 is the bottom layer, which the file lists last.
    const LayerType types[] = {LayerType::IntGrid, LayerType::AutoLayer, LayerType::Tiles, LayerType::Entities};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(level->layers[i].identifier, names[i]);
        // The stored number equals the index, so the vector is already sorted from bottom to top.
        EXPECT_EQ(level->layers[i].order, i);
        EXPECT_EQ(level->layers[i].type, types[i]);
        EXPECT_EQ(level->layers[i].c_wid, 3);
        EXPECT_EQ(level->layers[i].c_hei, 2);
        EXPECT_EQ(level->layers[i].grid_size, 8);
    }
    // The layer itself has no tags in the file; they come from the definition its layerDefUid
    // names, here uid 4.
    EXPECT_EQ(level->layers[0].tags, (std::vector<std::string>{"utility", "navigation"}));
    EXPECT_TRUE(level->layers[2].has_tag("above"));
    EXPECT_FALSE(level->layers[1].has_tag("above"));
    // The name is the picture's file name without folder and extension, which is why it is "lands"
    // although the tileset is called "Lands".
    EXPECT_EQ(level->layers[1].tileset_name, "lands");
    EXPECT_EQ(level->layers[0].tileset_name, std::nullopt);
    EXPECT_EQ(level->layers[0].int_grid, (std::vector<std::int32_t>{1, 1, 10, 0, 2, 1}));

    // Auto-layer tiles count as tiles; cells are pixels over the grid size.
    const auto& ground = level->layers[1].tiles;
    ASSERT_EQ(ground.size(), 2u);
    // Pixel (8, 8) over a grid size of 8 is cell (1, 1).
    EXPECT_EQ(ground[1].cell.x, 1);
    EXPECT_EQ(ground[1].cell.y, 1);
    EXPECT_EQ(ground[1].id, 1);
    ASSERT_EQ(level->layers[2].tiles.size(), 1u);
    EXPECT_EQ(level->layers[2].tiles[0].cell.x, 2);

    EXPECT_NE(project.level("first"), nullptr);
    EXPECT_EQ(project.level("third"), nullptr);
}

TEST(LdtkProject, EntitiesKeepFileOrderRawPositionsAndFieldValues) {
    auto project = parse_ok(ldtk_test::project_text());
    const auto& entities = project.level("second")->entities;
    // Two come from the "entities" layer and one from "navigation", so entities are gathered from
    // IntGrid layers too. They follow the file, top layer first, while the layers are numbered the
    // other way round.
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].identifier, "spawn_point");
    EXPECT_EQ(entities[1].iid, "e2");
    EXPECT_EQ(entities[2].identifier, "collider");
    // The cell, like the pixel position below, is kept as the file writes it, with no flipping of
    // the y axis.
    EXPECT_EQ(entities[1].grid, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(entities[1].px, (std::vector<std::int64_t>{16, 8}));
    EXPECT_EQ(entities[2].width, 16);
    EXPECT_EQ(entities[2].height, 8);
    EXPECT_EQ(entities[1].field("name").as_string(), "door");
    // A field the entity lacks reads as null, so callers need no separate check that it exists,
    // here or on an entity with no fields at all.
    EXPECT_TRUE(entities[1].field("map_name").is_null());
    EXPECT_TRUE(entities[0].field("name").is_null());
}

TEST(LdtkProject, TilesetsAreIndexedByStemWithCustomDataParsed) {
    auto project = parse_ok(ldtk_test::project_text());
    const Tileset* lands = project.tileset("lands");
    ASSERT_NE(lands, nullptr);
    EXPECT_EQ(lands->identifier, "Lands");
    ASSERT_TRUE(lands->image_path);
    // The folder of the project and the ".." have been worked out, leaving a path from the asset
    // root.
    EXPECT_EQ(lands->image_path->path(), "sheets/lands.png");
    // Custom data is a string holding JSON of its own, so it goes through the parser a second
    // time.
    const auto& data = lands->custom(1);
    ASSERT_TRUE(data.is_object());
    const auto* animation = data.find("animation");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->find("frames")->size(), 2u);
    // Free text that is not JSON reads as no data.
    EXPECT_TRUE(lands->custom(0).is_null());
    // A tile with no entry answers like one with unreadable text.
    EXPECT_TRUE(lands->custom(7).is_null());
    // A tileset without an image is known by its identifier.
    const Tileset* icons = project.tileset("Icons");
    ASSERT_NE(icons, nullptr);
    EXPECT_FALSE(icons->image_path);
}

TEST(LdtkProject, CopiesShareTheJsonTheyPointInto) {
    LdtkProject copy;
    {
        auto project = parse_ok(ldtk_test::project_text());
        // The original is destroyed at the end of this block. Field values and custom data refer
        // to parsed documents, so a copy has to share ownership of those, or the reads below would
        // touch freed memory.
        copy = project;
    }
    EXPECT_EQ(copy.level("second")->entities[1].field("name").as_string(), "door");
    // Custom data sits in a document apart from the project's own, so it needs its own check.
    EXPECT_TRUE(copy.tileset("lands")->custom(1).is_object());
}

TEST(LdtkProject, RefusesWhatTheGameCannotRead) {
    std::string base = ldtk_test::project_text();
    // Edits a fresh copy of the fixture at the first match. If the piece is not found, the check
    // names it and replace then throws, so a case cannot quietly run on unchanged text.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = base;
        auto pos = s.find(from);
        EXPECT_NE(pos, std::string::npos) << from;
        return s.replace(pos, from.size(), to);
    };
    // The first `from` after `anchor`.
    auto replaced_in = [&](std::string_view anchor, std::string_view from, std::string_view to) {
        std::string s = base;
        // If the anchor is missing, the inner search gives npos and the outer one then finds
        // nothing either, so the single check below covers both.
        auto pos = s.find(from, s.find(anchor));
        EXPECT_NE(pos, std::string::npos) << anchor << " " << from;
        return s.replace(pos, from.size(), to);
    };
    // error_part is any stretch of the message, so a row can pin the whole wording or just the
    // telling words.
    struct Case {
        const char* name;
        std::string text;
        const char* error_part;
    };
    // The first match decides what is hit: "__cWid" and "__gridSize" land in the layer "entities",
    // "tileGridSize" in "Lands", while "pxHei": 16 occurs in "second" alone. The anchors end in
    // "__type" because "navigation" and "decor" also appear among the definitions. In the row of
    // billions, 2000000000 / 8 gives the 250000000 columns of the message, a count to refuse
    // before a rectangle is made for each.
    const Case cases[] = {
        {"syntax error", replaced("\"levels\": [", "\"levels\": [,"), "at line"},
        {"trailing text", base + " x", "line"},
        {"external levels", replaced("\"externalLevels\": false", "\"externalLevels\": true"),
         "external files"},
        {"level kept outside", replaced("\"layerInstances\": []", "\"layerInstances\": null"),
         "external file"},
        {"two worlds", replaced("\"worlds\": []", "\"worlds\": [{\"levels\": []}, {\"levels\": []}]"),
         "2 worlds"},
        {"other version", replaced("\"1.5.3\"", "\"1.4.3\""), "unsupported LDtk version"},
        {"escaping tileset", ldtk_test::project_text("../../outside.png"), "Lands"},
        {"drive-letter tileset", ldtk_test::project_text("C:/sheets/x.png"), "Lands"},
        {"unknown layer definition", replaced("\"layerDefUid\": 4", "\"layerDefUid\": 99"),
         "unknown layer definition"},
        {"short IntGrid", replaced("[1, 1, 10, 0, 2, 1]", "[1, 1]"), "2 IntGrid values"},
        {"missing pixel height", replaced("\"pxHei\": 16,", ""), "missing field `pxHei`"},
        {"string where a number goes", replaced("\"__cWid\": 3", "\"__cWid\": \"3\""),
         "`__cWid` must be an integer"},
        {"zero grid", replaced("\"__gridSize\": 8", "\"__gridSize\": 0"),
         "level \"second\": layer \"entities\": `__gridSize` must be positive"},
        // -3 x -2 matches the six IntGrid values of "navigation" as unsigned sizes do.
        {"negative IntGrid cells",
         replaced_in("navigation\", \"__type", "\"__cWid\": 3, \"__cHei\": 2",
                     "\"__cWid\": -3, \"__cHei\": -2"),
         "level \"second\": layer \"navigation\" has a negative cell count -3 x -2"},
        {"negative tile layer cells", replaced_in("decor\", \"__type", "\"__cHei\": 2", "\"__cHei\": -1"),
         "level \"second\": layer \"decor\" has a negative cell count"},
        {"a level twice", replaced("\"identifier\": \"second\"", "\"identifier\": \"first\""),
         "level \"first\" appears twice"},
        {"flip bits beyond two",
         replaced("\"t\": 1}], \"autoLayerTiles\": []", "\"t\": 1, \"f\": 4}], \"autoLayerTiles\": []"),
         "`f` must be 0, 1, 2 or 3"},
        {"opacity above one",
         replaced("\"t\": 1}], \"autoLayerTiles\": []", "\"t\": 1, \"a\": 1.5}], \"autoLayerTiles\": []"),
         "`a` must lie between 0 and 1"},
        {"opacity as text",
         replaced("\"t\": 1}], \"autoLayerTiles\": []", "\"t\": 1, \"a\": \"1\"}], \"autoLayerTiles\": []"),
         "`a` must be a number"},
        {"a tileset uid twice", replaced("\"uid\": 11,", "\"uid\": 10,"),
         "tileset uid 10 is defined twice (\"Lands\" and \"Icons\")"},
        {"layer opacity above one", replaced("\"layerDefUid\": 2,", "\"layerDefUid\": 2, \"__opacity\": 1.01,"),
         "level \"second\": layer \"decor\": `__opacity` must lie between 0 and 1"},
        {"visibility as a number", replaced("\"layerDefUid\": 2,", "\"layerDefUid\": 2, \"visible\": 0,"),
         "level \"second\": layer \"decor\": `visible` must be true or false"},
        {"no tile size", replaced("\"tileGridSize\": 8,", "\"tileGridSize\": 0,"),
         "tileset \"Lands\" needs a positive `tileGridSize`"},
        {"negative spacing", replaced("\"tileGridSize\": 8,", "\"tileGridSize\": 8, \"spacing\": -1,"),
         "tileset \"Lands\" has a negative `spacing`"},
        {"a grid of billions of tiles", replaced("\"pxWid\": 16, \"pxHei\": 8,", "\"pxWid\": 2000000000, \"pxHei\": 8,"),
         "tileset \"Lands\" has 250000000 x 1 tiles"},
        {"unknown tileset uid",
         replaced("\"layerDefUid\": 2,", "\"layerDefUid\": 2, \"__tilesetDefUid\": 99,"),
         "level \"second\": layer \"decor\" names the unknown tileset 99"},
        {"level fields not a list", replaced("\"pxHei\": 16,", "\"pxHei\": 16, \"fieldInstances\": {},"),
         "`fieldInstances` must be an array"},
    };
    for (const auto& c : cases) {
        auto project = parse_project(c.text, project_path());
        // Stops at the first text that is accepted, since error() may not be called on a project
        // that was read.
        ASSERT_FALSE(project.has_value()) << c.name;
        EXPECT_NE(project.error().find(c.error_part), std::string::npos) << c.name << ": " << project.error();
    }
}

// The editor hides a layer without changing what it holds: its tiles, IntGrid values and entities
// are read all the same.
TEST(LdtkProject, AHiddenLayerKeepsWhatItHolds) {
    std::string text = ldtk_test::project_text();
    // The flag goes in right after the definition number, which each layer instance has exactly
    // once; 2 is "decor" and 4 "navigation".
    for (const char* def : {"\"layerDefUid\": 2,", "\"layerDefUid\": 4,"})
        text.replace(text.find(def), std::string(def).size(), std::string(def) + " \"visible\": false,");
    const std::string ground = "\"layerDefUid\": 3,";
    // "ground" says true outright and "entities" says nothing, so the written and the assumed
    // value are both checked.
    text.replace(text.find(ground), ground.size(), ground + " \"visible\": true,");
    auto project = parse_ok(text);
    const Level* level = project.level("second");
    ASSERT_NE(level, nullptr);
    const Layer* decor = level->layer("decor");
    const Layer* navigation = level->layer("navigation");
    ASSERT_NE(decor, nullptr);
    ASSERT_NE(navigation, nullptr);
    EXPECT_FALSE(decor->visible);
    EXPECT_EQ(decor->tiles.size(), 1u);
    EXPECT_FALSE(navigation->visible);
    EXPECT_EQ(navigation->int_grid, (std::vector<std::int32_t>{1, 1, 10, 0, 2, 1}));
    EXPECT_TRUE(level->layer("ground")->visible);
    EXPECT_TRUE(level->layer("entities")->visible); // no flag: shown
    ASSERT_EQ(level->entities.size(), 3u);
    // The collider belongs to the hidden "navigation" layer, so dropping hidden layers would lose
    // it.
    EXPECT_EQ(level->entities[2].identifier, "collider");
}

// A tile left of or above the origin lies in the cell before it, as the editor places it.
TEST(LdtkProject, TileCellsRoundDown) {
    std::string text = ldtk_test::project_text();
    // The single tile of "decor" is swapped for five, at and around the places where rounding
    // matters.
    const std::string from = R"("gridTiles": [{"px": [16, 8], "t": 1}])";
    text.replace(text.find(from), from.size(),
                 R"("gridTiles": [{"px": [5, -4], "t": 1}, {"px": [-8, -9], "t": 1}, {"px": [-1, 0], "t": 1},
                                  {"px": [15, 16], "t": 1}, {"px": [-2147483648, 2147483647], "t": 1}])");
    auto project = parse_ok(text);
    const Layer* decor = project.level("second")->layer("decor");
    ASSERT_NE(decor, nullptr);
    // Integer division in C++ rounds toward zero and would put -4 / 8 in cell 0; rounding down
    // gives -1. -8 falls exactly on an edge and stays -1, while -9 is already -2. The last tile
    // uses the limits of a 32-bit int, where shifting the pixel before dividing would overflow.
    const engine::math::IVec2 want[] = {{0, -1}, {-1, -2}, {-1, 0}, {1, 2}, {-268435456, 268435455}};
    ASSERT_EQ(decor->tiles.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(decor->tiles[i].cell.x, want[i].x) << i;
        EXPECT_EQ(decor->tiles[i].cell.y, want[i].y) << i;
    }
}

// Tile ids count along each tileset's own grid, so two tilesets cutting one picture differently
// keep apart; hand-written tilesets without counts take them from the picture's size.
TEST(LdtkProject, EachTilesetCutsItsPictureByItsOwnGrid) {
    std::string text = ldtk_test::project_text();
    // This piece belongs to "Icons", which is made to cut the same picture as "Lands" with smaller
    // tiles.
    const std::string icons = R"("relPath": null, "pxWid": 8, "pxHei": 8, "tileGridSize": 8,)";
    text.replace(text.find(icons), icons.size(),
                 R"("relPath": "../sheets/lands.png", "pxWid": 16, "pxHei": 8, "tileGridSize": 3, "spacing": 1,
                    "padding": 1, "__cWid": 3, "__cHei": 1,)");
    auto project = parse_ok(text);
    const Tileset* lands = project.tileset_by_uid(10);
    const Tileset* fine = project.tileset_by_uid(11);
    ASSERT_NE(lands, nullptr);
    ASSERT_NE(fine, nullptr);
    // Both are named after the picture, so the uid is what tells them apart.
    EXPECT_EQ(lands->name, fine->name);
    using engine::math::URect;
    const auto coarse_layout = lands->atlas_layout();
    // "Lands" gives no counts: 16 / 8 by 8 / 8 makes two tiles in one row.
    EXPECT_EQ(coarse_layout.textures, (std::vector<URect>{{{0, 0}, {8, 8}}, {{8, 0}, {16, 8}}}));
    const auto fine_layout = fine->atlas_layout();
    // A tile starts at padding + index * (size + spacing): 1, 1 + 4 = 5 and 1 + 8 = 9, each 3
    // pixels wide. Tile 1 is thus a different rectangle here than in "Lands".
    EXPECT_EQ(fine_layout.textures, (std::vector<URect>{{{1, 1}, {4, 4}}, {{5, 1}, {8, 4}}, {{9, 1}, {12, 4}}}));
    // The layout's size is that of the picture and not of the area the tiles cover, which ends at
    // 12.
    EXPECT_EQ(fine_layout.size, (engine::math::UVec2{16, 8}));
}

TEST(LdtkProject, ErrorsNameTheirPositionInTheFile) {
    std::string text = ldtk_test::project_text();
    // 11 is the length of the text searched for. The result is still valid JSON, so the refusal
    // comes from reading the field and must take its position from the parsed value.
    text.replace(text.find("\"__cHei\": 2"), 11, "\"__cHei\": -2.5");
    auto project = parse_project(text, project_path());
    ASSERT_FALSE(project);
    EXPECT_NE(project.error().find(" at line "), std::string::npos) << project.error();
}

TEST(LdtkProject, ASingleWorldListsItsLevelsInside) {
    std::string text = ldtk_test::project_text();
    // With one world its levels are the ones read; those still standing in the root, such as
    // "second", are ignored.
    text.replace(text.find("\"worlds\": []"), 12,
                 R"("worlds": [{"levels": [{"identifier": "inside", "iid": "w", "pxWid": 8, "pxHei": 8, "layerInstances": []}]}])");
    auto project = parse_ok(text);
    EXPECT_NE(project.level("inside"), nullptr);
    EXPECT_EQ(project.level("second"), nullptr);
}

TEST(LdtkProject, TheShippedProjectReads) {
    // Opened as binary, so the parser sees the bytes as they are on disk, with line ends
    // untouched.
    std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/maps/duskmere.ldtk", std::ios::binary);
    ASSERT_TRUE(file);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto project = parse_project(text, *AssetPath::parse("maps/duskmere.ldtk"));
    ASSERT_TRUE(project) << project.error();
    ASSERT_FALSE(project->levels.empty());
    EXPECT_EQ(project->levels.front().identifier, "the_academy_of_tests_entrance");
    for (const char* sheet : {"structures_interior", "structures_exterior", "duskmere_lands"}) {
        const Tileset* t = project->tileset(sheet);
        ASSERT_NE(t, nullptr) << sheet;
        EXPECT_EQ(t->image_path->path(), std::string("spritesheets/") + sheet + ".png");
    }
    const Level& first = project->levels.front();
    const Layer* nav = first.layer("navigation");
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->has_tag("navigation"));
    // One value for each cell: code that indexes the grid by row and column relies on it.
    EXPECT_EQ(nav->int_grid.size(), static_cast<std::size_t>(nav->c_wid * nav->c_hei));
    EXPECT_TRUE(first.layer("above")->has_tag("above"));
}

namespace {

// A file that cannot be opened is reported with its path and gives an empty text, which the parser
// then refuses, so the caller fails as well.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string tile_detail_text() {
    return read_file(std::string(DUSKMERE_SOURCE_DIR) + "/tests/ldtk/tile_detail/tile_detail.ldtk");
}

} // namespace

// A project saved by the editor with mirrored, half-transparent, off-grid and offset tiles, two
// tilesets cutting up one picture, and level fields.
TEST(LdtkProject, TilesKeepTheirMirroringOpacityAndPixelPlacement) {
    auto project = parse_ok(tile_detail_text());
    const Level* level = project.level("tile_detail");
    ASSERT_NE(level, nullptr);
    const Layer* ground = level->layer("ground");
    ASSERT_NE(ground, nullptr);
    // Pixel position and cell are listed separately because one does not give the other for a tile
    // placed off the grid.
    struct Want {
        int px_x, px_y, cell_x, cell_y, id;
        bool flip_x, flip_y;
        float alpha;
    };
    // The grid is 8 pixels. The tile at (20, 18) belongs to cell (2, 2) but keeps its own pixels
    // instead of snapping to (16, 16). Two cells hold a stack of two tiles, once with id 1 first
    // and once with id 0, so sorting by id or keeping one tile per cell would show.
    const Want want[] = {
        {0, 0, 0, 0, 0, false, false, 1.0f},  {16, 0, 2, 0, 0, true, false, 1.0f},
        {32, 0, 4, 0, 0, false, true, 1.0f},  {40, 0, 5, 0, 0, true, true, 1.0f},
        {0, 16, 0, 2, 1, false, false, 0.5f}, {20, 18, 2, 2, 1, false, false, 1.0f}, // off the grid
        {8, 8, 1, 1, 1, false, false, 1.0f},  {8, 8, 1, 1, 0, false, false, 1.0f},   // stacked, in file order
        {24, 8, 3, 1, 0, false, false, 1.0f}, {24, 8, 3, 1, 1, false, false, 1.0f},
    };
    // Has to stop here on a mismatch, as the loop indexes both lists by the same count.
    ASSERT_EQ(ground->tiles.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const Tile& t = ground->tiles[i];
        const Want& w = want[i];
        EXPECT_EQ(t.px.x, w.px_x) << i;
        EXPECT_EQ(t.px.y, w.px_y) << i;
        EXPECT_EQ(t.cell.x, w.cell_x) << i;
        EXPECT_EQ(t.cell.y, w.cell_y) << i;
        EXPECT_EQ(t.id, w.id) << i;
        EXPECT_EQ(t.flip_x, w.flip_x) << i;
        EXPECT_EQ(t.flip_y, w.flip_y) << i;
        // 0.5 and 1 are exact in binary, so plain equality holds.
        EXPECT_EQ(t.alpha, w.alpha) << i;
    }
    EXPECT_EQ(ground->px_offset.x, 0);
    EXPECT_EQ(ground->opacity, 1.0f);
    ASSERT_NE(level->layer("faded"), nullptr);
    // A layer's opacity is kept apart from the opacity of its tiles and is not multiplied into
    // them here.
    EXPECT_EQ(level->layer("faded")->opacity, 0.5f);
    // Total offset: the definition's 2 plus the instance's 1 across, the instance's 3 down.
    const Layer* shifted = level->layer("shifted");
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(shifted->px_offset.x, 3);
    EXPECT_EQ(shifted->px_offset.y, 3);

    // Level fields are looked up by name as entity fields are, and keep their JSON kind: text as a
    // string, 3 as an unsigned integer.
    EXPECT_EQ(level->field("music").as_string(), "calm");
    EXPECT_EQ(level->field("danger").as_uint(), 3u);
    EXPECT_TRUE(level->field("weather").is_null());
}

TEST(LdtkProject, LayersFindTheirTilesetByUidWhereTilesetsShareAPicture) {
    auto project = parse_ok(tile_detail_text());
    const Level* level = project.level("tile_detail");
    ASSERT_NE(level, nullptr);
    // Looked up through the layer and not by picture name, which would give the same tileset for
    // both layers.
    const Tileset* ground = project.tileset_of(*level->layer("ground"));
    const Tileset* detail = project.tileset_of(*level->layer("detail"));
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(ground->identifier, "tiles");
    EXPECT_EQ(detail->identifier, "tiles_animated");
    // Both are known by the picture's name, which finds the first.
    EXPECT_EQ(detail->name, "tile_detail");
    // The name finds the first tileset of that picture, so for "detail" it would be the wrong one.
    EXPECT_EQ(project.tileset("tile_detail"), ground);
    EXPECT_EQ(project.tileset_by_uid(2), detail);
    // Tile 1 has data in one tileset and none in the other, so custom data is not shared along
    // with the picture.
    EXPECT_TRUE(ground->custom(1).is_null());
    EXPECT_TRUE(detail->custom(1).is_object());
}

TEST(LdtkProject, HandWrittenLayersWithoutTotalsAddTheirOffsetsAndFindTilesetsByName) {
    std::string text = ldtk_test::project_text();
    // The numbers 31 and 17 are the lengths of the texts searched for. This edit changes the
    // layer's definition, the next one the layer in the level.
    text.replace(text.find("\"uid\": 2, \"identifier\": \"decor\""), 31,
                 "\"uid\": 2, \"identifier\": \"decor\", \"pxOffsetX\": -4, \"pxOffsetY\": 2");
    text.replace(text.find("\"layerDefUid\": 2,"), 17,
                 "\"layerDefUid\": 2, \"pxOffsetX\": 1, \"pxOffsetY\": 5,");
    auto project = parse_ok(text);
    const Layer* decor = project.level("second")->layer("decor");
    ASSERT_NE(decor, nullptr);
    // The file gives no total, so the two are added on each axis: -4 + 1 = -3 and 2 + 5 = 7.
    EXPECT_EQ(decor->px_offset.x, -3);
    EXPECT_EQ(decor->px_offset.y, 7);
    ASSERT_NE(project.tileset_of(*decor), nullptr);
    // The fixture's layers give no tileset uid, so the match is made by the name taken from the
    // picture's path.
    EXPECT_EQ(project.tileset_of(*decor)->identifier, "Lands");
    // A layer without a tileset gives null, so callers have to check before using the result.
    EXPECT_EQ(project.tileset_of(*project.level("second")->layer("navigation")), nullptr);
    // Tiles without flip bits or opacity are drawn plainly.
    EXPECT_FALSE(decor->tiles[0].flip_x);
    EXPECT_EQ(decor->tiles[0].alpha, 1.0f);
}

TEST(LdtkProject, CustomDataEntriesShareOneDocument) {
    std::string text = ldtk_test::project_text();
    const std::string from = R"({"tileId": 0, "data": "not json"})";
    // Between the good entries stands one that breaks off inside a list, so its remains would show
    // in those after it. The escapes are undone twice: the file's \\n becomes \n in the data
    // string, and a real newline once that string is parsed.
    text.replace(text.find(from), from.size(),
                 R"({"tileId": 0, "data": "not json"}, {"tileId": 2, "data": "[1, {\"a\": \"x\\ny\"}]"},
                    {"tileId": 3, "data": "[1,"}, {"tileId": 4, "data": "null"}, {"tileId": 5, "data": " 7 "})");
    auto project = parse_ok(text);
    const Tileset* lands = project.tileset("lands");
    ASSERT_NE(lands, nullptr);
    // One document for the project and one for the tileset's custom data, whatever the count.
    EXPECT_EQ(project.documents.size(), 2u);
    EXPECT_TRUE(lands->custom(0).is_null());
    EXPECT_EQ(lands->custom(2).items()[1].find("a")->as_string(), "x\ny");
    EXPECT_TRUE(lands->custom(3).is_null());
    // custom() answers null for tiles 3 and 4 alike, but the map keeps them apart: the text null
    // is data and gets an entry, while text that fails to parse gets none.
    EXPECT_TRUE(lands->custom_data.contains(4));
    EXPECT_FALSE(lands->custom_data.contains(3));
    // Spaces around the value are allowed, as in any JSON text.
    EXPECT_EQ(lands->custom(5).as_uint(), 7u);
    EXPECT_TRUE(lands->custom(1).find("animation")->is_object());
}

// Every tileset gets an atlas layout of a rectangle per tile, so the cap on tiles holds for all
// tilesets of a project together: a few kilobytes of tilesets must not cost a gigabyte of layouts.
// The refusal names the tileset holding most of them, wherever it lies in the file.
TEST(LdtkProject, TheTilesetsOfAProjectHoldAtMostAMillionTilesTogether) {
    // Gives both tilesets new sizes. The first match for 16 x 8 is "Lands", although the level
    // "first" has the same size further down; 8 x 8 belongs to "Icons".
    const auto with_sizes = [](const char* lands, const char* icons) {
        std::string text = ldtk_test::project_text();
        const std::string lands_size = R"("pxWid": 16, "pxHei": 8,)";
        text.replace(text.find(lands_size), lands_size.size(), lands);
        const std::string icons_size = R"("pxWid": 8, "pxHei": 8,)";
        text.replace(text.find(icons_size), icons_size.size(), icons);
        return text;
    };
    // 1024 x 512 tiles of 8 pixels each: half the cap.
    const char* half = R"("pxWid": 8192, "pxHei": 4096,)";
    // Twice 1024 * 512 is 1048576, exactly the cap, which is still accepted.
    auto at_cap = parse_project(with_sizes(half, half), project_path());
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->tileset_by_uid(11)->c_hei, 512);

    struct Case {
        const char* lands;
        const char* icons;
        const char* error;
    };
    // First row: 4104 / 8 is 513 rows, so 1024 * 513 + 524288 = 1049600. Second row: 16 * 65505 =
    // 1048080, and the 32 * 16 = 512 of "Icons" bring it to 1048592, 16 over. The message names
    // "Lands" there, although the limit is passed at "Icons", so the refusal has to compare the
    // tilesets and not blame the last one counted.
    const Case over[] = {
        {half, R"("pxWid": 8192, "pxHei": 4104,)",
         "the project's tilesets hold 1049600 tiles, most of them in tileset \"Icons\" (1024 x 513); at most "
         "1048576 are read"},
        // The first tileset holds almost all of them; the small one after it only tips the total over.
        {R"("pxWid": 128, "pxHei": 524040,)", R"("pxWid": 256, "pxHei": 128,)",
         "the project's tilesets hold 1048592 tiles, most of them in tileset \"Lands\" (16 x 65505); at most "
         "1048576 are read"},
    };
    for (const Case& c : over) {
        auto project = parse_project(with_sizes(c.lands, c.icons), project_path());
        ASSERT_FALSE(project) << c.error;
        EXPECT_NE(project.error().find(c.error), std::string::npos) << project.error();
    }
}
