// Reading level projects: layer numbering, tiles, entities, tilesets and the refusals.
#include "engine/ldtk/project.hpp"
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace engine::ldtk;
using engine::asset::AssetPath;

namespace {

AssetPath project_path() { return *AssetPath::parse("maps/world.ldtk"); }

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
    const LayerType types[] = {LayerType::IntGrid, LayerType::AutoLayer, LayerType::Tiles, LayerType::Entities};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(level->layers[i].identifier, names[i]);
        EXPECT_EQ(level->layers[i].order, i);
        EXPECT_EQ(level->layers[i].type, types[i]);
        EXPECT_EQ(level->layers[i].c_wid, 3);
        EXPECT_EQ(level->layers[i].c_hei, 2);
        EXPECT_EQ(level->layers[i].grid_size, 8);
    }
    EXPECT_EQ(level->layers[0].tags, (std::vector<std::string>{"utility", "navigation"}));
    EXPECT_TRUE(level->layers[2].has_tag("above"));
    EXPECT_FALSE(level->layers[1].has_tag("above"));
    EXPECT_EQ(level->layers[1].tileset_name, "lands");
    EXPECT_EQ(level->layers[0].tileset_name, std::nullopt);
    EXPECT_EQ(level->layers[0].int_grid, (std::vector<std::int32_t>{1, 1, 10, 0, 2, 1}));

    // Auto-layer tiles count as tiles; cells are pixels over the grid size.
    const auto& ground = level->layers[1].tiles;
    ASSERT_EQ(ground.size(), 2u);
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
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].identifier, "spawn_point");
    EXPECT_EQ(entities[1].iid, "e2");
    EXPECT_EQ(entities[2].identifier, "collider");
    EXPECT_EQ(entities[1].grid, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(entities[1].px, (std::vector<std::int64_t>{16, 8}));
    EXPECT_EQ(entities[2].width, 16);
    EXPECT_EQ(entities[2].height, 8);
    EXPECT_EQ(entities[1].field("name").as_string(), "door");
    EXPECT_TRUE(entities[1].field("map_name").is_null());
    EXPECT_TRUE(entities[0].field("name").is_null());
}

TEST(LdtkProject, TilesetsAreIndexedByStemWithCustomDataParsed) {
    auto project = parse_ok(ldtk_test::project_text());
    const Tileset* lands = project.tileset("lands");
    ASSERT_NE(lands, nullptr);
    EXPECT_EQ(lands->identifier, "Lands");
    ASSERT_TRUE(lands->image_path);
    EXPECT_EQ(lands->image_path->path(), "sheets/lands.png");
    const auto& data = lands->custom(1);
    ASSERT_TRUE(data.is_object());
    const auto* animation = data.find("animation");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->find("frames")->size(), 2u);
    // Free text that is not JSON reads as no data.
    EXPECT_TRUE(lands->custom(0).is_null());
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
        copy = project;
    }
    EXPECT_EQ(copy.level("second")->entities[1].field("name").as_string(), "door");
    EXPECT_TRUE(copy.tileset("lands")->custom(1).is_object());
}

TEST(LdtkProject, RefusesWhatTheGameCannotRead) {
    std::string base = ldtk_test::project_text();
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = base;
        auto pos = s.find(from);
        EXPECT_NE(pos, std::string::npos) << from;
        return s.replace(pos, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* error_part;
    };
    const Case cases[] = {
        {"syntax error", replaced("\"levels\": [", "\"levels\": [,"), "at line"},
        {"trailing text", base + " x", "line"},
        {"external levels", replaced("\"externalLevels\": false", "\"externalLevels\": true"), "external files"},
        {"level kept outside", replaced("\"layerInstances\": []", "\"layerInstances\": null"), "external file"},
        {"two worlds", replaced("\"worlds\": []", "\"worlds\": [{\"levels\": []}, {\"levels\": []}]"), "2 worlds"},
        {"other version", replaced("\"1.5.3\"", "\"1.4.3\""), "unsupported LDtk version"},
        {"escaping tileset", ldtk_test::project_text("../../outside.png"), "Lands"},
        {"drive-letter tileset", ldtk_test::project_text("C:/sheets/x.png"), "Lands"},
        {"unknown layer definition", replaced("\"layerDefUid\": 4", "\"layerDefUid\": 99"), "unknown layer definition"},
        {"short IntGrid", replaced("[1, 1, 10, 0, 2, 1]", "[1, 1]"), "2 IntGrid values"},
        {"missing pixel height", replaced("\"pxHei\": 16,", ""), "missing field `pxHei`"},
        {"string where a number goes", replaced("\"__cWid\": 3", "\"__cWid\": \"3\""), "`__cWid` must be an integer"},
        {"zero grid", replaced("\"__gridSize\": 8", "\"__gridSize\": 0"), "must be positive"},
    };
    for (const auto& c : cases) {
        auto project = parse_project(c.text, project_path());
        ASSERT_FALSE(project.has_value()) << c.name;
        EXPECT_NE(project.error().find(c.error_part), std::string::npos) << c.name << ": " << project.error();
    }
}

TEST(LdtkProject, ErrorsNameTheirPositionInTheFile) {
    std::string text = ldtk_test::project_text();
    text.replace(text.find("\"__cHei\": 2"), 11, "\"__cHei\": -2.5");
    auto project = parse_project(text, project_path());
    ASSERT_FALSE(project);
    EXPECT_NE(project.error().find(" at line "), std::string::npos) << project.error();
}

TEST(LdtkProject, ASingleWorldListsItsLevelsInside) {
    std::string text = ldtk_test::project_text();
    text.replace(text.find("\"worlds\": []"), 12,
                 R"("worlds": [{"levels": [{"identifier": "inside", "iid": "w", "pxWid": 8, "pxHei": 8, "layerInstances": []}]}])");
    auto project = parse_ok(text);
    EXPECT_NE(project.level("inside"), nullptr);
    EXPECT_EQ(project.level("second"), nullptr);
}

TEST(LdtkProject, TheShippedProjectReads) {
    std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/maps/duskmere.ldtk", std::ios::binary);
    ASSERT_TRUE(file);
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
    EXPECT_EQ(nav->int_grid.size(), static_cast<std::size_t>(nav->c_wid * nav->c_hei));
    EXPECT_TRUE(first.layer("above")->has_tag("above"));
}
