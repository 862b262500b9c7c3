// Reading spawn-template files and loading them into the template map.
#include "../assets/support.hpp"
#include "src/spawning/template_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace duskmere::spawning::template_file;
using duskmere::gameplay::abilities::actions::DamageType;
using duskmere::gameplay::items::interaction::InteractionKind;

namespace {

constexpr const char* mismatch = "data did not match any variant of untagged enum SpawnTemplateFileSet";

std::vector<SpawnTemplateFile> read_ok(std::string_view text) {
    auto r = read_template_file(text);
    EXPECT_TRUE(r) << text << " -> " << (r ? "" : r.error().to_string());
    return r ? *r : std::vector<SpawnTemplateFile>{};
}

} // namespace

TEST(TemplateFile, ATemplateWithOnlyAnIdTakesEveryDefault) {
    auto t = read_ok(R"([{"id": "x"}])");
    ASSERT_EQ(t.size(), 1u);
    SpawnTemplateFile expected;
    expected.id = "x";
    EXPECT_EQ(t[0], expected);
    EXPECT_EQ(t[0].size, 1u);
    EXPECT_FLOAT_EQ(t[0].anchor, 0.0625f);
    EXPECT_EQ(t[0].ai_type, BasicAiType::None);
    EXPECT_TRUE(std::holds_alternative<SpawnSprite::None>(t[0].sprite.value));
}

TEST(TemplateFile, ReadsEveryFieldAndTheShapesOfEachRecord) {
    auto t = read_ok(R"({
        "id": "orc", "size": 2, "anchor": 1, "name": "Orc", "health": -5, "mana": 7, "move_speed": 4,
        "sprite": {"atlas": "wolf", "animation": "idle", "extra": true}, "ai_type": {"ranged": null},
        "ability_inventory": ["a", "b"], "hazard": {"damage": "1d6", "damage_type": "fire", "x": 1},
        "coward_mult": 0.5, "summon_limit": 3,
        "inventory": {"coins": "2d6", "drops": [{"item": "tooth", "amount": 2, "note": "ignored"}], "y": 0},
        "interactable": "talk", "barks": ["hi"], "abilities": ["ignored"]})");
    ASSERT_EQ(t.size(), 1u);
    const auto& orc = t[0];
    EXPECT_EQ(orc.size, 2u);
    EXPECT_FLOAT_EQ(orc.anchor, 1.0f);
    EXPECT_EQ(orc.health, -5);
    EXPECT_EQ(orc.sprite.value, (decltype(orc.sprite.value){SpawnSprite::AnimatedAtlas{"wolf", "idle"}}));
    EXPECT_EQ(orc.ai_type, BasicAiType::Ranged);
    ASSERT_TRUE(orc.hazard);
    EXPECT_EQ(orc.hazard->damage_type, DamageType::Fire);
    EXPECT_EQ(orc.summon_limit, 3u);
    ASSERT_TRUE(orc.inventory && orc.inventory->coins);
    ASSERT_EQ(orc.inventory->drops.size(), 1u);
    EXPECT_FLOAT_EQ(orc.inventory->drops[0].chance, 1.0f);  // absent chance: always drops
    EXPECT_EQ(orc.interactable, InteractionKind::Talk);
    EXPECT_EQ(orc.barks, std::vector<std::string>{"hi"});

    // An image key; an empty inventory; the array forms of records.
    auto chest = read_ok(R"([{"id": "c", "sprite": "test_chest", "inventory": {}, "interactable": "open_container"},
                             ["arr", 3, 0.5, null, 10]])");
    ASSERT_EQ(chest.size(), 2u);
    EXPECT_EQ(chest[0].sprite.value, (decltype(chest[0].sprite.value){SpawnSprite::Image{"test_chest"}}));
    EXPECT_EQ(chest[0].inventory, InventorySpec{});
    EXPECT_EQ(chest[1].id, "arr");
    EXPECT_EQ(chest[1].size, 3u);
    EXPECT_EQ(chest[1].health, 10);
    EXPECT_EQ(chest[1].mana, std::nullopt);

    // An array starting with a string is one template written as an array.
    auto one = read_ok(R"(["town_chest"])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, "town_chest");
    EXPECT_TRUE(read_ok("[]").empty());
    EXPECT_EQ(read_ok(R"({"id": "solo", "sprite": null})").size(), 1u);
}

TEST(TemplateFile, AnyFaultFailsTheWholeFile) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"([{"id": "a"}, {"name": "no id"}])", mismatch},
        {R"([{"id": "a", "health": 1.5}])", mismatch},
        {R"([{"id": "a", "size": 3.0}])", mismatch},
        {R"([{"id": "a", "size": -1}])", mismatch},
        {R"([{"id": "a", "health": 2147483648}])", mismatch},
        {R"([{"id": "a", "summon_limit": -2}])", mismatch},
        {R"([{"id": "a", "id": "b"}])", mismatch},
        {R"([{"id": "a", "sprite": {"atlas": "wolf"}}])", mismatch},
        {R"([{"id": "a", "sprite": 5}])", mismatch},
        {R"([{"id": "a", "ai_type": "Melee"}])", mismatch},
        {R"([{"id": "a", "hazard": {"damage": "1d6", "damage_type": "Fire"}}])", mismatch},
        {R"([{"id": "a", "inventory": {"drops": [{"item": "x"}]}}])", mismatch},
        {R"([{"id": "a", "interactable": "shout"}])", mismatch},
        {R"("just text")", mismatch},
        {R"([{"id": "a"}] x)", "line 1 column"},
        {R"([{"id": "a",}])", "line 1 column"},
    };
    for (const auto& c : cases) {
        auto r = read_template_file(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << c.text << " -> " << r.error().to_string();
    }
}

TEST(TemplateFile, TheShippedFilesHoldTheThirteenTemplates) {
    std::set<std::string> ids;
    for (const auto& [key, path] : embedded_template_files()) {
        std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/" + path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const auto& t : read_ok(text)) EXPECT_TRUE(ids.insert(t.id).second) << t.id;
    }
    EXPECT_EQ(ids, (std::set<std::string>{"test_beholder", "test_ogre", "test_swamp_orc_hunter",
                                          "test_swamp_orc_blade", "orc_shaman", "swamp_bow_orc", "swamp_blade_orc",
                                          "summoned_dire_wolf", "summoned_diablo", "trollest", "summoned_flame",
                                          "aldric", "town_chest"}));
}

namespace {

engine::app::App template_app(const assets_test::TempDir& dir) {
    engine::app::App app = assets_test::make_app(dir.path(), false);
    app.init_resource<duskmere::assets::AssetHandles>();
    app.add_plugins(SpawnTemplateFilePlugin{});
    return app;
}

void request(engine::app::App& app, const std::string& key, const std::string& path) {
    auto& server = app.world().resource<engine::asset::AssetServer>();
    app.world().resource_mut<duskmere::assets::AssetHandles>().template_files.insert_or_assign(
        key, server.load<SpawnTemplateFileIndex>(path));
}

} // namespace

TEST(TemplateLoading, TemplatesReachTheMapByIdAndAFailedFileAddsNothing) {
    assets_test::TempDir dir;
    dir.write("t/one.tm.json", R"({"id": "single", "health": 4})");
    dir.write("t/many.tm.json", R"([{"id": "a"}, {"id": "b", "health": 1}, {"id": "b", "health": 2}])");
    dir.write("t/empty.tm.json", "[]");
    dir.write("t/bad.tm.json", R"([{"id": "c"}, {"health": 3}])");
    dir.write("t/trailing.tm.json", R"([{"id": "d"}] ])");
    engine::app::App app = template_app(dir);
    for (const char* name : {"one", "many", "empty", "bad", "trailing"})
        request(app, name, std::string("t/") + name + ".tm.json");
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);

    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    // The shipped files load alongside, requested on entering Preload.
    for (const char* id : {"single", "a", "b"}) EXPECT_EQ(handles.spawn_template_file.count(id), 1u) << id;
    for (const char* id : {"c", "d"}) EXPECT_EQ(handles.spawn_template_file.count(id), 0u) << id;

    // The handle in the map is the labelled sub-asset "file#id"; the later duplicate wins.
    auto& server = app.world().resource<engine::asset::AssetServer>();
    auto labelled = server.get_handle<SpawnTemplateFile>("t/many.tm.json#b");
    ASSERT_TRUE(labelled);
    EXPECT_EQ(handles.spawn_template_file.at("b"), *labelled);
    const auto& store = app.world().resource<engine::asset::Assets<SpawnTemplateFile>>();
    ASSERT_NE(store.get(handles.spawn_template_file.at("b")), nullptr);
    EXPECT_EQ(store.get(handles.spawn_template_file.at("b"))->health, 2);

    auto bad = handles.template_files.at("bad");
    auto state = server.get_load_state(bad);
    ASSERT_TRUE(state.is_failed());
    EXPECT_NE(state.error()->message.find(mismatch), std::string::npos);
    EXPECT_NE(server.get_load_state(handles.template_files.at("trailing")).error()->message.find("line 1"),
              std::string::npos);
}

TEST(TemplateLoading, ARemovedIndexTakesItsTemplatesAlongOnlyWhileItCanBeRead) {
    assets_test::TempDir dir;
    dir.write("t/one.tm.json", R"([{"id": "x"}, {"id": "y"}])");
    engine::app::App app = template_app(dir);
    request(app, "one", "t/one.tm.json");
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);
    auto& handles = app.world().resource_mut<duskmere::assets::AssetHandles>();
    const std::size_t loaded = handles.spawn_template_file.size();
    ASSERT_EQ(handles.spawn_template_file.count("x"), 1u);

    // Taking the value out of the store first leaves nothing to read: nothing is removed.
    auto id = handles.template_files.at("one").id();
    app.world().resource_mut<engine::asset::Assets<SpawnTemplateFileIndex>>().remove(id);
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<duskmere::assets::AssetHandles>().spawn_template_file.size(), loaded);
    EXPECT_EQ(app.world().resource<duskmere::assets::AssetHandles>().template_files.count("one"), 1u);
}

TEST(TemplateLoading, TheEmbeddedFilesAreRequestedOnPreloadAndFillTheMap) {
    assets_test::TempDir dir;
    engine::app::App app = assets_test::make_app(dir.path(), true);
    app.add_plugins(SpawnTemplateFilePlugin{});
    for (int i = 0; i < 6; ++i) assets_test::settle_and_update(app);
    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    EXPECT_EQ(handles.template_files.size(), 5u);
    EXPECT_EQ(handles.spawn_template_file.size(), 13u);
    const auto& store = app.world().resource<engine::asset::Assets<SpawnTemplateFile>>();
    for (const auto& [id, handle] : handles.spawn_template_file) {
        ASSERT_NE(store.get(handle), nullptr) << id;
        EXPECT_EQ(store.get(handle)->id, id);
    }
}
