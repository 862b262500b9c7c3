#pragma once
// The UI toolkit's plugin: the scale preset, the element map and its observers, the ticks of the
// toolkit's tween kinds, the link message and the toolkit's per-frame systems. Nothing of it waits
// for a game state.
namespace engine::app {
class App;
}

namespace duskmere::interface::components {

void plugin(engine::app::App& app);

} // namespace duskmere::interface::components
