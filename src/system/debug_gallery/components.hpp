#pragma once
// The debug gallery's dummies, its free-roaming player and what it saves of the camera.
#include "engine/ecs/core.hpp"
#include "engine/render/camera.hpp"

#include <optional>
#include <string>

namespace duskmere::system::debug_gallery {

// One showcased entity art set, named as the entity manifest lists it.
struct GalleryDummy {
    std::string name;
};

struct GalleryPlayer {};

// The dummy under the pointer. Leaving the gallery keeps it; the next hover replaces it.
struct HoveredDummy {
    std::optional<engine::ecs::Entity> entity;
};

// The camera's ambient brightness and clear colour from before the gallery brightened the scene.
struct PrevAmbientBrightness {
    float value = 0.0f;
};
struct PrevClearColor {
    engine::render::ClearColorConfig value{};
};

// World units between neighbouring dummies, on both axes.
inline constexpr float CELL_PITCH = 64.0f;
inline constexpr float DUMMY_Z = 200.0f;
inline constexpr float PLAYER_Z = 201.0f;
// World units a second.
inline constexpr float FREE_ROAM_SPEED = 220.0f;
// Offset of the tooltip from the pointer, in logical pixels.
inline constexpr float TOOLTIP_OFFSET = 16.0f;

} // namespace duskmere::system::debug_gallery
