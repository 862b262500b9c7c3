#pragma once
// The systems of the game camera: creation, following, zoom, neutral framing and the cursor.
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/window.hpp"
#include "src/system/camera.hpp"
#include "src/system/camera/components.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::system::camera {

// The camera whose zoom is set on entering play.
struct CameraZoomer {
    engine::ecs::Commands commands;
    engine::ecs::Single<engine::ecs::Entity, engine::ecs::Mut<CameraZoom>, engine::ecs::With<TrackedCamera>>
        entities;

    // Replaces any running zoom tween of the camera by one that sets `scale` at its first tick.
    void apply(float scale);
};
ENGINE_SYSTEM_PARAM(CameraZoomer, commands, entities)

void spawn_camera(engine::ecs::Commands commands);

// Snaps the camera onto the rounded centroid of every tracked entity.
void lerp_tracked_camera(
    engine::ecs::Query<const engine::ecs::Transform&, engine::ecs::With<CameraTracker>> trackers,
    engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::With<TrackedCamera>,
                       engine::ecs::Without<CameraTracker>>
        cameras);

void change_zoom(
    engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
    engine::ecs::Single<engine::ecs::Mut<engine::render::Projection>, engine::ecs::With<TrackedCamera>>
        camera);

void apply_current_zoom(CameraZoomer zoomer);

void reset_camera_transform(
    engine::ecs::Query<engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::Mut<engine::render::Projection>,
                       engine::ecs::With<engine::render::Camera2d>>
        cameras);

void register_cursor(
    engine::ecs::Commands commands,
    engine::ecs::Single<engine::ecs::Entity, engine::ecs::With<engine::window::PrimaryWindow>> window,
    engine::ecs::Res<assets::setup::AssetHandles> handles);

} // namespace duskmere::system::camera
