#pragma once
// The grid library's entry point into the application.
namespace engine::app {
class App;
}

namespace norrick_gridcore {

// Registers the tracker, the offset tween tick, the tracking systems and the per-frame placement.
// Needs the tween library's plugin in the same application for the offset tween's messages.
struct GridCorePlugin {
    void build(engine::app::App& app);
};

} // namespace norrick_gridcore
