#pragma once
namespace engine::app {
class App;
}

namespace duskmere::gameplay::selectors {

// Registers the messages of the selectors.
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::selectors
