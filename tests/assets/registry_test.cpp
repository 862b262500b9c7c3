// The asset registry: accessors and their stop, the fixed registration, the load-state fold and
// the loading sequence.
#include "engine/asset/plugin.hpp"
#include "engine/log/log.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/assets/manifest.hpp"
#include "src/assets/texture_atlas_loader.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

using namespace assets_test;
using duskmere::assets::AssetHandles;
using duskmere::system::state::GameState;
using engine::app::App;
using engine::asset::AssetServer;
using engine::asset::Font;
using engine::asset::Handle;
using engine::asset::Image;
using engine::asset::LoadState;
using engine::asset::TextureAtlasLayout;

namespace registry_test {

// Checks the asset registry from the inside out: first the AssetHandles maps filled by hand, then
// the fold that reduces a map of handles to one load state, and finally the game states that act
// on that result. The early tests need no app or only a few requested files; the later ones set
// NextState and run frames until the expected state appears or a bound is reached. Fatal stops are
// turned into strings and log output is captured, so exact wording can be compared. Many tests
// depend on whether a request comes before or after the last settled frame, as that decides
// between finished and still loading.
struct IdKey {
    int n;
};

} // namespace registry_test

// Makes IdKey{7} print as "id7", which lets the accessors take it as a key. The specialization has
// to stand outside registry_test, in a namespace that encloses fmt, and ahead of the first use
// that would instantiate it; hence the namespace is closed and reopened around it.
template <>
struct fmt::formatter<registry_test::IdKey> : fmt::formatter<int> {
    // Parsing of the format spec is inherited from the int formatter. Only the output is replaced,
    // so width or base given in a spec have no effect.
    auto format(const registry_test::IdKey& k, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "id{}", k.n);
    }
};

namespace registry_test {

// Runs f while fatal stops are thrown as exceptions and returns the message of the stop. If f
// returns normally the result is "(no stop)", which matches no expected message, so a missing stop
// shows up as a plain comparison failure. The throwing mode is tied to the local guard and covers
// only this call.
std::string stop_message(const std::function<void()>& f) {
    engine::log::ThrowOnFatal fatal;
    try {
        f();
    } catch (const engine::log::FatalError& e) {
        return e.message;
    }
    return "(no stop)";
}

template <class T>
Handle<T> weak_handle(std::uint32_t index) {
    // A weak handle made from a bare index needs neither a server nor a stored asset, which is
    // enough for tests that only compare handles.
    return Handle<T>::weak(engine::asset::AssetId<T>{engine::asset::AssetIndex{index, 0}});
}

TEST(Accessors, KeyFormsFindTheSameHandleAndMissingKeysStopWithTheKnownKeys) {
    AssetHandles h;
    // The indices differ within each asset type, so an accessor that returned the wrong entry
    // would fail the comparison.
    h.images["lit"] = weak_handle<Image>(3);
    h.images["id7"] = weak_handle<Image>(4);
    h.fonts["default"] = weak_handle<Font>(1);
    h.fonts["light"] = weak_handle<Font>(2);

    EXPECT_EQ(h.get_image("lit"), h.images["lit"]);
    EXPECT_EQ(h.get_image(std::string("lit")), h.images["lit"]);
    // The key is looked up by its formatted text, so 7 finds the entry stored as "id7".
    EXPECT_EQ(h.get_image(IdKey{7}), h.images["id7"]);
    EXPECT_EQ(h.try_get_image("lit"), h.images["lit"]);
    // The try_ forms report a missing key as an empty optional and do not stop the program, also
    // when the whole map is empty.
    EXPECT_FALSE(h.try_get_image("nope").has_value());
    EXPECT_FALSE(h.try_get_animation("human").has_value());

    // Two fonts are registered and the map's iteration order is not fixed, so either order of the
    // listed keys is accepted.
    std::string font = stop_message([&] { h.get_font("bold"); });
    EXPECT_TRUE(font == "\n\nTried to fetch fonts asset with a missing key: bold.\nPossible keys: default, light\n\n" ||
                font == "\n\nTried to fetch fonts asset with a missing key: bold.\nPossible keys: light, default\n\n")
        << font;

    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // These maps are empty, so the list of possible keys is empty too, but the space after the
    // colon remains. The missing key is quoted in its formatted form, "id2" for IdKey{2}.
    const Case cases[] = {
        {[&] { h.get_atlas("x"); }, "\n\nTried to fetch atlas asset with a missing key: x.\nPossible keys: \n\n"},
        {[&] { h.get_animation(IdKey{2}); },
         "\n\nTried to fetch animations asset with a missing key: id2.\nPossible keys: \n\n"},
        {[&] { h.get_spawn_template_file("wolf"); },
         "\n\nTried to fetch spawn_template_file asset with a missing key: wolf.\nPossible keys: \n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(stop_message(c.call), c.message);
}

TEST(Registration, EnteringPreloadRegistersTheFixedListAndManifests) {
    TempDir disk;
    App app = make_app(disk.path());
    // One frame is enough to enter Preload. There is no wait for the workers, because a handle is
    // in its map as soon as it is requested, whether or not its file has arrived.
    app.update();
    const auto& h = app.world().resource<AssetHandles>();
    EXPECT_EQ(h.images.size(), 10u);
    EXPECT_EQ(h.atlas.size(), 12u);
    EXPECT_EQ(h.fonts.size(), 2u);
    EXPECT_EQ(h.manifest.size(), 3u);
    EXPECT_EQ(h.entity_manifest.size(), 1u);
    for (const char* key : {"splash_logo", "structures_interior", "icons", "combat_icons", "ability_icons",
                            "duskmere_lands_normal"})
        EXPECT_TRUE(h.images.contains(key)) << key;
    for (const char* key : {"interface_sprites", "ability_sprites", "static_sprites"})
        EXPECT_TRUE(h.manifest.contains(key)) << key;

    // The normal map's layout is the sheet's own file: one loaded layout under two keys.
    EXPECT_EQ(h.atlas.at("structures_interior"), h.atlas.at("structures_interior_normal"));
    // Guards the check above against passing merely because all layout handles compare equal.
    EXPECT_NE(h.atlas.at("structures_interior"), h.atlas.at("structures_exterior"));

    // The layouts read below are looked up right after that single frame, so they have to be in
    // storage already, without any wait for a worker.
    const auto& layouts = app.world().resource<engine::asset::Assets<TextureAtlasLayout>>();
    const TextureAtlasLayout* cursors = layouts.get(h.get_atlas("cursors").id());
    ASSERT_NE(cursors, nullptr);
    ASSERT_EQ(cursors->len(), 4u);
    // The four cursor frames lie in a row, each 32 wide: frame 3 starts at 3 * 32 = 96 and ends at
    // 128.
    EXPECT_EQ(cursors->textures[3], (engine::math::URect{{96, 0}, {128, 32}}));
    const TextureAtlasLayout* button = layouts.get(h.get_atlas("button_basic").id());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->len(), 4u);
    // Button frames are 12 wide and 13 high, so frame 1 spans 12 to 24 on x.
    EXPECT_EQ(button->textures[1], (engine::math::URect{{12, 0}, {24, 13}}));
    EXPECT_EQ(layouts.get(h.get_atlas("panel_active").id())->len(), 2u);
}

// ---- the load-state fold ---------------------------------------------------------------------

// A file listing other files it depends on, one per line.
struct Bundle {
    // The handles are untyped, so the list itself does not tie a bundle to one asset type.
    std::vector<engine::asset::UntypedHandle> parts;
};
struct BundleLoader {
    using Asset = Bundle;
    std::vector<std::string> extensions() const { return {"bundle"}; }
    // Cuts the text into lines and requests each one as a layout through the load context, which
    // makes the parts dependencies of the bundle. A read error is passed on unchanged, and an
    // empty file gives an empty bundle.
    std::expected<Bundle, std::string> load(engine::asset::Reader& reader, engine::asset::LoadContext& ctx) const {
        auto bytes = reader.read_all();
        if (!bytes) return std::unexpected(bytes.error());
        Bundle b;
        std::string_view text = bytes->text();
        while (!text.empty()) {
            auto end = text.find('\n');
            // Without a final newline end is npos, and substr then takes all the remaining text as
            // the last line.
            std::string_view line = text.substr(0, end);
            if (!line.empty()) b.parts.push_back(ctx.load<TextureAtlasLayout>(line).untyped());
            // The npos case needs its own branch: npos + 1 wraps to 0, which would hand back the
            // same text and never end the loop. For "a\nb" the text becomes "b" and then empty.
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
        return b;
    }
};

// The only frame covers exactly the 8x8 sheet, so this layout loads without a warning.
const std::string GOOD_LAYOUT = R"({"size": [8, 8], "textures": [{"min": [0, 0], "max": [8, 8]}]})";

// Puts the handles into `map` so that they come out in the given order when the map is iterated.
template <class T>
void place_in_iteration_order(duskmere::assets::setup::HandleMap<T>& map, std::vector<Handle<T>> in_order) {
    map.clear();
    // All keys are inserted first, with default handles. The second loop only assigns to existing
    // entries, so nothing is rehashed and a later walk over the map meets the handles in the same
    // order.
    for (std::size_t i = 0; i < in_order.size(); ++i) map["k" + std::to_string(i)] = {};
    std::size_t i = 0;
    for (auto& [key, handle] : map) handle = in_order[i++];
}

TEST(LoadState, TheFirstEntryNotLoadedDecidesAMap) {
    TempDir disk;
    disk.write("good.atlas.json", GOOD_LAYOUT);
    disk.write("bad.atlas.json", "{\"size\": [8]}");
    // The bundle itself is readable, but its second part does not exist, so it can fail only
    // through a dependency.
    disk.write("broken.bundle", "good.atlas.json\nmissing.atlas.json\n");
    App app = make_app(disk.path(), false);
    // Bundle is known only to these tests, so its storage and its loader are registered here by
    // hand.
    engine::asset::init_asset<Bundle>(app);
    engine::asset::register_asset_loader(app, BundleLoader{});
    app.add_plugins(duskmere::assets::texture_atlas_loader::plugin);
    const AssetServer& server = server_of(app);

    auto good = server.load<TextureAtlasLayout>("good.atlas.json");
    auto bad = server.load<TextureAtlasLayout>("bad.atlas.json");
    auto broken = server.load<Bundle>("broken.bundle");
    settle_and_update(app);
    // The bundle's parts become known only while it is being read; the second pass lets their
    // outcome reach the bundle's own state.
    settle_and_update(app);
    // No frame runs after this request, so the handle stays in the loading state for all the folds
    // below.
    auto loading = server.load<TextureAtlasLayout>("later.atlas.json");  // not published yet
    ASSERT_TRUE(server.get_load_state(loading).is_loading());

    using duskmere::assets::setup::fold_load_states;
    using duskmere::assets::setup::HandleMap;
    HandleMap<TextureAtlasLayout> map;
    EXPECT_TRUE(fold_load_states(map, server).is_loaded()) << "an empty map is loaded";

    place_in_iteration_order(map, {good, good});
    EXPECT_TRUE(fold_load_states(map, server).is_loaded());
    // The same three handles give different answers in different orders: here the loading entry
    // comes before the failed one and decides, while in the next arrangement the failed one comes
    // first.
    place_in_iteration_order(map, {good, loading, bad});
    EXPECT_TRUE(fold_load_states(map, server).is_loading()) << "a later failure stays hidden";
    place_in_iteration_order(map, {good, bad, loading});
    EXPECT_TRUE(fold_load_states(map, server).is_failed());
    // The default handle and the weak copy of the failed one are both passed over, which leaves
    // only the good layout to count.
    place_in_iteration_order(map, {Handle<TextureAtlasLayout>(), bad.clone_weak(), good});
    EXPECT_TRUE(fold_load_states(map, server).is_loaded()) << "weak handles are skipped";

    HandleMap<Bundle> bundles{{"b", broken}};
    LoadState dep = fold_load_states(bundles, server);
    ASSERT_TRUE(dep.is_failed()) << dep.to_string();
    // The reported error has to name the missing part, not just the bundle that listed it.
    EXPECT_NE(dep.error()->message.find("missing.atlas.json"), std::string::npos) << dep.error()->message;
}

TEST(LoadState, CheckVisitsTheWaitedForMapsInOrderAndIgnoresDefinitionFiles) {
    TempDir disk;
    disk.write("bad.atlas.json", "[1, 2, 3]");
    App app = make_app(disk.path(), false);
    app.add_plugins(duskmere::assets::texture_atlas_loader::plugin);
    const AssetServer& server = server_of(app);
    auto logo = server.load<Image>("splash_logo.png");
    auto bad_layout = server.load<TextureAtlasLayout>("bad.atlas.json");
    // Definition types nobody registered here: their loads fail at once.
    auto abilities = server.load<duskmere::gameplay::abilities::ability_def::AbilityDefIndex>("a.ability.json");
    auto templates = server.load<duskmere::spawning::template_file::SpawnTemplateFileIndex>("t.tm.json");
    settle_and_update(app);
    settle_and_update(app);
    // Requested after the last settled frame, so the font is still loading in the check that
    // includes it.
    auto font_loading = server.load<Font>("fonts/merlin.otf");

    engine::log::CaptureSink logs;
    AssetHandles h;
    h.images["splash_logo"] = logo;
    h.ability_files["bow"] = abilities;
    // Only the loaded logo counts here; the failed ability definition is in the registry but
    // changes neither flag.
    auto check = h.check_load_state(server);
    EXPECT_TRUE(check.loaded);
    EXPECT_FALSE(check.failed) << "definition files never hold up or fail the load";

    h.fonts["default"] = font_loading;
    h.atlas["broken"] = bad_layout;
    // With one map still loading and another failed, the check reports both: not loaded and
    // failed. Only the failure is logged, which is why a single record is expected.
    check = h.check_load_state(server);
    EXPECT_FALSE(check.loaded);
    EXPECT_TRUE(check.failed);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_TRUE(logs.records()[0].message.starts_with("Failed to load atlas assets: ")) << logs.records()[0].message;

    // A failed spawn-template file only leaves its templates out: it neither fails the loading
    // nor holds it up.
    h.atlas.clear();
    h.fonts.clear();
    h.template_files["beholder"] = templates;
    // Drops the atlas failure logged earlier, which would otherwise break the check for an empty
    // log below.
    logs.clear();
    check = h.check_load_state(server);
    EXPECT_TRUE(check.loaded);
    EXPECT_FALSE(check.failed);
    EXPECT_TRUE(logs.records().empty());
}

// A failure's text quotes paths that data files name (a manifest's image, say); the check's line
// must not carry their control characters to the terminal.
TEST(LoadState, TheCheckEscapesWhatTheDataSays) {
    TempDir disk;
    App app = make_app(disk.path(), false);
    // The name holds a real escape character and a real newline. The hex escape ends at the
    // bracket, which is not a hex digit. No such image exists, so the load fails and its error
    // quotes the name.
    auto image = server_of(app).load<Image>("gone\x1b[2J\n.png");
    settle_and_update(app);
    ASSERT_TRUE(server_of(app).get_load_state(image).is_failed());

    engine::log::CaptureSink logs;
    AssetHandles h;
    h.images["evil"] = image;
    auto check = h.check_load_state(server_of(app));
    ASSERT_TRUE(check.failed);
    ASSERT_EQ(logs.records().size(), 1u);
    const std::string& line = logs.records()[0].message;
    EXPECT_EQ(line.find_first_of("\x1b\n"), std::string::npos) << line;
    // The control characters must remain visible as text: the doubled backslashes here stand for a
    // literal \x1b and \n in the line.
    EXPECT_NE(line.find("\\x1b[2J\\n"), std::string::npos) << line;
    // The returned error is the same escaped text that was logged, so code that shows it gets no
    // raw control characters either.
    EXPECT_EQ(check.error, line);
}

// ---- the loading sequence --------------------------------------------------------------------

TEST(LoadingSequence, SplashFromMemoryThenFullErrorWithoutTheDiskFolder) {
    TempDir disk;
    // The disk folder is never created, so whatever loads comes from the embedded set.
    App app = make_app(disk.path() / "absent");
    engine::log::CaptureSink logs;
    // Each pass is one settled frame. The bound of ten makes a stuck sequence fail the assertion
    // below and not hang the test.
    for (int i = 0; i < 10 && state_of(app) != GameState::Splash; ++i) settle_and_update(app);
    ASSERT_EQ(state_of(app), GameState::Splash);
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    for (int i = 0; i < 10 && state_of(app) != GameState::FullError; ++i) settle_and_update(app);
    EXPECT_EQ(state_of(app), GameState::FullError);
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "Failed to load image assets: "));
}

TEST(LoadingSequence, AFailedSplashImageStopsTheProgram) {
    TempDir disk;
    App app = make_app(disk.path());
    app.update();
    // Point the key at a file that does not exist anywhere.
    auto missing = server_of(app).load<Image>("nowhere/splash.png");
    // This has to follow the first update, because entering Preload fills the key and would
    // replace an earlier value.
    app.world().resource_mut<AssetHandles>().images["splash_logo"] = missing;
    // The frames run inside stop_message because the fatal stop is raised during an update and can
    // be caught only there.
    std::string message = stop_message([&] {
        for (int i = 0; i < 5; ++i) settle_and_update(app);
    });
    EXPECT_TRUE(message.starts_with("Failed to load splash logo: ")) << message;
}

// In the frame a manifest arrives, the files it lists must already count.
TEST(LoadingSequence, TheCheckWaitsForTheFilesAManifestLists) {
    TempDir disk;
    disk.write("sprites/ui/images.manifest.json", R"({"images": {"nowhere.png": "ghost"}})");
    App app = make_app(disk.path(), false);
    app.add_plugins(duskmere::assets::AssetsPluginGroup{});
    app.update();  // Preload: the fixed list is registered; keep only one manifest
    auto& h = app.world().resource_mut<AssetHandles>();
    // Dropping the fixed list matters: its images are absent from the temporary folder and would
    // produce the same error line, whether or not the manifest's image was ever requested.
    h = AssetHandles{};
    h.manifest["ui"] = server_of(app).load<duskmere::assets::manifest::AssetManifest>("sprites/ui/images.manifest.json");
    // Moves straight on to Loading, without waiting for the splash screen.
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    engine::log::CaptureSink logs;
    for (int i = 0; i < 10 && state_of(app) != GameState::FullError; ++i) settle_and_update(app);
    EXPECT_EQ(state_of(app), GameState::FullError);
    // FullError alone would prove little, since missing required keys lead there too. An empty
    // image map counts as loaded, so a check made too early would find nothing wrong with the
    // images; only this line shows that "ghost" was requested and counted.
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "Failed to load image assets: "))
        << "the check ran before the manifest's image was requested";
}

TEST(LoadingSequence, MissingCodeNamedKeysEndInFullErrorOneLineEach) {
    AssetHandles h;
    auto lines = duskmere::assets::setup::missing_required_keys(h);
    const auto& keys = duskmere::assets::setup::required_keys();
    // With an empty registry each required key yields its own line, so the count is the sum over
    // the four lists.
    EXPECT_EQ(lines.size(), keys.images.size() + keys.atlas.size() + keys.animations.size() + keys.fonts.size());
    EXPECT_EQ(lines.front(), "Missing required image asset: splash_logo");
    // Default handles are enough, because only the presence of a key is tested here and not
    // whether its asset loaded.
    for (const auto& k : keys.images) h.images[k] = {};
    for (const auto& k : keys.atlas) h.atlas[k] = {};
    for (const auto& k : keys.fonts) h.fonts[k] = {};
    // Animations are the one group left unfilled, and "human" is the only key it requires.
    EXPECT_EQ(duskmere::assets::setup::missing_required_keys(h),
              std::vector<std::string>{"Missing required animation asset: human"});
}

} // namespace registry_test
