#pragma once
// The tween library's entry into the application: the two tween messages, the ticks of the
// library's own kinds and the systems behind the reserved user data. Plugins that own further
// tween kinds add their ticks themselves and rely on this plugin for the rest.
namespace engine::app {
class App;
}

namespace norrick_tween {

struct TweenPlugin {
    void build(engine::app::App& app);
};

} // namespace norrick_tween
