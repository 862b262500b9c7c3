// Ability files through the real loader inside a headless App: one definition or many, the file-level
// failures, sub-assets by id, and the copy of index entries into an id map.
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "tests/asset/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace duskmere::gameplay::abilities;
using namespace duskmere::gameplay::abilities::ability_def;
using namespace engine::asset;
namespace fs = std::filesystem;
using duskmere::assets::setup::AssetHandles;
using engine::app::App;

namespace loading_test {

using asset_test::TempDir;

// Builds the JSON text of one definition. The id and name are pasted in without escaping, so they
// must hold no quotes or backslashes. Later tests edit this text and lean on its form: the last
// character is the closing brace of the object, the key "name" occurs once, and the raw string
// holds three line breaks, so one definition spans four lines.
std::string def(std::string_view id, std::string_view name = "Name") {
    return R"({"id": ")" + std::string(id) + R"(", "name": ")" + std::string(name) +
           R"(", "category": "spell", "targeting": {"origin": "caster", "range": "self_only", "selection": "unit",
       "filters": {"require_visible": true, "require_walkable_tile": true, "allowed_factions": [], "allowed_kinds": []},
       "aim_rules": {"shape": "single_tile", "rotation_mode": "fixed", "stop_on_blocker": true}},
       "visuals": {"caster_animation": {"animation": "attack"}}})";
}

// One headless app over its own temporary asset folder. A test calls load() for each file, then
// settle(), and only then reads through index(), def(), failure() and maps(). The folder is
// declared before the app, so it is built first and the app is destroyed while the folder object
// still exists.
struct Fixture {
    TempDir dir;
    App app;
    Fixture() {
        // The abilities folder has to be there before load() writes into it. Asset paths are
        // relative to the temporary folder, hence the "abilities/" prefix in every path passed to
        // the server.
        fs::create_directories(dir.path() / "abilities");
        app.add_plugins(engine::app::HeadlessPlugins{}, AssetPlugin{dir.path().string(), 2}, AbilityDefPlugin{});
        // Needed before the first load(), which writes its handle into this resource.
        app.init_resource<AssetHandles>();
    }
    // Writes the file first and then asks the server for it, so the loader finds the text in
    // place. The handle comes back at once, before the load has finished; nothing can be read
    // through it until settle(). It is also recorded under the bare file name, without the folder,
    // and loading the same name again replaces that record.
    Handle<AbilityDefIndex> load(const std::string& name, const std::string& text) {
        dir.write("abilities/" + name, text);
        auto handle = app.world().resource<AssetServer>().load<AbilityDefIndex>("abilities/" + name);
        app.world().resource_mut<AssetHandles>().ability_files.insert_or_assign(name, handle);
        return handle;
    }
    // Alternates between waiting for the background loads and updating the app. One round is not
    // relied on, because the result of a load has to pass through the app's updates before the
    // stores and the id map show it, and events raised in one update may be handled in a later
    // one.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            app.world().resource<AssetServer>().wait_for_pending_loads(std::chrono::seconds(10));
            app.update();
        }
    }
    // Null until the file has loaded, and null for good when it failed. Tests therefore assert on
    // it first and print failure() as the reason.
    const AbilityDefIndex* index(const Handle<AbilityDefIndex>& h) {
        return app.world().resource<Assets<AbilityDefIndex>>().get(h);
    }
    const AbilityDef* def(const Handle<AbilityDef>& h) {
        return app.world().resource<Assets<AbilityDef>>().get(h);
    }
    // Gives the error message of a failed load. An empty string means only that the load has not
    // failed; it may also be unfinished. The error is read only after is_failed(), since other
    // states need not hold one.
    std::string failure(const Handle<AbilityDefIndex>& h) {
        auto state = app.world().resource<AssetServer>().get_load_state(h);
        return state.is_failed() ? state.error()->message : "";
    }
    const AssetHandles& maps() { return app.world().resource<AssetHandles>(); }
};

TEST(AbilityLoading, OneDefinitionOrManyBecomeSubAssetsById) {
    Fixture f;
    auto one = f.load("one.ability.json", def("firebolt"));
    // Three definitions but two ids. The later "b" takes the place of the earlier one, so the
    // index holds "a" and "b", and "b" is named "Second".
    auto many = f.load("many.ability.json",
                       "[" + def("a") + "," + def("b", "First") + "," + def("b", "Second") + "]");
    // An empty array with blanks around it is a valid file: it yields an index without
    // definitions, not a failed load.
    auto none = f.load("none.ability.json", " [ ]\n");
    // The array form of one definition is tried as a definition first.
    auto positional =
        f.load("array.ability.json", R"(["arr", "Arr", "", "skill", [], null, [1], [true, false, []],
        {"origin": "caster", "range": "self_only", "selection": "unit", "filters": [true, true, false, [], []],
         "aim_rules": ["single_tile", "fixed", false]}, null, [], null, [], null, [{"animation": "attack"}]])");
    f.settle();
    ASSERT_NE(f.index(one), nullptr) << f.failure(one);
    ASSERT_EQ(f.index(one)->defs.size(), 1u);
    EXPECT_EQ(f.def(f.index(one)->defs.at("firebolt"))->id, "firebolt");
    ASSERT_NE(f.index(many), nullptr) << f.failure(many);
    EXPECT_EQ(f.index(many)->defs.size(), 2u);
    EXPECT_EQ(f.def(f.index(many)->defs.at("b"))->name, "Second");
    ASSERT_NE(f.index(none), nullptr);
    EXPECT_TRUE(f.index(none)->defs.empty());
    ASSERT_NE(f.index(positional), nullptr) << f.failure(positional);
    EXPECT_TRUE(f.index(positional)->defs.contains("arr"));
    // Each sub-asset is addressed by the file's path and the id.
    auto by_label = f.app.world().resource<AssetServer>().load<AbilityDef>("abilities/many.ability.json#a");
    // The labelled load goes through the server like any other, so it needs its own round of
    // settling before the handle can be read.
    f.settle();
    EXPECT_EQ(f.def(by_label)->id, "a");
    // The four are firebolt, a, b and arr. The replaced "b" leaves no asset of its own, and
    // loading "a" again by label adds none.
    EXPECT_EQ(f.app.world().resource<Assets<AbilityDef>>().len(), 4u);

    // Both load events of each index were handled; every id is there once.
    std::vector<std::string> ids;
    for (const auto& [id, handle] : f.maps().abilities)
        ids.push_back(id);
    // Sorted so that the comparison does not depend on the order in which the map yields its
    // entries.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "arr", "b", "firebolt"}));
    EXPECT_EQ(f.def(f.maps().abilities.at("b"))->name, "Second");
}

// An empty id cannot name a sub-asset: that definition alone is left out, and the log says where.
TEST(AbilityLoading, AnEmptyIdSkipsOnlyThatDefinition) {
    // Created before the fixture, so that warnings raised at any point of the load are captured.
    engine::log::CaptureSink logs;
    Fixture f;
    auto mixed = f.load("mixed.ability.json", "[" + def("a") + "," + def("") + "," + def("c") + "]");
    auto single = f.load("single.ability.json", def(""));
    f.settle();
    ASSERT_NE(f.index(mixed), nullptr) << f.failure(mixed);
    EXPECT_EQ(f.index(mixed)->defs.size(), 2u);
    EXPECT_TRUE(f.index(mixed)->defs.contains("a") && f.index(mixed)->defs.contains("c"));
    // A file whose only definition is skipped still counts as loaded. Its index is there and
    // empty, which differs from the null index of a failed file.
    ASSERT_NE(f.index(single), nullptr) << f.failure(single);
    EXPECT_TRUE(f.index(single)->defs.empty());
    // Positions count from zero: the empty id stands second of three, so it is definition 1. A
    // file holding a single bare definition reports it as definition 0.
    EXPECT_TRUE(
        logs.contains(engine::log::Level::Warn, "Skipped definition 1 of abilities/mixed.ability.json"));
    EXPECT_TRUE(
        logs.contains(engine::log::Level::Warn, "Skipped definition 0 of abilities/single.ability.json"));
    // Only "a" and "c" reach the id map; no entry is made under the empty id.
    EXPECT_EQ(f.maps().abilities.size(), 2u);
}

// A fixture using every action kind, enumeration value, shape, range and execution kind, every optional
// key and the array forms, read through the real loader.
TEST(AbilityLoading, EveryFormOfTheFormatLoads) {
    Fixture f;
    // Read from the source tree, then written by load() into the temporary folder, which is the
    // only place the server looks. If the fixture could not be opened the text would be empty, and
    // the assertion on the index below would stop the test with the loader's syntax error.
    std::ifstream in(fs::path(DUSKMERE_SOURCE_DIR) / "tests/abilities/fixtures/every_kind.ability.json");
    std::stringstream text;
    text << in.rdbuf();
    auto file = f.load("every_kind.ability.json", text.str());
    f.settle();
    const AbilityDefIndex* index = f.index(file);
    ASSERT_NE(index, nullptr) << f.failure(file);
    // every_kind, the nine from shape_0 to shape_8, and as_array make eleven.
    EXPECT_EQ(index->defs.size(), 11u);

    const AbilityDef& every = *f.def(index->defs.at("every_kind"));
    // Sets count distinct values, so repeated actions in the fixture do not matter: all 15 action
    // kinds and 10 damage types must turn up at least once in the top-level list.
    std::set<std::size_t> kinds;
    std::set<actions::DamageType> damage_types;
    for (const auto& action : every.complete_phase) {
        kinds.insert(action.index());
        if (const auto* d = action.get_if<actions::DamageAction>())
            damage_types.insert(d->damage_type);
    }
    EXPECT_EQ(kinds.size(), 15u);
    EXPECT_EQ(damage_types.size(), 10u);
    const auto* outer =
        std::find_if(every.complete_phase.begin(), every.complete_phase.end(), [](const auto& a) {
            // The parameter is generic, so the template keyword is needed for the compiler to
            // parse get_if as a member template.
            return a.template get_if<actions::SpawnProjectileAction>() != nullptr;
        })->get_if<actions::SpawnProjectileAction>();
    // Follows a projectile inside a projectile down to its first action, showing that action lists
    // are read at depth and not just at the top.
    EXPECT_EQ(outer->on_hit.at(0).get_if<actions::SpawnProjectileAction>()->on_hit.at(0),
              actions::AbilityAction(actions::WaitAction{0.25f}));
    // The phase is optional, and an empty list in the file must stay apart from a missing one: the
    // value is present and has no actions.
    EXPECT_TRUE(every.sustain_phase && every.sustain_phase->empty());
    EXPECT_EQ(every.costs, (execution::AbilityCosts{2, 3, 4, 5, 6}));
    EXPECT_EQ(every.ai_weight, 0.0f);
    EXPECT_EQ(every.visuals.caster_animation.value.index(), 1u);
    EXPECT_EQ(every.visuals.persistent_vfx.size(), 3u);
    EXPECT_EQ(every.icon, (duskmere::gameplay::items::Renderable{
                              duskmere::gameplay::items::Renderable::ImageAtlas{"icons", "icons", 12}}));
    EXPECT_EQ(every.tags.size(), 18u);

    std::set<std::size_t> shapes, executions;
    // Each shape_N definition carries a different shape, so nine definitions give nine distinct
    // indices, while the four execution kinds are shared out among them.
    for (int i = 0; i < 9; ++i) {
        const AbilityDef& d = *f.def(index->defs.at("shape_" + std::to_string(i)));
        shapes.insert(d.targeting.aim_rules.shape.value.index());
        executions.insert(d.execution.value.index());
    }
    EXPECT_EQ(shapes.size(), 9u);
    EXPECT_EQ(executions.size(), 4u);
    // std::get throws if shape_3 holds another execution kind, so this line also checks the kind.
    const auto& channeled =
        std::get<execution::ChanneledAbilityDef>(f.def(index->defs.at("shape_3"))->execution.value);
    EXPECT_EQ(channeled.max_turns, 4u);
    EXPECT_EQ(channeled.upkeep_costs, (execution::AbilityCosts{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.def(index->defs.at("as_array"))->complete_phase.size(), 1u);
}

TEST(AbilityLoading, ReloadsAddIdsAndRemovalsPruneNothing) {
    Fixture f;
    auto file = f.load("spells.ability.json", "[" + def("old") + "," + def("kept") + "]");
    f.settle();
    ASSERT_EQ(f.maps().abilities.size(), 2u);
    // Overwrites the file directly instead of calling load(), so the handle already held stays in
    // use. "old" disappears from the text, "kept" gets a new name and "new" is added.
    f.dir.write("abilities/spells.ability.json", "[" + def("kept", "Renamed") + "," + def("new") + "]");
    ASSERT_TRUE(f.app.world().resource<AssetServer>().reload("abilities/spells.ability.json"));
    f.settle();
    EXPECT_EQ(f.maps().abilities.size(), 3u); // "old" keeps its entry
    // The entry for a surviving id must lead to the reloaded definition, not to the earlier value.
    EXPECT_EQ(f.def(f.maps().abilities.at("kept"))->name, "Renamed");
    EXPECT_TRUE(f.maps().abilities.contains("new"));

    // Once the index has left its store, its removal event finds nothing to prune.
    f.app.world().resource_mut<Assets<AbilityDefIndex>>().remove(file.id());
    f.settle();
    // Still old, kept and new: neither the reload nor the removal of the index takes ids out of
    // the map.
    EXPECT_EQ(f.maps().abilities.size(), 3u);
    EXPECT_EQ(f.maps().ability_files.size(), 1u);
}

TEST(AbilityLoading, FileLevelFailures) {
    engine::log::CaptureSink quiet; // the asset server logs each failed load
    Fixture f;
    // Reported for text that is valid JSON but neither a definition nor an array, such as null, 5
    // or a bare string.
    const std::string set_error = "data did not match any variant of untagged enum AbilityDefSet";
    struct Case {
        std::string text;
        std::string error; // empty: a JSON syntax error with a position
    };
    // The first four are syntax errors: no value at all, only white space, and two with something
    // left over after a complete array. A second array after the first is refused as much as a
    // stray letter is.
    const Case cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"[" + def("x") + "] x", ""},
        {"[" + def("x") + "] []", ""},
        {"null", set_error},
        {"5", set_error},
        {R"("firebolt")", set_error},
    };
    std::vector<Handle<AbilityDefIndex>> handles;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        handles.push_back(f.load("bad" + std::to_string(i) + ".ability.json", cases[i].text));
    // Requested from the server directly, because the fixture's load() would create the file.
    auto missing =
        f.app.world().resource<AssetServer>().load<AbilityDefIndex>("abilities/missing.ability.json");
    f.settle();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string error = f.failure(handles[i]);
        // An empty message would mean the load did not fail, so the text of the case is printed.
        ASSERT_FALSE(error.empty()) << cases[i].text;
        if (cases[i].error.empty())
            EXPECT_NE(error.find(" at line "), std::string::npos) << error;
        else
            EXPECT_NE(error.find(cases[i].error), std::string::npos) << error;
        // A file-level failure stores no index, not even for the cases that begin with a good
        // definition, and so the id map stays empty as well.
        EXPECT_EQ(f.index(handles[i]), nullptr);
    }
    EXPECT_TRUE(f.app.world().resource<AssetServer>().get_load_state(missing).is_failed());
    EXPECT_TRUE(f.maps().abilities.empty());
}

// A fault inside one definition leaves out that one alone; the log names the file, its place, its
// id, the field and the line.
TEST(AbilityLoading, AFaultyDefinitionCostsOnlyItself) {
    engine::log::CaptureSink logs;
    Fixture f;
    std::string bad_fourth = def("d");
    // Six characters are replaced because the quotes belong to the match. The search finds the key
    // and not the value "Name", which starts with a capital.
    bad_fourth.replace(bad_fourth.find(R"("name")"), 6, R"("nome")");
    std::string long_channel = def("ch");
    // Inserted just before the closing brace, so the new key becomes the last one of the object.
    // The minimum of 3 exceeds the maximum of 2, which is the rule being broken.
    long_channel.insert(long_channel.size() - 1, R"(, "execution": {"min_turns": 3, "max_turns": 2,
        "upkeep_costs": {"action_points": 1}, "interruption": {}, "completion_trigger": "end_of_turn"})");
    auto file = f.load("mixed.ability.json", "[" + def("a") + "," + def("b") + "," + def("c") + "," + bad_fourth +
                                                 "," + def("e") + "," + long_channel + "]");
    auto single = f.load("single.ability.json", R"({"id": "x"})");
    f.settle();
    ASSERT_NE(f.index(file), nullptr) << f.failure(file);
    std::set<std::string> ids;
    for (const auto& [id, handle] : f.index(file)->defs)
        ids.insert(id);
    // "e" follows the faulty fourth definition, so its presence shows that reading goes on after a
    // skip.
    EXPECT_EQ(ids, (std::set<std::string>{"a", "b", "c", "e"}));
    ASSERT_NE(f.index(single), nullptr) << f.failure(single);
    EXPECT_TRUE(f.index(single)->defs.empty());
    EXPECT_EQ(f.maps().abilities.size(), 4u);
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "Skipped definition 3 of abilities/mixed.ability.json "
                                                        "(id \"d\"), field name: missing field `name` at line 1"));
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn,
                              "Skipped definition 5 of abilities/mixed.ability.json (id \"ch\"), field "
                              "execution.min_turns: invalid value: integer `3`, expected at most max_turns (2)"));
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "Skipped definition 0 of abilities/single.ability.json "
                                                        "(id \"x\"), field name: missing field `name`"));
}

TEST(AbilityLoading, LoaderErrorsCarryTheInnerTextUnchanged) {
    // Calls the reader directly, without an app. The array breaks off after a comma, which is a
    // syntax error and not a skipped definition.
    auto syntax = read_ability_def_set("[1,");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().kind, AbilityDefLoaderError::Kind::Json);
    EXPECT_EQ(syntax.error().message(), syntax.error().json.to_string());
    EXPECT_TRUE(syntax.error().json.has_position());
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(syntax.error().debug().rfind("Json(", 0), 0u);
    auto io = AbilityDefLoaderError::from_io("no such file: abilities/x.ability.json");
    EXPECT_EQ(io.message(), "no such file: abilities/x.ability.json");
    // debug() wraps the text in its kind and quotes, while message() hands it on bare.
    EXPECT_EQ(io.debug(), R"(Io("no such file: abilities/x.ability.json"))");
    auto set = read_ability_def_set("true");
    EXPECT_EQ(set.error().message(), "data did not match any variant of untagged enum AbilityDefSet");
    // Nesting beyond 127 levels is refused while parsing.
    std::string deep(128, '[');
    deep += std::string(128, ']');
    EXPECT_NE(read_ability_def_set(deep).error().message().find("recursion limit exceeded"),
              std::string::npos);
    // At 127 levels the text parses. The outer array then has one element, itself an array and no
    // valid definition, so the read succeeds with one skipped entry.
    EXPECT_EQ(read_ability_def_set(std::string(127, '[') + std::string(127, ']'))->skipped.size(), 1u);
}

} // namespace loading_test
