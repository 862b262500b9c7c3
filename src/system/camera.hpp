#pragma once
#include "engine/reflect/declare.hpp"

namespace duskmere::system::camera {

// The game camera follows the entities that carry this marker.
struct CameraTracker {};
DUSKMERE_REFLECT_DECLARE(CameraTracker)

} // namespace duskmere::system::camera
