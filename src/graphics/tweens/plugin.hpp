#pragma once
// Ticks the graphics module's own tween kinds; the tween library's plugin supplies the rest.
namespace engine::app {
class App;
}

namespace duskmere::graphics::tweens {

void plugin(engine::app::App& app);

} // namespace duskmere::graphics::tweens
