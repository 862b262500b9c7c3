#pragma once
// Tree-wide opacity: the tween of a root's opacity, its propagation down the tree and the four
// appliers that write it into colours.
namespace engine::app {
class App;
}

namespace duskmere::graphics::opacity {

void plugin(engine::app::App& app);

} // namespace duskmere::graphics::opacity
