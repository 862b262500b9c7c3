// Status files through the real asset server and loader, into AssetHandles; and the lint of every
// shipped status file.
#include <filesystem>
#include <set>

#include "duskmere_embedded_assets.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "fixture.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"

namespace stats_test {

namespace fs = std::filesystem;
using abilities::status::def::StatusEffectDefIndex;
using abilities::status::def::StatusEffectDefPlugin;
using duskmere::assets::setup::AssetHandles;

// Waits at most twenty seconds for pending loads, then runs one update so that systems can take up
// what arrived. Loads started by that update are not waited for, which is why callers may settle
// more than once.
void settle(engine::app::App& app) {
    app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
    app.update();
}

TEST(StatusLoading, TheGameLoadsTheShippedFileIntoAssetHandles) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    // One round may not be enough for the statuses to reach AssetHandles, so this repeats until
    // eight are there. The limit of 20 rounds turns a missing file into a failed check below
    // instead of an endless loop.
    for (int i = 0; i < 20 && app.world().resource<AssetHandles>().statuses.size() < 8; ++i)
        settle(app);
    const AssetHandles& handles = app.world().resource<AssetHandles>();
    // This must be an ASSERT, since at("core") further down would throw if the key were absent.
    ASSERT_TRUE(handles.status_files.contains("core"));
    EXPECT_EQ(handles.status_files.size(), 1u);
    std::set<std::string> ids;
    // Copying the keys into an ordered set lets one comparison catch missing and extra ids alike,
    // whatever order the map holds them in.
    for (const auto& [id, handle] : handles.statuses)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"poisoned", "regenerating", "stunned", "silenced", "rooted",
                                          "weakened", "vulnerable", "grievous_wounds"}));
    // The file's index and the single definitions live in separate stores. Eight in each shows
    // that every entry of the index has one definition and that none was added twice.
    const auto* index = app.world().resource<engine::asset::Assets<StatusEffectDefIndex>>().get(
        handles.status_files.at("core").id());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->defs.size(), 8u);
    const auto& defs = app.world().resource<engine::asset::Assets<StatusEffectDef>>();
    EXPECT_EQ(defs.len(), 8u);
    const StatusEffectDef* poisoned = defs.get(handles.statuses.at("poisoned").id());
    ASSERT_NE(poisoned, nullptr);
    EXPECT_EQ(poisoned->description, "Taking poison damage each turn; one stack fades per turn.");
}

// A bare app with the status plugin over a disk folder of fixtures.
struct FixtureFiles {
    // The process id keeps test processes that run at the same time apart. Two fixtures alive in
    // one process would share the folder, and the first one destroyed would delete it for both.
    fs::path dir = fs::temp_directory_path() / ("duskmere_status_files_" + std::to_string(::getpid()));
    engine::app::App app;
    FixtureFiles() {
        fs::create_directories(dir);
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::asset::AssetPlugin{dir.string(), 1});
        // load and handles both reach for this resource, so it has to be in the world before
        // either is called.
        app.insert_resource(AssetHandles{});
        app.add_plugins(StatusEffectDefPlugin{});
    }
    ~FixtureFiles() {
        // With an error_code, remove_all reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    engine::asset::Handle<StatusEffectDefIndex> load(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the asset server is asked to read it.
        std::ofstream(dir / name, std::ios::binary) << text;
        auto handle = app.world().resource<engine::asset::AssetServer>().load<StatusEffectDefIndex>(name);
        // The key is the full file name, for example "single.status.json", while the game's own
        // entry for the shipped file is "core".
        app.world().resource_mut<AssetHandles>().status_files[name] = handle;
        // The second round gives work left over from the first update another wait and another
        // update before the test looks at the results.
        settle(app);
        settle(app);
        return handle;
    }
    // Gives null when no index is stored for the handle, as after a failed load, so tests assert
    // on it before they dereference it.
    const StatusEffectDefIndex* index(const engine::asset::Handle<StatusEffectDefIndex>& h) {
        return app.world().resource<engine::asset::Assets<StatusEffectDefIndex>>().get(h.id());
    }
    const AssetHandles& handles() { return app.world().resource<AssetHandles>(); }
};

TEST(StatusLoading, FilesBecomeIndexesWithLabelledDefinitions) {
    FixtureFiles f;
    // The sink is in place before the first load and gathers the lines of every load in this test,
    // so the checks below name the file they mean.
    engine::log::CaptureSink logs;
    auto empty = f.load("empty.status.json", "[]");
    // An empty array is a successful load with no definitions, unlike a failed load, which leaves
    // no index at all.
    ASSERT_NE(f.index(empty), nullptr);
    EXPECT_TRUE(f.index(empty)->defs.empty());

    // A single object without an array around it is read as a file with one definition.
    auto single = f.load("single.status.json", R"({"id": "lone", "name": "Lone"})");
    ASSERT_NE(f.index(single), nullptr);
    EXPECT_EQ(f.index(single)->defs.size(), 1u);
    EXPECT_TRUE(f.handles().statuses.contains("lone"));

    auto twice =
        f.load("twice.status.json", R"([{"id": "a", "name": "First"}, {"id": "a", "name": "Second"}])");
    ASSERT_NE(f.index(twice), nullptr);
    // Both entries use the id "a", so the index keeps one of them, and the name "Second" shows
    // that it is the later one.
    ASSERT_EQ(f.index(twice)->defs.size(), 1u);
    const auto& defs = f.app.world().resource<engine::asset::Assets<StatusEffectDef>>();
    EXPECT_EQ(defs.get(f.index(twice)->defs.at("a").id())->name, "Second");
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn,
                              "twice.status.json defines \"a\" twice; the later definition is kept"));
    EXPECT_FALSE(logs.contains(engine::log::Level::Warn, "single.status.json"));

    // One unreadable definition leaves out only itself.
    auto partly = f.load("partly.status.json",
                         R"([{"id": "b1", "name": "B"}, {"id": "b2", "name": "B"}, {"id": "b3"}])");
    ASSERT_NE(f.index(partly), nullptr);
    EXPECT_EQ(f.index(partly)->defs.size(), 2u);
    EXPECT_TRUE(f.handles().statuses.contains("b1") && f.handles().statuses.contains("b2"));
    EXPECT_FALSE(f.handles().statuses.contains("b3"));
    // Positions count from zero, so the third entry, the one without a name, is reported as
    // definition 2.
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "Skipped definition 2 of partly.status.json (id \"b3\"), "
                                                        "field name: missing field `name`"));

    // A bare JSON string is neither a definition nor an array of them, so the whole file fails,
    // unlike the partly readable one above.
    auto broken = f.load("broken.status.json", R"("b4")");
    EXPECT_EQ(f.index(broken), nullptr);
    EXPECT_TRUE(f.handles().status_files.contains("broken.status.json")) << "a failed file keeps its handle";
    EXPECT_TRUE(logs.contains("data did not match any variant of untagged enum StatusEffectDefSet"));
}

// ---- the lint of the shipped data -------------------------------------------------------------------

void expect_image_key(const duskmere::gameplay::items::Renderable& icon, const std::set<std::string>& images,
                      const std::string& id) {
    // An icon that is neither an Image nor an ImageAtlas passes without a check.
    if (const auto* image = std::get_if<duskmere::gameplay::items::Renderable::Image>(&icon.value)) {
        EXPECT_TRUE(images.contains(image->key)) << id << ": icon " << image->key;
    }
    if (const auto* cell = std::get_if<duskmere::gameplay::items::Renderable::ImageAtlas>(&icon.value)) {
        EXPECT_TRUE(images.contains(cell->image)) << id << ": icon " << cell->image;
    }
}

// Reads the amount of a Random or a Bonus. Any other kind counts as 0 and therefore passes the
// upper bound in the lint below.
std::int64_t dice_count(const norrick_dice::Dice& dice) {
    if (const auto* r = std::get_if<norrick_dice::Dice::Random>(&dice.kind))
        return r->amount;
    if (const auto* b = std::get_if<norrick_dice::Dice::Bonus>(&dice.kind))
        return b->amount;
    return 0;
}

TEST(StatusDataLint, EveryShippedStatusFileLoadsAndMakesSense) {
    // The image keys the game registers, for icon checks.
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    settle(app);
    // Only the keys are collected, because the lint asks whether an icon names a registered image
    // and does not look at the image itself.
    std::set<std::string> images;
    for (const auto& [key, handle] : app.world().resource<AssetHandles>().images)
        images.insert(key);

    // Declared outside the file loop, so an id used in two different files is caught as well as
    // one repeated within a file.
    std::set<std::string> ids;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(DUSKMERE_SOURCE_DIR) / "assets")) {
        std::string name = entry.path().filename().string();
        // The suffix has no leading dot, so a file named just status.json is linted too.
        if (!entry.is_regular_file() || !name.ends_with("status.json"))
            continue;
        ++files;
        // read_file puts the source folder in front of its argument, so the path found by the walk
        // is first made relative to that folder.
        std::string text = read_file(fs::relative(entry.path(), DUSKMERE_SOURCE_DIR).string());
        auto defs = abilities::status::def::read_status_file(text);
        // An unreadable file ends the whole test here. The streamed error is evaluated only when
        // the check fails, which is the one case where it exists.
        ASSERT_TRUE(defs.has_value()) << name << ": " << defs.error().message();
        // Reading a file tolerates skipped definitions, so the lint has to turn each of them into
        // a failure itself.
        for (const auto& skipped : defs->skipped)
            ADD_FAILURE() << name << ": definition " << skipped.position << " (" << skipped.id << "), field "
                          << skipped.error.path << ": " << skipped.error.to_string();
        for (const StatusEffectDef& d : defs->defs) {
            EXPECT_TRUE(ids.insert(d.id).second) << "status id used twice: " << d.id;
            // The reader accepts a max_stacks of 0, as the "brittle" test status shows, so this
            // check is what keeps it out of the shipped data.
            if (const auto* stack =
                    std::get_if<abilities::status::def::StackingPolicy::Stack>(&d.stacking.value)) {
                EXPECT_GE(stack->max_stacks, 1u) << d.id;
            }
            // The reader also accepts other actions in a tick, such as the push in the "thorned"
            // test status; the rule is enforced here for shipped files.
            for (const auto& action : d.tick) {
                const auto* damage = action.get_if<abilities::actions::DamageAction>();
                const auto* heal = action.get_if<abilities::actions::HealAction>();
                EXPECT_TRUE(damage || heal) << d.id << ": a tick runs only damage and heal actions";
                if (damage) {
                    EXPECT_LE(dice_count(damage->amount), 100) << d.id;
                }
                if (heal) {
                    EXPECT_LE(dice_count(heal->amount), 100) << d.id;
                }
            }
            expect_image_key(d.icon, images, d.id);
        }
    }
    // Without this, a walk that found no files would skip the checks inside the loop.
    EXPECT_GE(files, 1u);
    // Adding or removing a shipped status means changing this count and also the id set and counts
    // in TheGameLoadsTheShippedFileIntoAssetHandles.
    EXPECT_EQ(ids.size(), 8u) << "the shipped statuses are exactly the eight of the core file";
}

} // namespace stats_test
