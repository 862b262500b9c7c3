// Ability files through the real loader inside a headless App: one definition or many, the file-level
// failures, sub-assets by id, and the copy of index entries into an id map.
#include "engine/asset/plugin.hpp"
#include "src/gameplay/abilities/ability_def.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

using namespace duskmere::gameplay::abilities::ability_def;
using namespace engine::asset;
namespace fs = std::filesystem;
using engine::app::App;

namespace loading_test {

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("duskmere_abilities_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path_ / "abilities");
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / "abilities" / name, std::ios::binary) << text;
    }
    std::string root() const { return path_.string(); }

  private:
    fs::path path_;
};

std::string def(std::string_view id, std::string_view name = "Name") {
    return R"({"id": ")" + std::string(id) + R"(", "name": ")" + std::string(name) +
           R"(", "category": "spell", "targeting": {"origin": "caster", "range": "self_only", "selection": "unit",
       "filters": {"require_visible": true, "require_walkable_tile": true, "allowed_factions": [], "allowed_kinds": []},
       "aim_rules": {"shape": "single_tile", "rotation_mode": "fixed", "stop_on_blocker": true}},
       "visuals": {"caster_animation": {"animation": "attack"}}})";
}

// The id map a handler fills, standing in for the registry's two ability maps.
struct IdMaps {
    std::unordered_map<std::string, Handle<AbilityDefIndex>> files;
    std::unordered_map<std::string, Handle<AbilityDef>> defs;
};
void copy_ability_handles(engine::ecs::MessageReader<AssetEvent<AbilityDefIndex>> events,
                          engine::ecs::Res<Assets<AbilityDefIndex>> indexes, engine::ecs::ResMut<IdMaps> maps) {
    duskmere::gameplay::definitions::copy_definition_handles<AbilityDef>(events, *indexes, maps->files, maps->defs);
}

struct Fixture {
    TempDir dir;
    App app;
    Fixture() {
        app.add_plugins(engine::app::HeadlessPlugins{}, AssetPlugin{dir.root(), 2}, AbilityDefPlugin{});
        app.init_resource<IdMaps>();
        app.add_systems(engine::app::Update, &copy_ability_handles);
    }
    Handle<AbilityDefIndex> load(const std::string& name, const std::string& text) {
        dir.write(name, text);
        auto handle = app.world().resource<AssetServer>().load<AbilityDefIndex>("abilities/" + name);
        app.world().resource_mut<IdMaps>().files.insert_or_assign(name, handle);
        return handle;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            app.world().resource<AssetServer>().wait_for_pending_loads(std::chrono::seconds(10));
            app.update();
        }
    }
    const AbilityDefIndex* index(const Handle<AbilityDefIndex>& h) { return app.world().resource<Assets<AbilityDefIndex>>().get(h); }
    const AbilityDef* def(const Handle<AbilityDef>& h) { return app.world().resource<Assets<AbilityDef>>().get(h); }
    std::string failure(const Handle<AbilityDefIndex>& h) {
        auto state = app.world().resource<AssetServer>().get_load_state(h);
        return state.is_failed() ? state.error()->message : "";
    }
    const IdMaps& maps() { return app.world().resource<IdMaps>(); }
};

TEST(AbilityLoading, OneDefinitionOrManyBecomeSubAssetsById) {
    Fixture f;
    auto one = f.load("one.ability.json", def("firebolt"));
    auto many = f.load("many.ability.json", "[" + def("a") + "," + def("b", "First") + "," + def("b", "Second") + "]");
    auto none = f.load("none.ability.json", " [ ]\n");
    // The array form of one definition is tried as a definition first.
    auto positional = f.load("array.ability.json", R"(["arr", "Arr", "", "skill", [], null, [1], [true, false, []],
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
    f.settle();
    EXPECT_EQ(f.def(by_label)->id, "a");
    EXPECT_EQ(f.app.world().resource<Assets<AbilityDef>>().len(), 4u);

    // Both load events of each index were handled; every id is there once.
    std::vector<std::string> ids;
    for (const auto& [id, handle] : f.maps().defs)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "arr", "b", "firebolt"}));
    EXPECT_EQ(f.def(f.maps().defs.at("b"))->name, "Second");
}

TEST(AbilityLoading, FileLevelFailures) {
    Fixture f;
    const std::string set_error = "data did not match any variant of untagged enum AbilityDefSet";
    struct Case {
        std::string text;
        std::string error;  // empty: a JSON syntax error with a position
    };
    std::string bad_fourth = def("d");
    bad_fourth.replace(bad_fourth.find(R"("name")"), 6, R"("nome")");
    const Case cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"[" + def("x") + "] x", ""},
        {"[" + def("x") + "] []", ""},
        {"null", set_error},
        {"5", set_error},
        {R"("firebolt")", set_error},
        {R"({"id": "x"})", set_error},
        {"[" + def("a") + "," + def("b") + "," + def("c") + "," + bad_fourth + "," + def("e") + "]", set_error},
    };
    std::vector<Handle<AbilityDefIndex>> handles;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        handles.push_back(f.load("bad" + std::to_string(i) + ".ability.json", cases[i].text));
    auto missing = f.app.world().resource<AssetServer>().load<AbilityDefIndex>("abilities/missing.ability.json");
    f.settle();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string error = f.failure(handles[i]);
        ASSERT_FALSE(error.empty()) << cases[i].text;
        if (cases[i].error.empty())
            EXPECT_NE(error.find(" at line "), std::string::npos) << error;
        else
            EXPECT_NE(error.find(cases[i].error), std::string::npos) << error;
        EXPECT_EQ(f.index(handles[i]), nullptr);
    }
    EXPECT_TRUE(f.app.world().resource<AssetServer>().get_load_state(missing).is_failed());
    EXPECT_TRUE(f.maps().defs.empty());  // not even the four good ids of the refused file
}

TEST(AbilityLoading, LoaderErrorsCarryTheInnerTextUnchanged) {
    auto syntax = read_ability_def_set("[1,");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().kind, AbilityDefLoaderError::Kind::Json);
    EXPECT_EQ(syntax.error().message(), syntax.error().json.to_string());
    EXPECT_TRUE(syntax.error().json.has_position());
    EXPECT_EQ(syntax.error().debug().rfind("Json(", 0), 0u);
    auto io = AbilityDefLoaderError::from_io("no such file: abilities/x.ability.json");
    EXPECT_EQ(io.message(), "no such file: abilities/x.ability.json");
    EXPECT_EQ(io.debug(), R"(Io("no such file: abilities/x.ability.json"))");
    auto set = read_ability_def_set("{}");
    EXPECT_EQ(set.error().message(), "data did not match any variant of untagged enum AbilityDefSet");
    // Nesting beyond 127 levels is refused while parsing.
    std::string deep(128, '[');
    deep += std::string(128, ']');
    EXPECT_NE(read_ability_def_set(deep).error().message().find("recursion limit exceeded"), std::string::npos);
    EXPECT_EQ(read_ability_def_set(std::string(127, '[') + std::string(127, ']')).error().message(),
              "data did not match any variant of untagged enum AbilityDefSet");
}

} // namespace loading_test
