#pragma once
namespace engine::app {
class App;
}

namespace duskmere::gameplay::selectors {

// Registers the selector messages, the two set spawners, the turn-end clean-up and the observers
// that give every set and owner its removal.
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::selectors
