// The game's own asset formats: images manifests, the entity manifest and atlas layouts, and the
// delegations that turn a loaded manifest into requests.
#include "engine/log/log.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/assets/manifest.hpp"
#include "src/assets/texture_atlas_loader.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

using namespace assets_test;
using duskmere::assets::AssetHandles;
using duskmere::assets::entity_manifest::parse_entity_manifest;
using duskmere::assets::manifest::AssetManifest;
using duskmere::assets::manifest::parse_asset_manifest;
using duskmere::assets::texture_atlas_loader::parse_atlas_layout;
using engine::app::App;
using engine::math::URect;

namespace loaders_test {

// Feeds JSON text straight to the three parsers and compares either the parsed value or the
// complete error text, then sends the same formats through an asset server reading a temporary
// folder. The refusal tests share one row type and one loop, so a new bad input needs only a new
// row. The server tests request handles, drive frames by hand and read back load states, log
// records or the AssetHandles maps. Results depend on that order: nothing can be checked before
// the workers have finished and the app has run a frame.
struct Refusal {
    const char* text;
    const char* message;  // Error::to_string(), position included
};

TEST(ImagesManifest, ReadsTheFourOptionalMaps) {
    // The repeated key "a.png" sits inside one map, where the later value wins, so three written
    // pairs leave two entries. The unknown field "other" is skipped whatever its type.
    auto m = parse_asset_manifest(R"({"images": {"a.png": "a", "b/c.png": "c", "a.png": "a2"},
                                      "fonts": {"f.otf": "default"}, "other": 5})");
    ASSERT_TRUE(m) << m.error().to_string();
    EXPECT_EQ(m->images, (std::unordered_map<std::string, std::string>{{"a.png", "a2"}, {"b/c.png", "c"}}));
    EXPECT_EQ(m->fonts.at("f.otf"), "default");
    EXPECT_TRUE(m->audio.empty() && m->ldtk.empty());

    // In the array form the fields are taken by position, images first and audio second. Two
    // elements are enough; the remaining maps stay empty.
    auto positional = parse_asset_manifest(R"([{"x.png": "x"}, {"s.ogg": "s"}])");
    ASSERT_TRUE(positional) << positional.error().to_string();
    EXPECT_EQ(positional->images.at("x.png"), "x");
    EXPECT_EQ(positional->audio.at("s.ogg"), "s");
    EXPECT_TRUE(parse_asset_manifest("{}")->images.empty());
}

TEST(ImagesManifest, RefusalsCarryTheirPosition) {
    // Columns count from 1 and point at the start of the offending token. In the first row the
    // opening brace is column 1, the key "images" spans 2 to 9, the inner brace is 12, "a.png"
    // spans 13 to 19, and the number stands at 22. A wrong length is reported at the opening
    // bracket of the array, and a duplicate field at its second key.
    const Refusal cases[] = {
        {R"({"images": {"a.png": 1}})", "invalid type: integer `1`, expected a string at line 1 column 22"},
        {R"({"audio": null})", "invalid type: unit value, expected a map at line 1 column 11"},
        {"{\"images\": {},\n \"images\": {}}", "duplicate field `images` at line 2 column 2"},
        {"[{}, {}, {}, {}, {}]", "invalid length 5, expected 4 elements in sequence at line 1 column 1"},
        {"\"images\"", "invalid type: string \"images\", expected struct AssetManifest at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto m = parse_asset_manifest(c.text);
        // The assertion ends the test on an unexpected success, because error() may only be read
        // when the result holds no value.
        ASSERT_FALSE(m) << c.text;
        EXPECT_EQ(m.error().to_string(), c.message) << c.text;
    }
}

TEST(EntityManifest, ReadsNamesInFileOrder) {
    // The names go into a vector, not a map: order, the repeated "wolf" and the empty name all
    // survive parsing.
    auto m = parse_entity_manifest(R"({"entities": ["wolf", "human", "wolf", ""], "x": 1})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->entities, (std::vector<std::string>{"wolf", "human", "wolf", ""}));
    EXPECT_TRUE(parse_entity_manifest("{}")->entities.empty());
    // The outer array stands for the manifest itself and the inner one for its single field, so
    // one name needs two pairs of brackets.
    EXPECT_EQ(parse_entity_manifest(R"([["a"]])")->entities, std::vector<std::string>{"a"});
    EXPECT_TRUE(parse_entity_manifest("[]")->entities.empty());

    // The length message switches to the singular here, "1 element", where the images manifest
    // says "4 elements". A bad name is reported at its own column, 20 in the first row, and not at
    // the start of the list.
    const Refusal cases[] = {
        {R"({"entities": ["a", 2]})", "invalid type: integer `2`, expected a string at line 1 column 20"},
        {R"({"entities": "a"})", "invalid type: string \"a\", expected a sequence at line 1 column 14"},
        {"[[], []]", "invalid length 2, expected 1 element in sequence at line 1 column 1"},
        {"{\"entities\": [], \"entities\": []}", "duplicate field `entities` at line 1 column 18"},
        {"7", "invalid type: integer `7`, expected struct EntityManifest at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto m = parse_entity_manifest(c.text);
        ASSERT_FALSE(m) << c.text;
        EXPECT_EQ(m.error().to_string(), c.message) << c.text;
    }
}

TEST(AtlasLayout, KeepsRectanglesAsWritten) {
    // A frame may be an object with its keys in either order or an array of two corners, and both
    // forms may be mixed in one list. Parsing judges only the shape of the data, not whether a
    // frame fits the sheet.
    auto l = parse_atlas_layout(R"({"textures": [{"min": [0, 0], "max": [16, 8]}, {"max": [2, 2], "min": [5, 5]},
                                                  [[40, 40], [90, 90]]], "size": [32, 16]})");
    ASSERT_TRUE(l) << l.error().to_string();
    EXPECT_EQ(l->size, (engine::math::UVec2{32, 16}));
    // A fatal assertion, since the lines below index the first three frames.
    ASSERT_EQ(l->len(), 3u);
    EXPECT_EQ(l->textures[0], (URect{{0, 0}, {16, 8}}));
    EXPECT_EQ(l->textures[1], (URect{{5, 5}, {2, 2}})) << "inverted rectangles are kept";
    EXPECT_EQ(l->textures[2], (URect{{40, 40}, {90, 90}})) << "outside the sheet is kept";
    // By position the size comes first and the frames second. 4294967295 is the largest value a
    // u32 holds; one more is refused in the refusal table below.
    auto positional = parse_atlas_layout("[[4294967295, 0], []]");
    ASSERT_TRUE(positional) << positional.error().to_string();
    EXPECT_EQ(positional->size.x, 4294967295u);
    EXPECT_TRUE(positional->is_empty());
}

// Such layouts still load as written, but a sprite on a broken frame is invisible: the loader warns,
// naming the file and the frame.
TEST(AtlasLayout, LayoutsThatCannotDrawAFrameAreWarnedAbout) {
    using duskmere::assets::texture_atlas_loader::layout_warning;
    struct Case {
        const char* text;
        // No value means that the layout draws fine and nothing is logged.
        std::optional<std::string> warning;
    };
    // Touching the far edge is allowed: in the first row frame 1 ends at exactly 32x16. In the
    // third row frame 1 is inverted on x only, from 5 to 2. In the last row frame 0 has no width
    // (4 to 4) and frame 2 ends at 33 on a sheet 32 wide, so the text names the first bad frame
    // and adds the total of 2. With a single bad frame the total is left out.
    const Case cases[] = {
        {R"({"size": [32, 16], "textures": [[[0, 0], [16, 8]], [[16, 8], [32, 16]]]})", std::nullopt},
        {R"({"size": [32, 16], "textures": []})", "lists no frames"},
        {R"({"size": [32, 16], "textures": [[[0, 0], [16, 8]], [[5, 5], [2, 9]]]})",
         "frame 1 (min [5, 5], max [2, 9]) is empty, inverted or reaches outside the 32x16 sheet"},
        {R"({"size": [32, 16], "textures": [[[4, 4], [4, 8]], [[0, 0], [1, 1]], [[0, 0], [33, 1]]]})",
         "frame 0 (min [4, 4], max [4, 8]) is empty, inverted or reaches outside the 32x16 sheet (2 such frames in "
         "all)"},
    };
    for (const auto& c : cases) {
        auto l = parse_atlas_layout(c.text);
        ASSERT_TRUE(l) << c.text;
        EXPECT_EQ(layout_warning(*l), c.warning) << c.text;
    }

    TempDir disk;
    disk.write("good.atlas.json", cases[0].text);
    disk.write("sheets/human.atlas.json", cases[2].text);
    // The full asset group is left out, so the two layouts requested below are the only loads this
    // test asks for.
    App app = make_app(disk.path(), false);
    app.add_plugins(duskmere::assets::texture_atlas_loader::plugin);
    // Created after the app is set up and before either request, so the record count below covers
    // both loads.
    engine::log::CaptureSink logs;
    auto good = server_of(app).load<engine::asset::TextureAtlasLayout>("good.atlas.json");
    auto human = server_of(app).load<engine::asset::TextureAtlasLayout>("sheets/human.atlas.json");
    settle_and_update(app);
    EXPECT_TRUE(server_of(app).get_load_state(good).is_loaded());
    EXPECT_TRUE(server_of(app).get_load_state(human).is_loaded());
    // Two loads and one record: the good layout must stay silent. The check is fatal because the
    // next lines read record 0.
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, engine::log::Level::Warn);
    // The logged line is the text from layout_warning with the asset path in front, subfolder
    // included.
    EXPECT_EQ(logs.records()[0].message, "Atlas layout sheets/human.atlas.json: " + *cases[2].warning);
}

TEST(AtlasLayout, RefusalsCarryTheirPosition) {
    // A missing field is reported at the opening brace of the object that lacks it: column 1 for
    // the layout, column 31 for the frame without a max. Sizes that are too short and too long are
    // worded differently, though both point at the bracket in column 10. A negative or too large
    // integer is an invalid value, while a fraction is an invalid type.
    const Refusal cases[] = {
        {R"({"size": [1, 1]})", "missing field `textures` at line 1 column 1"},
        {R"({"size": [1], "textures": []})", "invalid length 1, expected an array of length 2 at line 1 column 10"},
        {R"({"size": [1, 2, 3], "textures": []})",
         "invalid length 3, expected 2 elements in sequence at line 1 column 10"},
        {R"({"size": [-1, 2], "textures": []})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"size": [1.5, 2], "textures": []})",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 11"},
        {R"({"size": [4294967296, 2], "textures": []})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
        {"{\"size\": [1, 1], \"textures\": [{\"min\": [0, 0]}]}", "missing field `max` at line 1 column 31"},
        {"{\"size\": [1, 1], \"size\": [1, 1], \"textures\": []}", "duplicate field `size` at line 1 column 18"},
        {"{\"size\": [1, 1], \"textures\": [[[0, 0]]]}",
         "invalid length 1, expected struct URect with 2 elements at line 1 column 31"},
        {"{\"size\": [1, 1], \"textures\": []} []", "trailing characters at line 1 column 34"},
    };
    for (const auto& c : cases) {
        auto l = parse_atlas_layout(c.text);
        ASSERT_FALSE(l) << c.text;
        EXPECT_EQ(l.error().to_string(), c.message) << c.text;
    }
}

// ---- loading through the server and delegating -----------------------------------------------

TEST(Delegation, AddedManifestsRequestTheirFilesOnceAndRootManifestsFailToLoad) {
    TempDir disk;
    disk.write("sprites/ui/images.manifest.json",
               R"({"images": {"p.png": "panel", "deep/q.png": "q"}, "audio": {"s.ogg": "s"}})");
    disk.write("ui/images.manifest.json", R"({"images": {"../../x.png": "escape"}})");
    // This file lies where the escaping name would land if its surplus ".." were simply dropped,
    // so such a lenient reading would find something here.
    disk.write("x.png", "");
    // The content is a valid, empty manifest, so the failure checked below comes from its place in
    // the root folder and not from parsing.
    disk.write("images.manifest.json", "{}");
    disk.write("entities/entities.json", R"({"entities": ["wolf", "orc/shaman"]})");
    App app = make_app(disk.path(), false);
    app.add_plugins(duskmere::assets::AssetsPluginGroup{});
    const auto& server = server_of(app);
    auto& h = app.world().resource_mut<AssetHandles>();
    auto manifest = server.load<AssetManifest>("sprites/ui/images.manifest.json");
    auto root = server.load<AssetManifest>("images.manifest.json");
    auto entities = server.load<duskmere::assets::entity_manifest::EntityManifest>("entities/entities.json");
    h.manifest["ui"] = manifest;
    h.manifest["root"] = root;
    // Once this statement ends, the map entry is the only holder of this handle.
    h.manifest["escaping"] = server.load<AssetManifest>("ui/images.manifest.json");
    h.entity_manifest["entities"] = entities;
    // One pass is not enough: the manifests have to arrive before the files they list can be
    // requested, and those requests then have to settle as well.
    for (int i = 0; i < 3; ++i) settle_and_update(app);

    const auto& stored = app.world().resource<AssetHandles>();
    ASSERT_TRUE(stored.images.contains("panel"));
    // The listed name is joined to the manifest's own folder, and the value beside it becomes the
    // key. "deep/q.png" therefore ends up below sprites/ui under the key "q".
    EXPECT_EQ(stored.images.at("panel").path()->to_string(), "sprites/ui/p.png");
    EXPECT_EQ(stored.images.at("q").path()->to_string(), "sprites/ui/deep/q.png");
    // The entry comes from the audio map, so it must not turn up among the images.
    EXPECT_FALSE(stored.images.contains("s"));
    // A name that climbs out of the asset folder is refused by the engine's path checks.
    ASSERT_TRUE(stored.images.contains("escape"));
    auto escape = server.get_load_state(stored.images.at("escape"));
    ASSERT_TRUE(escape.is_failed());
    EXPECT_EQ(escape.error()->kind, engine::asset::AssetLoadError::Kind::InvalidPath) << escape.error()->message;

    // One entity name becomes three requests beside entities.json, all stored under that name. No
    // such files were written; only the requested paths matter here. A slash in a name leads into
    // a subfolder, while the key keeps it.
    EXPECT_EQ(stored.images.at("wolf").path()->to_string(), "entities/wolf.png");
    EXPECT_EQ(stored.atlas.at("wolf").path()->to_string(), "entities/wolf.atlas.json");
    EXPECT_EQ(stored.animations.at("wolf").path()->to_string(), "entities/wolf.anim.json");
    EXPECT_EQ(stored.images.at("orc/shaman").path()->to_string(), "entities/orc/shaman.png");

    auto root_state = server.get_load_state(root);
    ASSERT_TRUE(root_state.is_failed());
    EXPECT_NE(root_state.error()->message.find("manifest parent path not found"), std::string::npos);

    // A modified manifest requests nothing new.
    app.world().resource_mut<AssetHandles>().images.erase("panel");
    // Adding an entry through get_mut changes the manifest after its arrival. Were its list
    // processed again, "panel", erased just above, would return and "n" would appear, so the two
    // checks below catch both a full and a partial repeat.
    app.world().resource_mut<engine::asset::Assets<AssetManifest>>().get_mut(manifest.id())->images["n.png"] = "n";
    settle_and_update(app);
    EXPECT_FALSE(app.world().resource<AssetHandles>().images.contains("panel"));
    EXPECT_FALSE(app.world().resource<AssetHandles>().images.contains("n"));
}

} // namespace loaders_test
