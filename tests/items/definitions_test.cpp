// Item files: the forms a definition may take, the index a file becomes and the item map that the
// load handler keeps in AssetHandles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"

namespace items_test {

namespace fs = std::filesystem;
using duskmere::assets::setup::AssetHandles;
using duskmere::gameplay::items::Renderable;
using namespace duskmere::gameplay::items::item_def;

void settle(engine::app::App& app) {
    app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
    app.update();
}

struct FormCase {
    const char* what;
    const char* text;
    bool accepted;
    const char* error = ""; // part of the refusal's text
};

TEST(ItemDefinitions, AcceptedAndRefusedForms) {
    const FormCase cases[] = {
        {"minimal", R"({"id": "a", "name": "A", "kind": "material"})", true},
        {"usable with its ability", R"({"id": "a", "name": "A", "kind": {"usable": {"ability": "x"}}})",
         true},
        {"ability as a one-element array", R"({"id": "a", "name": "A", "kind": {"usable": ["x"]}})", true},
        {"unit variant with null", R"({"id": "a", "name": "A", "kind": {"material": null}})", true},
        {"integer weight", R"({"id": "a", "name": "A", "kind": "trade_good", "weight": 1})", true},
        {"largest value", R"({"id": "a", "name": "A", "kind": "material", "value": 4294967295})", true},
        {"unknown keys ignored", R"({"id": "a", "name": "A", "kind": "material", "colour": 3})", true},
        {"array of five", R"(["a", "A", "", null, "material"])", true},
        {"array of seven", R"(["a", "A", "d", "icons", "material", 0.5, 2])", true},
        {"list of two", R"([{"id": "a", "name": "A", "kind": "material"}, ["b", "B", "", null, "material"]])",
         true},
        {"no kind", R"({"id": "a", "name": "A"})", false, "untagged enum ItemDefSet"},
        {"one bad definition in a list",
         R"([{"id": "a", "name": "A", "kind": "material"}, {"id": "b", "name": "B"}])", false,
         "untagged enum ItemDefSet"},
        {"bare usable", R"({"id": "a", "name": "A", "kind": "usable"})", false, "ItemDefSet"},
        {"unknown kind", R"({"id": "a", "name": "A", "kind": "weapon"})", false, "ItemDefSet"},
        {"negative value", R"({"id": "a", "name": "A", "kind": "material", "value": -1})", false,
         "ItemDefSet"},
        {"fractional value", R"({"id": "a", "name": "A", "kind": "material", "value": 2.5})", false,
         "ItemDefSet"},
        {"value past u32", R"({"id": "a", "name": "A", "kind": "material", "value": 4294967296})", false,
         "ItemDefSet"},
        {"null description", R"({"id": "a", "name": "A", "kind": "material", "description": null})", false,
         "ItemDefSet"},
        {"atlas icon without index",
         R"({"id": "a", "name": "A", "kind": "material", "icon": {"image": "icons", "atlas": "icons"}})",
         false, "ItemDefSet"},
        {"array of four", R"(["a", "A", "", null])", false, "ItemDefSet"},
        {"array of eight", R"(["a", "A", "", null, "material", 0.5, 2, 9])", false, "ItemDefSet"},
        {"duplicate key", R"({"id": "a", "id": "b", "name": "A", "kind": "material"})", false, "ItemDefSet"},
        {"trailing value", R"({"id": "a", "name": "A", "kind": "material"} {})", false, "trailing"},
        {"malformed", R"({"id": "a", )", false, "line 1"},
    };
    for (const FormCase& c : cases) {
        auto read = read_item_file(c.text);
        EXPECT_EQ(read.has_value(), c.accepted) << c.what;
        if (!c.accepted && !read) {
            EXPECT_NE(read.error().message().find(c.error), std::string::npos)
                << c.what << ": " << read.error().message();
        }
    }
}

TEST(ItemDefinitions, FieldsAndDefaults) {
    auto minimal = read_item_file(R"({"id": "a", "name": "A", "kind": "material"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ((*minimal)[0], (ItemDef{"a", "A", "", Renderable{}, ItemKind{ItemKind::Material{}}, 0.0f, 0}));

    auto full = read_item_file(
        R"(["p", "Potion", "[b]x[/b]", {"image": "icons", "atlas": "icons", "index": 3331}, {"usable": ["heal"]}, 1, 25])");
    ASSERT_TRUE(full);
    const ItemDef& p = (*full)[0];
    ASSERT_NE(p.kind.usable(), nullptr);
    EXPECT_EQ(p.kind.usable()->ability, "heal");
    EXPECT_EQ(p.kind.label(), "Usable");
    EXPECT_EQ(p.icon, (Renderable{Renderable::ImageAtlas{"icons", "icons", 3331}}));
    EXPECT_EQ(p.weight, 1.0f);
    EXPECT_EQ(p.value, 25u);
    EXPECT_EQ(p.description, "[b]x[/b]");

    auto image = read_item_file(R"({"id": "a", "name": "A", "kind": "trade_good", "icon": "icons"})");
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)[0].icon, (Renderable{Renderable::Image{"icons"}}));
    EXPECT_EQ((*image)[0].kind.label(), "Trade Goods");
}

TEST(ItemDefinitions, TheGameLoadsTheShippedFileIntoAssetHandles) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    for (int i = 0; i < 20 && app.world().resource<AssetHandles>().items.size() < 3; ++i)
        settle(app);
    const AssetHandles& handles = app.world().resource<AssetHandles>();
    ASSERT_EQ(handles.item_files.size(), 1u);
    ASSERT_TRUE(handles.item_files.contains("core_items"));
    std::set<std::string> ids;
    for (const auto& [id, handle] : handles.items)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"orc_tooth", "bone_shard", "minor_healing_potion"}));
    const auto& defs = app.world().resource<engine::asset::Assets<ItemDef>>();
    const ItemDef* tooth = find_item_def(handles, defs, "orc_tooth");
    ASSERT_NE(tooth, nullptr);
    EXPECT_EQ(tooth->description, "Looks more like a [b]horn[/b]. Good thing this is just a test item");
    EXPECT_EQ(find_item_def(handles, defs, "nothing"), nullptr);
}

// A bare app with the item plugin over a disk folder of fixtures.
struct FixtureFiles {
    fs::path dir = fs::temp_directory_path() / ("duskmere_item_files_" + std::to_string(::getpid()));
    engine::app::App app;
    FixtureFiles() {
        fs::create_directories(dir);
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::asset::AssetPlugin{dir.string(), 1});
        app.insert_resource(AssetHandles{});
        app.add_plugins(ItemDefPlugin{});
    }
    ~FixtureFiles() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    engine::asset::Handle<ItemDefIndex> load(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        auto handle = app.world().resource<engine::asset::AssetServer>().load<ItemDefIndex>(name);
        app.world().resource_mut<AssetHandles>().item_files[name] = handle;
        settle(app);
        settle(app);
        return handle;
    }
    const ItemDef* def(std::string_view id) {
        return find_item_def(app.world().resource<AssetHandles>(),
                             app.world().resource<engine::asset::Assets<ItemDef>>(), id);
    }
};

TEST(ItemDefinitions, FilesBecomeIndexesAndTheLaterFileWinsAnId) {
    FixtureFiles f;
    auto twice = f.load("twice.item.json", R"([{"id": "a", "name": "First", "kind": "material"},
                                               {"id": "a", "name": "Second", "kind": "material"}])");
    const auto* index = f.app.world().resource<engine::asset::Assets<ItemDefIndex>>().get(twice.id());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->defs.size(), 1u);
    ASSERT_NE(f.def("a"), nullptr);
    EXPECT_EQ(f.def("a")->name, "Second");

    f.load("later.item.json", R"({"id": "a", "name": "Later", "kind": "trade_good"})");
    ASSERT_NE(f.def("a"), nullptr);
    EXPECT_EQ(f.def("a")->name, "Later");

    auto broken = f.load("broken.item.json", R"({"id": "b", "name": "B"})");
    EXPECT_EQ(f.def("b"), nullptr);
    EXPECT_TRUE(f.app.world().resource<engine::asset::AssetServer>().get_load_state(broken.id()).is_failed());
    EXPECT_EQ(f.def("a")->name, "Later") << "a failed file leaves the others alone";
}

} // namespace items_test
