#pragma once
// The inventory screen's plugin: the use message, the list state, the hover observer, the screen's
// systems and its two closing rules.
namespace engine::app {
class App;
}

namespace duskmere::interface::inventory_screen {

void plugin(engine::app::App& app);

} // namespace duskmere::interface::inventory_screen
