#pragma once
// The UI toolkit's plugin: the element map and the observers that keep it.
namespace engine::app {
class App;
}

namespace duskmere::interface::components {

void plugin(engine::app::App& app);

} // namespace duskmere::interface::components
