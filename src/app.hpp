#pragma once
// Program entry and the assembly of the whole application.
#include "engine/app/app.hpp"

#include <cstdint>
#include <string>

namespace duskmere {

// The primary window: fixed in code, there is no settings file.
struct WindowSettings {
    std::string title = "Duskmere";
    std::string app_id = "dev.norrick.duskmere"; // window name the desktop shell identifies the game by
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    float scale_factor = 1.0f;
    bool vsync = false;
};

// The presence-service application identifier of this deployment.
inline constexpr std::uint64_t PRESENCE_APPLICATION_ID = 1'342'177'280'000'000'000ull;

inline constexpr std::string_view LOG_FILTER = "warn,duskmere=debug,norrick_gridcore=debug";

// The engine's default plugins configured for this game.
struct EngineDefaults {
    WindowSettings window;
    // Tests assemble the same application without opening a window or touching the GPU.
    bool headless = false;
    engine::app::PluginGroupBuilder build();
};

// Picks sprites by their bounding rectangle, whatever the alpha under the pointer.
struct PickingConfigPlugin {
    void build(engine::app::App&) {}
    void finish(engine::app::App& app);
};

// Creates the application and adds every plugin in its fixed order; does not run it.
engine::app::App build_app(EngineDefaults defaults);
// Runs the game; the exit status of the process (non-zero when no window could be opened).
int program_main();

} // namespace duskmere
