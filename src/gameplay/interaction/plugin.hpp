#pragma once
// The interaction module: targeting, requests, the prompt and marker, the reactions and world text.
namespace engine::app {
class App;
}

namespace duskmere::gameplay::interaction {

struct InteractionPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::interaction
