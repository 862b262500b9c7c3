// The whole road from Preload to the main menu on the shipped assets, headless.
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "src/app.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace assets_test;
using duskmere::system::state::GameState;
using engine::app::App;

namespace road_test {

// Drives a complete app frame by frame from Preload through Splash and Loading and checks where it
// ends, once with the shipped assets and once with a copy that lacks one manifest entry. Each step
// waits for the pending loads before it updates, and stops at the first wanted state or after a
// fixed number of frames. The caller gets the state reached, so a timeout shows up as a mismatch.
GameState run_until(App& app, std::initializer_list<GameState> stops, int frames = 60) {
    for (int i = 0; i < frames; ++i) {
        settle_and_update(app);
        GameState s = state_of(app);
        for (GameState stop : stops)
            if (s == stop) return s;
    }
    return state_of(app);
}

// Returns void because gtest's ASSERT macros require it. The change to Loading is only requested
// here and takes effect in a later update.
void walk_to_loading(App& app) {
    ASSERT_EQ(run_until(app, {GameState::Splash}), GameState::Splash);
    // The splash screen's own timer or key asks for Loading; here the test does.
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
}

TEST(Road, ShippedAssetsReachTheMainMenu) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(std::move(defaults));
    // Each update advances the clock by a fixed 16 ms, so the run does not depend on the machine's
    // speed.
    app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(16)));
    engine::log::CaptureSink logs;
    walk_to_loading(app);
    // FullError is also a stop, so a failed load ends the wait at once and is named in the
    // mismatch.
    EXPECT_EQ(run_until(app, {GameState::MainMenu, GameState::FullError}), GameState::MainMenu);
    for (const auto& r : logs.records()) EXPECT_NE(r.level, engine::log::Level::Error) << r.message;

    const auto& h = app.world().resource<duskmere::assets::AssetHandles>();
    const auto& sets = app.world().resource<engine::asset::Assets<engine::anim::AnimationSet>>();
    const auto* human = sets.get(h.get_animation("human").id());
    ASSERT_NE(human, nullptr) << "the entity art arrives with the rest";
    EXPECT_TRUE(human->contains("walk_left"));
    EXPECT_TRUE(h.images.contains("menu_layer_16"));
    EXPECT_TRUE(h.images.contains("test_chest"));
}

TEST(Road, AMissingInterfaceImageEndsInFullError) {
    TempDir disk;
    fs::copy(fs::path(DUSKMERE_SOURCE_DIR) / "assets", disk.path(), fs::copy_options::recursive);
    fs::path manifest = disk.path() / "sprites/interface/images.manifest.json";
    std::stringstream text;
    text << std::ifstream(manifest).rdbuf();
    std::string edited = text.str();
    // The searched text includes the trailing comma, so erasing it leaves valid JSON.
    auto at = edited.find("\"cursors.png\": \"cursors\",");
    ASSERT_NE(at, std::string::npos);
    edited.erase(at, std::string("\"cursors.png\": \"cursors\",").size());
    // The temporary stream closes at the end of the statement, so the edit is on disk before the
    // app starts.
    std::ofstream(manifest, std::ios::trunc) << edited;

    App app = make_app(disk.path());
    // Needed for the required "human" animation, since make_app does not add this plugin.
    app.add_plugins(engine::anim::AnimationAssetPlugin{});
    engine::log::CaptureSink logs;
    walk_to_loading(app);
    EXPECT_EQ(run_until(app, {GameState::MainMenu, GameState::FullError}), GameState::FullError);
    std::vector<std::string> errors;
    for (const auto& r : logs.records())
        if (r.level == engine::log::Level::Error) errors.push_back(r.message);
    EXPECT_EQ(errors, std::vector<std::string>{"Missing required image asset: cursors"});
}

} // namespace road_test
