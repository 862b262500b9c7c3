/*
 * Supplies the one reflection definition that pairs with the declaration of `CameraTracker`.
 */
#include "src/system/camera.hpp"

namespace duskmere::system::camera {

DUSKMERE_REFLECT_DEFINE(CameraTracker)

} // namespace duskmere::system::camera
