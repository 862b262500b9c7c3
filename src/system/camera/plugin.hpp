#pragma once
#include "engine/app/fwd.hpp"

namespace duskmere::system::camera {

// The one game camera: created on entering Splash, zoomed by the keypad and on entering play,
// following the tracked entities, kept inside the level in play, and the game's mouse cursor.
void plugin(engine::app::App& app);

} // namespace duskmere::system::camera
