#pragma once
#include "engine/app/app.hpp"

namespace duskmere::graphics::debugging {

// The developer overlays (navigation on F4, area outlines, the player's reach on hover) and the
// F1 health-bar test. The navigation overlay draws only in play; the others follow their entities,
// which go when play ends.
void plugin(engine::app::App& app);

} // namespace duskmere::graphics::debugging
