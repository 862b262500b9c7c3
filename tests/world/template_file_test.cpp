// Reading spawn-template files and loading them into the template map.
#include "../assets/support.hpp"
#include "engine/log/log.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/spawning/template_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace duskmere::spawning::template_file;
using duskmere::gameplay::abilities::actions::DamageType;
using duskmere::gameplay::items::interaction::InteractionKind;

namespace {

// Checks how spawn-template JSON becomes templates, first as plain text and then through a running
// app. The first group of tests passes strings to read_template_file and looks at the two lists it
// returns: the templates read and the ones skipped. The second group writes files to a temporary
// directory, builds an app, puts load handles into AssetHandles, steps frames, and then inspects
// the id-to-handle map, the asset store and the captured log. Order matters there: files are
// written before they are requested, and the log sink must exist before the frames that produce
// the warnings.
constexpr const char* mismatch = "data did not match any variant of untagged enum SpawnTemplateFileSet";

// For text that should read without any fault: a failed read or a skipped template is reported as
// a test failure, and the templates are returned for closer checks. The caller's own size
// assertion then stops the test before it indexes into an empty result.
std::vector<SpawnTemplateFile> read_ok(std::string_view text) {
    auto r = read_template_file(text);
    EXPECT_TRUE(r) << text << " -> " << (r ? "" : r.error().to_string());
    // EXPECT_TRUE records the failure but carries on, so this return keeps the lines below from
    // dereferencing an empty result. ASSERT_TRUE can't be used here because it needs a function
    // that returns void.
    if (!r) return {};
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(r->skipped.empty()) << text << " -> " << r->skipped.front().error.to_string();
    return r->defs;
}

} // namespace

TEST(TemplateFile, ATemplateWithOnlyAnIdTakesEveryDefault) {
    auto t = read_ok(R"([{"id": "x"}])");
    ASSERT_EQ(t.size(), 1u);
    // Only the id is set, so the whole-struct comparison ties the reader's defaults to the
    // struct's own. The separate checks below pin the actual values, which that comparison would
    // miss if both sides changed together.
    SpawnTemplateFile expected;
    expected.id = "x";
    EXPECT_EQ(t[0], expected);
    EXPECT_EQ(t[0].size, 1u);
    EXPECT_FLOAT_EQ(t[0].anchor, 0.0625f);
    EXPECT_EQ(t[0].ai_type, BasicAiType::None);
    EXPECT_TRUE(std::holds_alternative<SpawnSprite::None>(t[0].sprite.value));
}

TEST(TemplateFile, ReadsEveryFieldAndTheShapesOfEachRecord) {
    // A single object at the top level counts as a list of one. The text also mixes in keys that
    // must be ignored at each depth: "extra", "x", "note", "y" and "abilities". The integer anchor
    // must be accepted for a float field, and ai_type is written as a one-key object instead of a
    // plain string.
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
    // The extra parentheses keep the comma inside the braces from being taken as a macro argument
    // separator.
    EXPECT_EQ(orc.sprite.value, (decltype(orc.sprite.value){SpawnSprite::AnimatedAtlas{"wolf", "idle"}}));
    EXPECT_EQ(orc.ai_type, BasicAiType::Ranged);
    ASSERT_TRUE(orc.hazard);
    EXPECT_EQ(orc.hazard->damage_type, DamageType::Fire);
    EXPECT_EQ(orc.summon_limit, 3u);
    // Both optionals are asserted before the lines below dereference the inventory.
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
    // An empty object must still give a present inventory with default contents; an absent one
    // would compare unequal here.
    EXPECT_EQ(chest[0].inventory, InventorySpec{});
    EXPECT_EQ(chest[1].id, "arr");
    // Values in the array form go by position: id, size, anchor, name, health. The null stands in
    // for the name, so 10 lands in health, and mana, past the end of the array, stays unset.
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

// A fault inside a template costs that template alone, and says which field; only text that is not
// JSON, or a value that holds no template at all, fails the whole file.
TEST(TemplateFile, AFaultCostsOnlyItsTemplate) {
    // One faulty input, the field path expected in the error, and a fragment that the error text
    // must contain. The second table below leaves the path empty and doesn't check it.
    struct Case {
        const char* text;
        const char* path;
        const char* error;
    };
    // Columns count within the whole list built in the loop, not within the text shown here. The
    // prefix with the "kept" template takes 17 characters, so the text starts at column 18. For
    // the sprite without an animation, the sprite's opening brace is character 23 of the text,
    // giving 17 + 23 = 40. Changing the prefix therefore changes the expected columns.
    const Case skipped[] = {
        {R"({"name": "no id"})", "id", "missing field `id`"},
        {R"({"id": "a", "health": 1.5})", "health", "invalid type: floating point `1.5`, expected i32"},
        {R"({"id": "a", "size": 3.0})", "size", "expected u32"},
        {R"({"id": "a", "size": -1})", "size", "expected u32"},
        {R"({"id": "a", "health": 2147483648})", "health", "expected i32"},
        {R"({"id": "a", "summon_limit": -2})", "summon_limit", "expected u32"},
        {R"({"id": "a", "id": "b"})", "id", "duplicate field `id`"},
        {R"({"id": "a", "sprite": {"atlas": "wolf"}})", "sprite.animation", "missing field `animation` at line 1 column 40"},
        {R"({"id": "a", "sprite": {"atlas": 3, "animation": "idle"}})", "sprite.atlas",
         "invalid type: integer `3`, expected a string at line 1 column 50"},
        {R"({"id": "a", "sprite": 5})", "sprite", "untagged enum SpawnSprite"},
        {R"({"id": "a", "ai_type": "Melee"})", "ai_type", "unknown variant `Melee`"},
        {R"({"id": "a", "hazard": {"damage": "1d6", "damage_type": "Fire"}})", "hazard.damage_type",
         "unknown variant `Fire`"},
        {R"({"id": "a", "inventory": {"drops": [{"item": "x"}]}})", "inventory.drops[0].amount",
         "missing field `amount`"},
        {R"({"id": "a", "inventory": {"coins": "10001d6"}})", "inventory.coins", "at most"},
        {R"({"id": "a", "inventory": {"drops": {"item": "x", "amount": 1}}})", "inventory.drops", "expected a sequence"},
        {R"({"id": "a", "inventory": {"drops": [{"item": "x", "amount": 1}, {"item": "", "amount": 2}]}})",
         "inventory.drops[1].item", "invalid value: string \"\", expected an item id at line 1 column 91"},
        {R"({"id": "a", "inventory": {"drops": [["", 0.5, 1]]}})", "inventory.drops[0].item", "expected an item id"},
        {R"({"id": "a", "interactable": "shout"})", "interactable", "unknown variant `shout`"},
        {R"({"id": ""})", "id", "expected a non-empty id"},
    };
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.text);
        // A good template goes in front of the faulty one, to show that the fault doesn't spread
        // to its neighbour.
        const std::string list = std::string(R"([{"id": "kept"}, )") + c.text + "]";
        auto r = read_template_file(list);
        ASSERT_TRUE(r) << r.error().to_string();
        ASSERT_EQ(r->defs.size(), 1u);
        EXPECT_EQ(r->defs[0].id, "kept");
        ASSERT_EQ(r->skipped.size(), 1u);
        // Positions count from zero over the list as written, so the second entry is 1.
        EXPECT_EQ(r->skipped[0].position, 1u);
        EXPECT_EQ(r->skipped[0].error.path, c.path);
        EXPECT_NE(r->skipped[0].error.to_string().find(c.error), std::string::npos) << r->skipped[0].error.to_string();
    }
    // The first two are valid JSON that holds no template and give the mismatch text. The last two
    // are not valid JSON, because of trailing text and a trailing comma, and must point to a place
    // in the line instead.
    const Case whole[] = {
        {R"("just text")", "", mismatch},
        {"null", "", mismatch},
        {R"([{"id": "a"}] x)", "", "line 1 column"},
        {R"([{"id": "a",}])", "", "line 1 column"},
    };
    for (const auto& c : whole) {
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
        // insert() reports false for an id already seen, so this also catches two shipped files
        // defining the same id, where one would replace the other in the map.
        for (const auto& t : read_ok(text)) EXPECT_TRUE(ids.insert(t.id).second) << t.id;
    }
    // Comparing whole sets fails on an unexpected template as well as on a missing one, so adding
    // a shipped template means extending this list.
    EXPECT_EQ(ids, (std::set<std::string>{"test_beholder", "test_ogre", "test_swamp_orc_hunter",
                                          "test_swamp_orc_blade", "orc_shaman", "swamp_bow_orc", "swamp_blade_orc",
                                          "summoned_dire_wolf", "summoned_diablo", "trollest", "summoned_flame",
                                          "aldric", "town_chest"}));
}

namespace {

// Builds an app that reads assets from the given directory. AssetHandles is put in place here
// because request() writes into it before the first frame. The tests declare the directory before
// the app, so it outlives the app that reads from it.
engine::app::App template_app(const assets_test::TempDir& dir) {
    engine::app::App app = assets_test::make_app(dir.path(), false);
    app.init_resource<duskmere::assets::AssetHandles>();
    app.add_plugins(SpawnTemplateFilePlugin{});
    return app;
}

// The captured lines that name `file`, in order.
std::vector<std::string> lines_naming(const engine::log::CaptureSink& logs, std::string_view file) {
    std::vector<std::string> lines;
    for (const auto& record : logs.records())
        if (record.message.find(file) != std::string::npos) lines.push_back(record.message);
    return lines;
}

// Starts a load and keeps its handle under `key`. The key names the file's entry only and has no
// bearing on template ids: the file requested as "one" supplies the template "single".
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
    // One good template and two faulty ones, so a partly readable file is seen to add "c" and to
    // warn about the other two by position.
    dir.write("t/partly.tm.json", R"([{"id": "c"}, {"health": 3}, {"id": "e", "size": -1}])");
    dir.write("t/bad.tm.json", R"("c")");
    dir.write("t/trailing.tm.json", R"([{"id": "d"}] ])");
    engine::app::App app = template_app(dir);
    // Created before the first frame, so that warnings logged while the files load are captured.
    engine::log::CaptureSink logs;
    for (const char* name : {"one", "many", "empty", "partly", "bad", "trailing"})
        request(app, name, std::string("t/") + name + ".tm.json");
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);

    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    // The shipped files load alongside, requested on entering Preload.
    for (const char* id : {"single", "a", "b", "c"}) EXPECT_EQ(handles.spawn_template_file.count(id), 1u) << id;
    // "d" is well formed, but the stray bracket after its list fails the whole file. "e" is
    // skipped alone because of its negative size.
    for (const char* id : {"d", "e"}) EXPECT_EQ(handles.spawn_template_file.count(id), 0u) << id;
    // Each unreadable template is named with its place, id, field and line.
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn,
                              "Skipped definition 1 of t/partly.tm.json, field id: missing field `id` at line 1 "
                              "column 15"));
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn,
                              "Skipped definition 2 of t/partly.tm.json (id \"e\"), field size: invalid value: "
                              "integer `-1`, expected u32 at line 1 column 50"));

    // The handle in the map is the labelled sub-asset "file#id"; the later duplicate wins.
    auto& server = app.world().resource<engine::asset::AssetServer>();
    auto labelled = server.get_handle<SpawnTemplateFile>("t/many.tm.json#b");
    ASSERT_TRUE(labelled);
    EXPECT_EQ(handles.spawn_template_file.at("b"), *labelled);
    const auto& store = app.world().resource<engine::asset::Assets<SpawnTemplateFile>>();
    ASSERT_NE(store.get(handles.spawn_template_file.at("b")), nullptr);
    EXPECT_EQ(store.get(handles.spawn_template_file.at("b"))->health, 2);

    // A failed file keeps its handle in template_files, which is how its load state and error can
    // still be looked up.
    auto bad = handles.template_files.at("bad");
    auto state = server.get_load_state(bad);
    ASSERT_TRUE(state.is_failed());
    EXPECT_NE(state.error()->message.find(mismatch), std::string::npos);
    EXPECT_NE(server.get_load_state(handles.template_files.at("trailing")).error()->message.find("line 1"),
              std::string::npos);
}

// Once the template and item files have loaded, an item that a template's loot names but no item
// file defines is named once for that template, with the template's file; one whose definition an
// item file held but refused is named with that file.
TEST(TemplateLoading, LootNamingAnUnknownItemIsNamedOnce) {
    assets_test::TempDir dir;
    dir.write("t/loot.tm.json", R"([{"id": "chest", "inventory": {"drops": [{"item": "tooth", "amount": 1},
                                    {"item": "gem", "amount": 1}, {"item": "gem", "amount": 2},
                                    {"item": "ruby", "amount": 1}]}},
                                    {"id": "plain"}])");
    // "tooth" is sound, while "ruby" has a kind that the item reader refuses. That separates an
    // item nobody defines from one whose definition was dropped.
    dir.write("i/core.item.json", R"([{"id": "tooth", "name": "Tooth", "kind": "material"},
                                      {"id": "ruby", "name": "Ruby", "kind": "jewel"}])");
    engine::app::App app = template_app(dir);
    app.add_plugins(duskmere::gameplay::items::item_def::ItemDefPlugin{});
    request(app, "loot", "t/loot.tm.json");
    auto& server = app.world().resource<engine::asset::AssetServer>();
    app.world().resource_mut<duskmere::assets::AssetHandles>().item_files["core"] =
        server.load<duskmere::gameplay::items::item_def::ItemDefIndex>("i/core.item.json");
    engine::log::CaptureSink logs;
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);

    // The full list is compared, so a repeated line fails too. "gem" appears twice in the loot but
    // once here, and "tooth" must not appear at all.
    EXPECT_EQ(lines_naming(logs, "t/loot.tm.json"),
              (std::vector<std::string>{
                  "Template \"chest\" of t/loot.tm.json drops the item \"gem\", which no item file defines",
                  "Template \"chest\" of t/loot.tm.json drops the item \"ruby\", whose definition in "
                  "i/core.item.json did not load",
              }));
}

// Once the template and ability files have loaded, an ability that a template's inventory names but
// no ability file defines is named once for each template that names it, with the template's file;
// one whose definition an ability file held but refused is named with that file.
TEST(TemplateLoading, AnAbilityNoFileDefinesIsNamedOncePerTemplate) {
    assets_test::TempDir dir;
    dir.write("t/casters.tm.json",
              R"([{"id": "shaman", "ability_inventory": ["venom_bolt", "fire_storm", "fire_storm"]},
                                       {"id": "adept", "ability_inventory": ["fire_storm", "thunderclap", "ice_storm"]},
                                       {"id": "brute", "ability_inventory": ["venom_bolt"]}])");
    dir.write("a/broken.ability.json", R"([{"id": "ice_storm", "name": "Ice Storm"}])");
    std::ifstream spells(std::string(DUSKMERE_SOURCE_DIR) + "/assets/abilities/status_spells.ability.json",
                         std::ios::binary);
    // The shipped spell file is copied into the temporary directory because the app loads from
    // there. It supplies the abilities that must not be reported, "venom_bolt" and "thunderclap".
    dir.write("a/spells.ability.json", std::string(std::istreambuf_iterator<char>(spells), {}));
    engine::app::App app = template_app(dir);
    app.add_plugins(duskmere::gameplay::abilities::ability_def::AbilityDefPlugin{});
    request(app, "casters", "t/casters.tm.json");
    auto& server = app.world().resource<engine::asset::AssetServer>();
    app.world().resource_mut<duskmere::assets::AssetHandles>().ability_files["spells"] =
        server.load<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>("a/spells.ability.json");
    app.world().resource_mut<duskmere::assets::AssetHandles>().ability_files["broken"] =
        server.load<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>("a/broken.ability.json");
    engine::log::CaptureSink logs;
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);

    // The lines come in order of template id, with "adept" before "shaman" although the file lists
    // them the other way round. "fire_storm" is named for both templates, yet only once for
    // "shaman", which lists it twice.
    EXPECT_EQ(lines_naming(logs, "t/casters.tm.json"),
              (std::vector<std::string>{
                  "Template \"adept\" of t/casters.tm.json has the ability \"fire_storm\", which no "
                  "ability file defines",
                  "Template \"adept\" of t/casters.tm.json has the ability \"ice_storm\", whose "
                  "definition in a/broken.ability.json did not load",
                  "Template \"shaman\" of t/casters.tm.json has the ability \"fire_storm\", which no "
                  "ability file defines",
              }));
}

TEST(TemplateLoading, ARemovedIndexTakesItsTemplatesAlongOnlyWhileItCanBeRead) {
    assets_test::TempDir dir;
    dir.write("t/one.tm.json", R"([{"id": "x"}, {"id": "y"}])");
    engine::app::App app = template_app(dir);
    request(app, "one", "t/one.tm.json");
    for (int i = 0; i < 4; ++i) assets_test::settle_and_update(app);
    auto& handles = app.world().resource_mut<duskmere::assets::AssetHandles>();
    // The shipped templates are in the map as well, so the later check compares against this count
    // and not against a fixed number.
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
    // The requests are themselves made during these frames, on entering Preload, and not
    // beforehand by the test as in the cases above.
    for (int i = 0; i < 6; ++i) assets_test::settle_and_update(app);
    const auto& handles = app.world().resource<duskmere::assets::AssetHandles>();
    EXPECT_EQ(handles.template_files.size(), 5u);
    EXPECT_EQ(handles.spawn_template_file.size(), 13u);
    const auto& store = app.world().resource<engine::asset::Assets<SpawnTemplateFile>>();
    for (const auto& [id, handle] : handles.spawn_template_file) {
        ASSERT_NE(store.get(handle), nullptr) << id;
        // Each map key must match the id inside the template that its handle leads to.
        EXPECT_EQ(store.get(handle)->id, id);
    }
}
