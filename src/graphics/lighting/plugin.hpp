#pragma once
// The lighting module: ticks the point-light radius tween (flashes, the player's breathing light).
namespace engine::app {
class App;
}

namespace duskmere::graphics::lighting {

void plugin(engine::app::App& app);

} // namespace duskmere::graphics::lighting
