#include "src/gameplay/selectors/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/selectors/movement.hpp"

namespace duskmere::gameplay::selectors {

void plugin(engine::app::App& app) {
    app.add_message<movement::SpawnMoveSelector>();
    app.add_message<movement::MoveSelectorPathSelected>();
}

} // namespace duskmere::gameplay::selectors
