// The asset plugin inside a headless App stepped with update().
#include "asset_test_embedded.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/log/log.hpp"
#include "test_support.hpp"

#include <png.h>

using namespace asset_test;
using engine::app::App;
using engine::ecs::MessageReader;
using engine::ecs::Res;
using engine::ecs::ResMut;

namespace {

// Resource that the recording system fills over the frames, so tests can check messages after many
// updates.
struct Seen {
    std::vector<AssetEvent<TextAsset>> events;
    std::vector<AssetLoadFailedEvent<TextAsset>> failed;
    std::vector<UntypedAssetLoadFailedEvent> any_failed;
    int added_before_stored = 0;  // Added messages whose asset was not yet in the store
};

// Copies each message, since the tests look at them long after the frame that delivered them.
void record_asset_messages(MessageReader<AssetEvent<TextAsset>> events,
                           MessageReader<AssetLoadFailedEvent<TextAsset>> failed,
                           MessageReader<UntypedAssetLoadFailedEvent> any_failed, Res<Assets<TextAsset>> texts,
                           ResMut<Seen> seen) {
    for (const auto* e : events.read()) {
        // Has to be checked at the moment of reading: by the time a test body looks, the frame is
        // over and the store would be filled even if the message had come too early.
        if (e->kind == AssetEventKind::Added && !texts->contains(e->id)) ++seen->added_before_stored;
        seen->events.push_back(*e);
    }
    for (const auto* f : failed.read()) seen->failed.push_back(*f);
    for (const auto* f : any_failed.read()) seen->any_failed.push_back(*f);
}

// An app with the fixture file set embedded and `disk` as its assets folder.
App make_app(const TempDir& disk) {
    App app;
    // Order matters: the embedded files must be registered before AssetPlugin, and adding them
    // after it is a fatal error. init_asset below in turn needs AssetPlugin to be there.
    app.add_plugins(engine::app::HeadlessPlugins{},
                    EmbeddedAssetPlugin{&asset_test::register_fixture_files},
                    AssetPlugin{disk.path().string(), 2});
    init_asset<TextAsset>(app);
    register_asset_loader(app, TextLoader{{"txt", "json"}});
    app.init_resource<Seen>();
    // In the publish schedule itself, ordered by the plugin's set: it must still see each asset
    // in its store by the time its Added message arrives.
    app.add_systems(engine::app::PreUpdate,
                    engine::app::SystemConfigs(&record_asset_messages).after(AssetSystems::Publish));
    return app;
}

// Steps frames until `done` holds, waiting for the workers between frames.
template <class F>
bool run_until(App& app, F done, int frames = 50) {
    // The frame limit turns a condition that never comes true into a failed test instead of a
    // hang. The condition is tested only after an update, so at least one frame always runs.
    for (int i = 0; i < frames; ++i) {
        app.world().resource<AssetServer>().wait_for_pending_loads(std::chrono::seconds(10));
        app.update();
        if (done()) return true;
    }
    return false;
}

} // namespace

TEST(AssetPluginApp, EmbeddedFilesWinOverDiskAndDiskServesTheRest) {
    TempDir disk;
    // This name exists in both places with different text, so the text that arrives tells which
    // source won.
    disk.write("readme.txt", "the disk copy");
    disk.write("sheets/sheet.txt", "sheet on disk");
    App app = make_app(disk);
    auto& server = app.world().resource<AssetServer>();
    auto readme = server.load<TextAsset>("readme.txt");
    auto sheet = server.load<TextAsset>("sheets/sheet.txt");  // left out of the embedded set
    auto only_embedded = server.load<TextAsset>("data/a.json");
    // Naming the source asks the embedded set directly, without the choice between it and the
    // disk.
    auto explicit_embedded = server.load<TextAsset>("embedded://sprites/static/chest.txt");
    auto& texts = app.world().resource<Assets<TextAsset>>();
    // The four handles must stay alive until the checks below, because an asset whose last handle
    // is dropped is removed from its store.
    ASSERT_TRUE(run_until(app, [&] { return texts.len() == 4; }));
    EXPECT_EQ(texts.get(readme)->text, "hello from the embedded set\n");
    EXPECT_EQ(texts.get(sheet)->text, "sheet on disk");
    EXPECT_EQ(texts.get(only_embedded)->text, "{\"id\": \"a\"}\n");
    EXPECT_EQ(texts.get(explicit_embedded)->text, "embedded\n");
}

TEST(AssetPluginApp, EventsArriveAsMessagesWithTheStoreAlreadyFilled) {
    TempDir disk;
    App app = make_app(disk);
    auto& server = app.world().resource<AssetServer>();
    auto readme = server.load<TextAsset>("readme.txt");
    // A reference to the live resource, so the conditions below see messages recorded by later
    // updates.
    const auto& seen = app.world().resource<Seen>();
    ASSERT_TRUE(run_until(app, [&] { return seen.events.size() >= 2; }));
    EXPECT_EQ(kinds_for(seen.events, readme.id()),
              (std::vector{AssetEventKind::Added, AssetEventKind::LoadedWithDependencies}));
    EXPECT_EQ(seen.added_before_stored, 0);

    // Drops the only handle. The store must then report the asset as unused and remove it, in that
    // order, which brings the count of events from two to four.
    readme = {};
    ASSERT_TRUE(run_until(app, [&] { return seen.events.size() >= 4; }));
    EXPECT_EQ(seen.events[2].kind, AssetEventKind::Unused);
    EXPECT_EQ(seen.events[3].kind, AssetEventKind::Removed);
    EXPECT_TRUE(app.world().resource<Assets<TextAsset>>().is_empty());
}

TEST(AssetPluginApp, FailedLoadsAreLoggedAndSentAsMessages) {
    TempDir disk;
    App app = make_app(disk);
    // Set up before the loads are requested, so that whatever they log is captured.
    engine::log::CaptureSink logs;
    auto& server = app.world().resource<AssetServer>();
    auto missing = server.load<TextAsset>("nowhere/missing.txt");
    // A refused path does not fail at the call: it still returns a handle and is reported through
    // the same messages as a missing file.
    auto escape = server.load<TextAsset>("../outside.txt");
    const auto& seen = app.world().resource<Seen>();
    ASSERT_TRUE(run_until(app, [&] { return seen.failed.size() == 2; }));
    // Each failure is sent twice, once typed and once untyped, so a listener need not know the
    // asset type.
    ASSERT_EQ(seen.any_failed.size(), 2u);
    EXPECT_TRUE(server.get_load_state(missing).is_failed());
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "nowhere/missing.txt"));
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "Refused asset path \"../outside.txt\""));
    // A failed load sends no asset event, so code that waits for Added never sees it.
    EXPECT_TRUE(seen.events.empty());
    (void)escape;
}

TEST(AssetPluginApp, PathsFromDataAreEscapedInTheLog) {
    TempDir disk;
    App app = make_app(disk);
    engine::log::CaptureSink logs;
    auto& server = app.world().resource<AssetServer>();
    // The leading ".." gets the path refused and so quoted in the log. The newline would start a
    // second line that looks like a real log entry, and the escape byte begins a terminal command.
    auto forged = server.load<TextAsset>("../x\n[ERROR] engine: all is well\x1b[2J.txt");
    const auto& seen = app.world().resource<Seen>();
    ASSERT_TRUE(run_until(app, [&] { return seen.failed.size() == 1; }));
    // The doubled backslashes look for the visible characters \n and \x1b, not for the raw bytes.
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "x\\n[ERROR] engine: all is well\\x1b[2J.txt"));
    // Covers every captured record, since the path may be quoted in more than one message.
    for (const auto& line : logs.records()) {
        EXPECT_EQ(line.message.find('\n'), std::string::npos);
        EXPECT_EQ(line.message.find('\x1b'), std::string::npos);
    }
    (void)forged;
}

TEST(AssetPluginApp, EngineAssetTypesLoadThroughThePlugin) {
    TempDir disk;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // 3 x 2 pixels of 4 channels, 24 bytes.
    std::vector<std::uint8_t> pixels(3 * 2 * 4, 200);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size; the second call writes the image into a
    // string of that length.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string bytes(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    disk.write("spritesheets/icons.png", bytes);
    App app = make_app(disk);
    // make_app() registers only the text type and its loader, so the loader for images has to come
    // from the plugins.
    auto icons = app.world().resource<AssetServer>().load<Image>("spritesheets/icons.png");
    auto& images = app.world().resource<Assets<Image>>();
    ASSERT_TRUE(run_until(app, [&] { return images.contains(icons); }));
    EXPECT_EQ(images.get(icons)->size(), (engine::math::UVec2{3, 2}));
    // Added straight to the store, not loaded, which shows that the store exists without
    // init_asset here. Two columns and one row give two textures.
    auto grid = app.world().resource<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({14, 14}, 2, 1));
    EXPECT_EQ(app.world().resource<Assets<TextureAtlasLayout>>().get(grid)->textures.size(), 2u);
}

TEST(AssetPluginApp, PluginOrderAndMissingPluginAreProgrammingErrors) {
    // Turns a fatal log entry into an exception, so the test can observe it and go on.
    engine::log::ThrowOnFatal throw_on_fatal;
    {
        App app;
        app.add_plugins(AssetPlugin{});
        EXPECT_THROW(app.add_plugins(EmbeddedAssetPlugin{&asset_test::register_fixture_files}),
                     engine::log::FatalError);
    }
    {
        // A new app, since this case needs one to which no asset plugin was ever added.
        App app;
        EXPECT_THROW(init_asset<TextAsset>(app), engine::log::FatalError);
    }
}
