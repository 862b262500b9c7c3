#pragma once
#include "engine/app/app.hpp"

namespace duskmere::system::debug_gallery {

// The debug gallery state: F3 opens it, Escape leaves it for the main menu; inside, every entity
// art set of the manifest stands animated on a grid around a free-roaming player.
void plugin(engine::app::App& app);

} // namespace duskmere::system::debug_gallery
