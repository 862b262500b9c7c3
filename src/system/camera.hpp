#pragma once

namespace duskmere::system::camera {

// The game camera follows the entities that carry this marker.
struct CameraTracker {};

} // namespace duskmere::system::camera
