#pragma once
// The transfer screen's plugin: its messages, its list state, the hover observer and its systems.
namespace engine::app {
class App;
}

namespace duskmere::interface::transfer_screen {

void plugin(engine::app::App& app);

} // namespace duskmere::interface::transfer_screen
