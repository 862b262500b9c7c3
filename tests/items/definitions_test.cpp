// Item files: the forms a definition may take, the index a file becomes and the item map that the
// load handler keeps in AssetHandles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/spawning/template_file.hpp"

namespace items_test {

namespace fs = std::filesystem;
using duskmere::assets::setup::AssetHandles;
using duskmere::gameplay::items::Renderable;
using namespace duskmere::gameplay::items::item_def;

// Waits for the loads under way, with a limit of twenty seconds, then runs one update so that
// systems can react to them. Loads which that update starts are not waited for, so callers that
// depend on such follow-up work call this more than once.
void settle(engine::app::App& app) {
    app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
    app.update();
}

// How a text fares: its definition reads, is skipped (with the field and the refusal named), or the
// whole file fails.
enum class Outcome : std::uint8_t { Reads, Skipped, FileFails };

// One text and what should become of it. The path is compared whole, the error only as a part of
// the message, so an error left empty would match any refusal.
struct FormCase {
    const char* what;
    const char* text;
    Outcome outcome;
    const char* path = "";  // of a skipped definition
    const char* error = ""; // part of the refusal's text
};

// Each text holds at most one definition, so a case ends with one definition read, one skipped, or
// an error for the file as a whole.
TEST(ItemDefinitions, AcceptedAndRefusedForms) {
    using enum Outcome;
    // The array form lists id, name, description, icon, kind, weight and value in that order. The
    // last two may be left out, so five to seven elements are accepted; four lack the kind, and
    // eight belong to no field, hence the empty path. Columns count from 1 and point at the first
    // character of the faulty value: in the "heavy" case the quote stands in column 56. For a
    // missing field they point at the opening brace of the object that lacks it.
    const FormCase cases[] = {
        {"minimal", R"({"id": "a", "name": "A", "kind": "material"})", Reads},
        {"usable with its ability", R"({"id": "a", "name": "A", "kind": {"usable": {"ability": "x"}}})", Reads},
        {"ability as a one-element array", R"({"id": "a", "name": "A", "kind": {"usable": ["x"]}})", Reads},
        {"unit variant with null", R"({"id": "a", "name": "A", "kind": {"material": null}})", Reads},
        {"integer weight", R"({"id": "a", "name": "A", "kind": "trade_good", "weight": 1})", Reads},
        {"weightless", R"({"id": "a", "name": "A", "kind": "trade_good", "weight": 0})", Reads},
        {"largest value", R"({"id": "a", "name": "A", "kind": "material", "value": 4294967295})", Reads},
        {"unknown keys ignored", R"({"id": "a", "name": "A", "kind": "material", "colour": 3})", Reads},
        {"array of five", R"(["a", "A", "", null, "material"])", Reads},
        {"array of seven", R"(["a", "A", "d", "icons", "material", 0.5, 2])", Reads},
        {"no kind", R"({"id": "a", "name": "A"})", Skipped, "kind", "missing field `kind`"},
        {"bare usable", R"({"id": "a", "name": "A", "kind": "usable"})", Skipped, "kind",
         "expected struct variant"},
        {"ability of the wrong type", R"({"id": "a", "name": "A", "kind": {"usable": {"ability": 4}}})", Skipped,
         "kind.usable.ability", "invalid type: integer `4`, expected a string at line 1 column 57"},
        {"unknown kind", R"({"id": "a", "name": "A", "kind": "weapon"})", Skipped, "kind", "unknown variant"},
        {"weight as a word", R"({"id": "a", "name": "A", "kind": "material", "weight": "heavy"})", Skipped,
         "weight", "invalid type: string \"heavy\", expected f32 at line 1 column 56"},
        {"negative weight", R"({"id": "a", "name": "A", "kind": "material", "weight": -0.5})", Skipped, "weight",
         "invalid value: floating point `-0.5`, expected a weight of 0 or more at line 1 column 56"},
        {"negative weight in the array form", R"(["a", "A", "", null, "material", -2])", Skipped, "weight",
         "invalid value: integer `-2`, expected a weight of 0 or more at line 1 column 34"},
        {"weight past f32", R"({"id": "a", "name": "A", "kind": "material", "weight": 1e308})", Skipped, "weight",
         "invalid value: floating point `1e308`, expected f32"},
        {"negative value", R"({"id": "a", "name": "A", "kind": "material", "value": -1})", Skipped, "value",
         "expected u32"},
        {"fractional value", R"({"id": "a", "name": "A", "kind": "material", "value": 2.5})", Skipped, "value",
         "expected u32"},
        {"value past u32", R"({"id": "a", "name": "A", "kind": "material", "value": 4294967296})", Skipped,
         "value", "expected u32"},
        {"null description", R"({"id": "a", "name": "A", "kind": "material", "description": null})", Skipped,
         "description", "expected a string"},
        {"atlas icon without index",
         R"({"id": "a", "name": "A", "kind": "material", "icon": {"image": "icons", "atlas": "icons"}})", Skipped,
         "icon.index", "missing field `index` at line 1 column 54"},
        {"icon that is no form at all", R"({"id": "a", "name": "A", "kind": "material", "icon": 4})", Skipped,
         "icon", "data did not match any variant of untagged enum Renderable at line 1 column 54"},
        {"array of four", R"(["a", "A", "", null])", Skipped, "kind", "invalid length 4"},
        {"array of eight", R"(["a", "A", "", null, "material", 0.5, 2, 9])", Skipped, "", "invalid length 8"},
        {"duplicate key", R"({"id": "a", "id": "b", "name": "A", "kind": "material"})", Skipped, "id",
         "duplicate field `id`"},
        {"empty id", R"({"id": "", "name": "A", "kind": "material"})", Skipped, "id",
         "invalid value: string \"\", expected a non-empty id at line 1 column 8"},
        {"not a definition at all", R"("potion")", FileFails, "", "untagged enum ItemDefSet"},
        {"a number", "7", FileFails, "", "untagged enum ItemDefSet"},
        {"trailing value", R"({"id": "a", "name": "A", "kind": "material"} {})", FileFails, "", "trailing"},
        {"malformed", R"({"id": "a", )", FileFails, "", "line 1"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = read_item_file(c.text);
        // A failed file has no lists of definitions to look at, so the case ends here, before read
        // is dereferenced.
        if (c.outcome == Outcome::FileFails) {
            ASSERT_FALSE(read);
            EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
            continue;
        }
        // An assertion rather than an expectation, because the lines below dereference read.
        ASSERT_TRUE(read) << read.error().message();
        if (c.outcome == Outcome::Reads) {
            EXPECT_EQ(read->defs.size(), 1u);
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(read->skipped.empty()) << read->skipped.front().error.to_string();
            continue;
        }
        EXPECT_TRUE(read->defs.empty());
        ASSERT_EQ(read->skipped.size(), 1u);
        // The field's path and the refusal are checked separately, so a right message attached to
        // the wrong field still fails.
        EXPECT_EQ(read->skipped[0].error.path, c.path);
        EXPECT_NE(read->skipped[0].error.to_string().find(c.error), std::string::npos)
            << read->skipped[0].error.to_string();
    }
}

// A fault in one definition of a list leaves the others; the skipped one keeps its place and id.
TEST(ItemDefinitions, OneBadDefinitionCostsOnlyItself) {
    // Positions 0 and 2 read; 1, 3 and 4 do not. The indentation inside the raw string is part of
    // the text: the second line has 35 spaces before its brace, which gives column 36 below.
    // Re-indenting these lines changes the expected column.
    auto read = read_item_file(R"([{"id": "a", "name": "A", "kind": "material"},
                                   {"id": "b", "name": "B"},
                                   ["c", "C", "", null, "trade_good"],
                                   5,
                                   {"name": "no id", "kind": "material"}])");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->defs.size(), 2u);
    EXPECT_EQ(read->defs[0].id, "a");
    EXPECT_EQ(read->defs[1].id, "c");
    ASSERT_EQ(read->skipped.size(), 3u);
    // Positions count the elements of the array, read or not, from 0.
    EXPECT_EQ(read->skipped[0].position, 1u);
    // The id is recovered although the definition was refused, so that a warning can name it.
    EXPECT_EQ(read->skipped[0].id, "b");
    EXPECT_EQ(read->skipped[0].error.to_string(), "missing field `kind` at line 2 column 36");
    EXPECT_EQ(read->skipped[1].position, 3u);
    // A bare number has neither an id nor a field to blame, so both stay empty; the object without
    // an id below has an empty id too, but its path names the missing field.
    EXPECT_EQ(read->skipped[1].id, "");
    EXPECT_EQ(read->skipped[1].error.path, "");
    EXPECT_EQ(read->skipped[2].position, 4u);
    EXPECT_EQ(read->skipped[2].id, "");
    EXPECT_EQ(read->skipped[2].error.path, "id");
    // An empty list is a valid file with nothing in it, not a failure.
    auto empty = read_item_file("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->defs.empty() && empty->skipped.empty());
}

// A stray value at the head of a list costs only itself; a text at the head is taken for an id only
// when the array reads as one definition, or when no element reads as one and a plain value follows
// the head (its own fault shows).
TEST(ItemDefinitions, AStrayHeadOfAListCostsOnlyItself) {
    // One definition in the object form and one in the array form, joined into the lists below, so
    // that both forms are tried after a stray head.
    const std::string a = R"({"id": "a", "name": "A", "kind": "material"})";
    const std::string b = R"(["b", "B", "", null, "trade_good"])";
    struct Case {
        std::string text;
        std::vector<std::string> ids;        // read, in order
        std::vector<std::size_t> skipped;    // positions left out
        // Left empty when the case does not check the field.
        std::string first_path = "";         // field of the first one left out
    };
    // The array of "p" with an icon and a usable kind reads as one definition although it contains
    // objects. With "heavy" for its weight it no longer reads, but the plain "P" after the head
    // marks it as one definition, so one fault at weight is expected and not six. In ["x", "y", a]
    // a plain value also follows the head, yet a reads as a definition, so it is a list. In the
    // last case an object follows "x", so it is a list of two faulty entries.
    const Case cases[] = {
        {"[5, " + a + ", " + b + "]", {"a", "b"}, {0}},
        {"[null, " + a + ", " + b + "]", {"a", "b"}, {0}},
        {"[true, " + a + "]", {"a"}, {0}},
        {R"(["x", )" + a + ", " + b + "]", {"a", "b"}, {0}},
        {R"(["x", "y", )" + a + "]", {"a"}, {0, 1}},
        {"[" + a + R"(, "x", 5])", {"a"}, {1, 2}},
        {R"(["p", "P", "", {"image": "icons", "atlas": "icons", "index": 3}, {"usable": ["heal"]}])", {"p"}, {}},
        {R"(["p", "P", "", {"image": "icons", "atlas": "icons", "index": 3}, "material", "heavy"])", {}, {0}, "weight"},
        {R"([5, "A", "", null, "material"])", {}, {0}, "id"},
        {R"(["x", {"name": "no id", "kind": "material"}])", {}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_item_file(c.text);
        ASSERT_TRUE(read) << read.error().message();
        // Collected into vectors so that order and number are compared along with the values.
        std::vector<std::string> ids;
        for (const ItemDef& def : read->defs)
            ids.push_back(def.id);
        EXPECT_EQ(ids, c.ids);
        std::vector<std::size_t> skipped;
        for (const auto& s : read->skipped)
            skipped.push_back(s.position);
        EXPECT_EQ(skipped, c.skipped);
        // The comparison above does not stop the test, so the list may still be unexpectedly empty
        // here; the check keeps the index valid.
        if (!c.first_path.empty() && !read->skipped.empty()) {
            EXPECT_EQ(read->skipped[0].error.path, c.first_path) << read->skipped[0].error.to_string();
        }
    }
}

// The warnings a file's skipped definitions give, or the file's own failure.
template <class Read> std::vector<std::string> skipped_warnings(const Read& read, const char* file) {
    // Matches none of the expected warning lists, so a file that fails outright shows up as a
    // plain mismatch.
    if (!read)
        return {"fails"};
    // Only names the file in the warnings; the text was already parsed from memory and nothing is
    // read from disk here.
    const auto path = engine::asset::AssetPath::parse(file);
    // In place before the first warning is issued, since the function's result is made from what
    // this sink records.
    engine::log::CaptureSink logs;
    for (const auto& skipped : read->skipped)
        duskmere::gameplay::definitions::warn_skipped(*path, skipped);
    std::vector<std::string> lines;
    for (const auto& record : logs.records())
        lines.push_back(record.message);
    return lines;
}

// A stray text heading a list whose every entry is faulty: each entry's own fault is reported with its
// place, id, field and line, in each kind of definition file, not the refusal of the whole array
// taken for one definition.
TEST(ItemDefinitions, AStrayHeadBeforeFaultyEntriesReportsEachEntry) {
    using Warnings = std::vector<std::string> (*)(const char* text, const char* file);
    // The reader is a plain function pointer, so one table can hold cases for all three kinds of
    // file.
    struct Case {
        Warnings read;
        const char* file;
        const char* text;
        std::vector<std::string> warnings;
    };
    // The three readers return different types; each lambda turns its result into a list of
    // strings, and having no captures it converts to the shared pointer type.
    const Warnings items = [](const char* text, const char* file) {
        return skipped_warnings(read_item_file(text), file);
    };
    const Warnings statuses = [](const char* text, const char* file) {
        return skipped_warnings(duskmere::gameplay::abilities::status::def::read_status_file(text), file);
    };
    const Warnings templates = [](const char* text, const char* file) {
        return skipped_warnings(duskmere::spawning::template_file::read_template_file(text), file);
    };
    const Case cases[] = {
        {items,
         "x.item.json",
         R"(["x",
            {"id": "c", "name": 3, "kind": "material"},
            {"id": "d", "name": "D", "kind": "nonsense"}])",
         {"Skipped definition 0 of x.item.json: invalid type: string \"x\", expected struct ItemDef at line "
          "1 "
          "column 2",
          "Skipped definition 1 of x.item.json (id \"c\"), field name: invalid type: integer `3`, expected a "
          "string "
          "at line 2 column 33",
          "Skipped definition 2 of x.item.json (id \"d\"), field kind: unknown variant `nonsense`, expected "
          "one of "
          "`usable`, `material`, `trade_good` at line 3 column 46"}},
        {items,
         "rows.item.json",
         R"(["x",
            ["c", 3, "", null, "material"],
            ["d", "D", "", null]])",
         {"Skipped definition 0 of rows.item.json: invalid type: string \"x\", expected struct ItemDef at "
          "line 1 "
          "column 2",
          "Skipped definition 1 of rows.item.json (id \"c\"), field name: invalid type: integer `3`, "
          "expected a "
          "string at line 2 column 19",
          "Skipped definition 2 of rows.item.json (id \"d\"), field kind: invalid length 4, expected struct "
          "ItemDef "
          "with 7 elements at line 3 column 13"}},
        {statuses,
         "x.status.json",
         R"(["x",
            {"id": "c", "name": 3},
            {"id": "d"}])",
         {"Skipped definition 0 of x.status.json: invalid type: string \"x\", expected struct "
          "StatusEffectDef at "
          "line 1 column 2",
          "Skipped definition 1 of x.status.json (id \"c\"), field name: invalid type: integer `3`, expected "
          "a "
          "string at line 2 column 33",
          "Skipped definition 2 of x.status.json (id \"d\"), field name: missing field `name` at line 3 "
          "column 13"}},
        {templates,
         "x.tm.json",
         R"(["x",
            {"id": "c", "size": -1},
            {"id": "d", "health": "lots"}])",
         {"Skipped definition 0 of x.tm.json: invalid type: string \"x\", expected struct SpawnTemplateFile "
          "at line "
          "1 column 2",
          "Skipped definition 1 of x.tm.json (id \"c\"), field size: invalid value: integer `-1`, expected "
          "u32 at "
          "line 2 column 33",
          "Skipped definition 2 of x.tm.json (id \"d\"), field health: invalid type: string \"lots\", "
          "expected i32 "
          "at line 3 column 35"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Whole lists are compared, so an extra, missing or reordered warning fails as well as a
        // wrong text.
        EXPECT_EQ(c.read(c.text, c.file), c.warnings);
    }
}

TEST(ItemDefinitions, FieldsAndDefaults) {
    auto minimal = read_item_file(R"({"id": "a", "name": "A", "kind": "material"})");
    // Both conditions are needed before defs[0] may be read.
    ASSERT_TRUE(minimal && minimal->defs.size() == 1);
    // What the file leaves out becomes an empty description, a default icon, weight 0 and value 0.
    EXPECT_EQ(minimal->defs[0], (ItemDef{"a", "A", "", Renderable{}, ItemKind{ItemKind::Material{}}, 0.0f, 0}));

    // The array form with all seven elements. The integer 1 has to become the float 1.0, and the
    // one-element array ["heal"] fills the ability of the usable kind.
    auto full = read_item_file(
        R"(["p", "Potion", "[b]x[/b]", {"image": "icons", "atlas": "icons", "index": 3331}, {"usable": ["heal"]}, 1, 25])");
    ASSERT_TRUE(full && full->defs.size() == 1);
    const ItemDef& p = full->defs[0];
    // Checked first because usable() returns a pointer that the next line dereferences.
    ASSERT_NE(p.kind.usable(), nullptr);
    EXPECT_EQ(p.kind.usable()->ability, "heal");
    EXPECT_EQ(p.kind.label(), "Usable");
    EXPECT_EQ(p.icon, (Renderable{Renderable::ImageAtlas{"icons", "icons", 3331}}));
    EXPECT_EQ(p.weight, 1.0f);
    EXPECT_EQ(p.value, 25u);
    EXPECT_EQ(p.description, "[b]x[/b]");

    // An icon given as a bare string becomes a plain image; the object with an atlas and an index
    // above became an atlas image.
    auto image = read_item_file(R"({"id": "a", "name": "A", "kind": "trade_good", "icon": "icons"})");
    ASSERT_TRUE(image && image->defs.size() == 1);
    EXPECT_EQ(image->defs[0].icon, (Renderable{Renderable::Image{"icons"}}));
    // The label is display text and differs from the file's keyword trade_good.
    EXPECT_EQ(image->defs[0].kind.label(), "Trade Goods");
}

TEST(ItemDefinitions, TheGameLoadsTheShippedFileIntoAssetHandles) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    // Stops as soon as three items are present. The limit of 20 rounds lets a load that yields too
    // few items end in failed checks instead of an endless loop.
    for (int i = 0; i < 20 && app.world().resource<AssetHandles>().items.size() < 3; ++i)
        settle(app);
    const AssetHandles& handles = app.world().resource<AssetHandles>();
    ASSERT_EQ(handles.item_files.size(), 1u);
    ASSERT_TRUE(handles.item_files.contains("core_items"));
    std::set<std::string> ids;
    // Gathered into a set so that the check does not depend on the order in which the map is
    // walked.
    for (const auto& [id, handle] : handles.items)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"orc_tooth", "bone_shard", "minor_healing_potion"}));
    const auto& defs = app.world().resource<engine::asset::Assets<ItemDef>>();
    // The lookup needs both resources: AssetHandles leads from the id to a handle, and Assets
    // holds the definition behind it. An unknown id gives null, as the last check shows.
    const ItemDef* tooth = find_item_def(handles, defs, "orc_tooth");
    ASSERT_NE(tooth, nullptr);
    EXPECT_EQ(tooth->description, "Looks more like a [b]horn[/b]. Good thing this is just a test item");
    EXPECT_EQ(find_item_def(handles, defs, "nothing"), nullptr);
}

// A bare app with the item plugin over a disk folder of fixtures.
struct FixtureFiles {
    // The process id keeps test processes that run side by side out of each other's folders.
    // Fixtures within one process share the name, so they depend on the destructor emptying it and
    // must not overlap.
    fs::path dir = fs::temp_directory_path() / ("duskmere_item_files_" + std::to_string(::getpid()));
    engine::app::App app;
    FixtureFiles() {
        // The folder exists before AssetPlugin is given its path, and AssetHandles is inserted
        // before the item plugin, whose load handler keeps the item map there.
        fs::create_directories(dir);
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::asset::AssetPlugin{dir.string(), 1});
        app.insert_resource(AssetHandles{});
        app.add_plugins(ItemDefPlugin{});
    }
    ~FixtureFiles() {
        // With an error code remove_all reports a failed deletion instead of throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Writes the text as a file, loads it and registers it as an item file under its own name. On
    // return the outcome can be checked, whether the file loaded or failed.
    engine::asset::Handle<ItemDefIndex> load(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the server is asked for it.
        std::ofstream(dir / name, std::ios::binary) << text;
        auto handle = app.world().resource<engine::asset::AssetServer>().load<ItemDefIndex>(name);
        app.world().resource_mut<AssetHandles>().item_files[name] = handle;
        // Two rounds: the second waits for whatever the first update set going and gives systems
        // another update to act on it.
        settle(app);
        settle(app);
        return handle;
    }
    // Looks the definition up afresh on each call. The tests call it again after a load instead of
    // keeping the pointer, since the id may then belong to another definition.
    const ItemDef* def(std::string_view id) {
        return find_item_def(app.world().resource<AssetHandles>(),
                             app.world().resource<engine::asset::Assets<ItemDef>>(), id);
    }
};

TEST(ItemDefinitions, FilesBecomeIndexesAndTheLaterFileWinsAnId) {
    FixtureFiles f;
    // Within one file the later of two definitions with the same id wins, so the index holds one
    // entry and its name is "Second".
    auto twice = f.load("twice.item.json", R"([{"id": "a", "name": "First", "kind": "material"},
                                               {"id": "a", "name": "Second", "kind": "material"}])");
    const auto* index = f.app.world().resource<engine::asset::Assets<ItemDefIndex>>().get(twice.id());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->defs.size(), 1u);
    ASSERT_NE(f.def("a"), nullptr);
    EXPECT_EQ(f.def("a")->name, "Second");

    // The same id from another file loaded afterwards replaces the entry in the item map.
    f.load("later.item.json", R"({"id": "a", "name": "Later", "kind": "trade_good"})");
    ASSERT_NE(f.def("a"), nullptr);
    EXPECT_EQ(f.def("a")->name, "Later");

    // The definition has no kind and is skipped, but its file still counts as loaded.
    auto broken = f.load("broken.item.json", R"({"id": "b", "name": "B"})");
    EXPECT_EQ(f.def("b"), nullptr);
    EXPECT_TRUE(f.app.world().resource<engine::asset::AssetServer>().get_load_state(broken.id()).is_loaded())
        << "the file loads, without its one unreadable definition";
    // A bare string is no definition and no list, so here the file itself fails, unlike the one
    // before.
    auto failed = f.load("failed.item.json", R"("b")");
    EXPECT_TRUE(f.app.world().resource<engine::asset::AssetServer>().get_load_state(failed.id()).is_failed());
    EXPECT_EQ(f.def("a")->name, "Later") << "a failed file leaves the others alone";
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so the caller has to check for the content it expects.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped item file with one wrong field: the other items still load with their icons, weights
// and values, and the log names the file, the definition, its id, the field and the line.
TEST(ItemDefinitions, AWrongFieldLeavesOutOnlyItsItemAndTheLogSaysWhere) {
    std::string text = slurp(fs::path(DUSKMERE_SOURCE_DIR) / "assets/items/core.item.json");
    const std::string potion_weight = "\"weight\": 0.5";
    // Without a match, replace would be given npos as its position and throw; stopping here gives
    // a clear failure instead, also when the file could not be read.
    ASSERT_NE(text.find(potion_weight), std::string::npos);
    // Changes the first weight of 0.5 in the file, which therefore has to be the potion's. The
    // replacement adds no line break, so line numbers stay those of the shipped file.
    text.replace(text.find(potion_weight), potion_weight.size(), "\"weight\": \"heavy\"");

    FixtureFiles f;
    // Created before the load so that it records the warnings given while the file is read.
    engine::log::CaptureSink logs;
    f.load("core.item.json", text);
    ASSERT_NE(f.def("orc_tooth"), nullptr);
    EXPECT_FLOAT_EQ(f.def("orc_tooth")->weight, 0.1f);
    EXPECT_EQ(f.def("orc_tooth")->value, 3u);
    ASSERT_NE(f.def("bone_shard"), nullptr);
    EXPECT_EQ(f.def("minor_healing_potion"), nullptr);
    // Positions count from 0, so definition 2 is the third. The line and column are those of the
    // shipped file, and an edit that moves the potion's weight changes this text.
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn,
                              "Skipped definition 2 of core.item.json (id \"minor_healing_potion\"), field weight: "
                              "invalid type: string \"heavy\", expected f32 at line 26 column 15"));
}

// Once the item and ability files have loaded, a usable item whose ability no file defines is named
// once, with its file, and so is one whose ability's definition an ability file held but refused,
// with that file; an item whose ability exists, and the other kinds, are not.
TEST(ItemDefinitions, AUsableItemWithoutItsAbilityIsNamedOnce) {
    FixtureFiles f;
    f.app.add_plugins(duskmere::gameplay::abilities::ability_def::AbilityDefPlugin{});
    fs::create_directories(f.dir / "abilities");
    fs::copy_file(fs::path(DUSKMERE_SOURCE_DIR) / "assets/abilities/status_spells.ability.json",
                  f.dir / "abilities/spells.ability.json");
    // Fizzle has only an id and a name and is refused, so the ability exists in a file but not
    // among the loaded definitions.
    std::ofstream(f.dir / "abilities/broken.ability.json", std::ios::binary)
        << R"([{"id": "fizzle", "name": "Fizzle"}])";
    // One item for each outcome: potion uses an ability from the copied file, dud one that appears
    // in no file, flat the refused one, and rock uses none.
    std::ofstream(f.dir / "bag.item.json", std::ios::binary)
        << R"([{"id": "potion", "name": "P", "kind": {"usable": {"ability": "use_minor_healing_potion"}}},
              {"id": "dud", "name": "D", "kind": {"usable": {"ability": "no_such_ability"}}},
              {"id": "flat", "name": "F", "kind": {"usable": {"ability": "fizzle"}}},
              {"id": "rock", "name": "R", "kind": "material"}])";
    // Does not go through f.load, which settles after each file. Here the item file and both
    // ability files are registered before the first update, so none of them is missing when the
    // items are checked.
    auto& server = f.app.world().resource<engine::asset::AssetServer>();
    auto& handles = f.app.world().resource_mut<AssetHandles>();
    // The key "bag" differs from the file name on purpose of the check below: the warning is
    // expected to give the path, bag.item.json, not the key.
    handles.item_files["bag"] = server.load<ItemDefIndex>("bag.item.json");
    handles.ability_files["spells"] =
        server.load<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>("abilities/spells.ability.json");
    handles.ability_files["broken"] =
        server.load<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>(
            "abilities/broken.ability.json");

    engine::log::CaptureSink logs;
    // Several rounds, so that a warning repeated on later updates would appear as an extra line
    // and fail the comparison.
    for (int i = 0; i < 4; ++i)
        settle(f.app);
    std::vector<std::string> unknown;
    // Keeps only the warnings about items; the one for the skipped definition of fizzle starts
    // with other words.
    for (const auto& record : logs.records())
        if (record.message.starts_with("Item "))
            unknown.push_back(record.message);
    // The exact list proves three things: each faulty item is named once, in the order of the
    // file, and potion and rock are not named. The two messages differ because only fizzle has a
    // file that tried to define it.
    EXPECT_EQ(unknown,
              (std::vector<std::string>{
                  "Item \"dud\" of bag.item.json uses the ability \"no_such_ability\", which no ability "
                  "file defines",
                  "Item \"flat\" of bag.item.json uses the ability \"fizzle\", whose definition in "
                  "abilities/broken.ability.json did not load",
              }));
}

} // namespace items_test
