#pragma once
// Shared fixtures of the game's asset tests: a temporary asset folder and a headless app with the
// game's embedded set, that folder as disk fallback, the game states and the asset plugins.
#include "duskmere_embedded_assets.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "src/assets/plugin_group.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/system/state.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace assets_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("duskmere_assets_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const std::string& relative, const std::string& bytes) const {
        fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void copy_from(const fs::path& source, const std::string& relative) const {
        fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    }

private:
    fs::path path_;
};

inline engine::app::App make_app(const fs::path& disk, bool with_assets_group = true) {
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{},
                    engine::asset::EmbeddedAssetPlugin{&register_embedded_assets_registry},
                    engine::asset::AssetPlugin{disk.string(), 1}, duskmere::system::state::plugin);
    // The registration also requests the definition files, whose asset types their plugins register.
    if (with_assets_group)
        app.add_plugins(duskmere::assets::AssetsPluginGroup{},
                        duskmere::gameplay::abilities::ability_def::AbilityDefPlugin{},
                        duskmere::gameplay::abilities::status::def::StatusEffectDefPlugin{},
                        duskmere::gameplay::items::item_def::ItemDefPlugin{});
    return app;
}

inline const engine::asset::AssetServer& server_of(engine::app::App& app) {
    return app.world().resource<engine::asset::AssetServer>();
}

// One frame after the workers have finished what was requested so far.
inline void settle_and_update(engine::app::App& app) {
    server_of(app).wait_for_pending_loads(std::chrono::seconds(20));
    app.update();
}

inline duskmere::system::state::GameState state_of(engine::app::App& app) {
    return app.world().resource<engine::app::State<duskmere::system::state::GameState>>().value;
}

} // namespace assets_test
