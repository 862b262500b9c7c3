#pragma once
// The markers and settings of the one game camera.
#include <cstdint>

namespace duskmere::system::camera {

// The one game camera.
struct TrackedCamera {};

// The camera whose zoom the game sets on entering play; only its presence is read.
struct CameraZoom {
    std::uint8_t value = 0;
};

// World units the camera shows at scale 1: at least this much, more on one axis to match the window.
inline constexpr float VIEW_MIN_WIDTH = 640.0f;
inline constexpr float VIEW_MIN_HEIGHT = 360.0f;
// The zoom every level opens with: at least 256 x 144 units, 32 x 18 tiles.
inline constexpr float IN_GAME_SCALE = 0.4f;
// One keypad press zooms by this factor.
inline constexpr float ZOOM_STEP = 1.2f;
// Keypad zoom stays within these scales, so the view never collapses to nothing or overflows.
inline constexpr float MIN_ZOOM_SCALE = 0.05f;
inline constexpr float MAX_ZOOM_SCALE = 10.0f;

} // namespace duskmere::system::camera
