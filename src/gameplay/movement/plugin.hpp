#pragma once
namespace engine::app {
class App;
}

namespace duskmere::gameplay::movement {

// The movement types, the processing messages, the two walking systems (PostUpdate) and the
// footprint grids (rebuilt in Update when the active level changes).
void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::movement
