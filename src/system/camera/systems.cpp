/*
 * Creates the tracked camera, keeps it on the trackers and changes its zoom, and gives the primary
 * window its cursor image. Position and zoom travel separately: the follow system writes the
 * `Transform`, while the keypad, the tween and the menu reset all write the scale of the same
 * `Projection`. The keypad and the reset write that scale directly, but entering play goes through
 * `CameraZoomer`, which queues a tween for the plugin's tick system to carry out. `spawn_camera`
 * has to come first, since the other camera systems look for the components it attaches.
 */
#include "src/system/camera/systems.hpp"

#include "engine/render/light.hpp"
#include "engine/window/cursor.hpp"
#include "libs/tween/commands.hpp"
#include "src/assets/setup.hpp"
#include "src/system/camera/tween_ortho_scale.hpp"

#include <algorithm>
#include <cmath>

namespace duskmere::system::camera {

using engine::ecs::Mut;
using engine::ecs::Transform;
using engine::input::KeyCode;
using engine::render::Projection;

namespace {
// Below this the rounded centroid has not moved: the camera is left unwritten so that an idle
// camera raises no change notification.
constexpr float FOLLOW_EPSILON = 1.1920929e-7f;
// The zoom tween only needs to land on its value; it is a tween so that a running one is replaced.
constexpr auto ZOOM_TWEEN_LENGTH = engine::app::Duration::from_millis(5);
} // namespace

void CameraZoomer::apply(float scale) {
    const engine::ecs::Entity camera = std::get<0>(*entities);
    // Queued ahead of the spawn below, because the new tween has the same kind and the same target
    // as those being removed.
    norrick_tween::commands::remove_tweens<TweenOrthoScale>(commands, camera);
    // Start and end are equal, so interpolation yields the same value at every step: for 0.4 it is
    // 0.4 * (1 - e) + 0.4 * e.
    commands.spawn(
        norrick_tween::components::Tween<TweenOrthoScale>::between(scale, scale, ZOOM_TWEEN_LENGTH),
        norrick_tween::components::TweenTarget{camera});
}

void spawn_camera(engine::ecs::Commands commands) {
    engine::render::OrthographicProjection ortho;
    ortho.scaling_mode = engine::render::ScalingMode::auto_min(VIEW_MIN_WIDTH, VIEW_MIN_HEIGHT);
    engine::render::Lighting2dSettings lighting;
    lighting.ambient_color = engine::render::Color::WHITE;
    lighting.ambient_brightness = 0.4f;
    lighting.normal_maps = false;
    lighting.soft_shadows = false;
    lighting.z_sorting = true;
    commands.spawn(TrackedCamera{}, engine::render::Camera2d{}, CameraZoom{}, engine::render::Msaa::Off,
                   Projection(ortho), engine::render::Camera{}, engine::render::Hdr{}, lighting);
}

// Takes the plain mean of all tracker positions and jumps there with no smoothing. The `Without`
// filter keeps the two queries disjoint, so no `Transform` is read as a tracker and written as a
// camera in the same run.
void lerp_tracked_camera(
    engine::ecs::Query<const Transform&, engine::ecs::With<CameraTracker>> trackers,
    engine::ecs::Query<Mut<Transform>, engine::ecs::With<TrackedCamera>, engine::ecs::Without<CameraTracker>>
        cameras) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    std::size_t n = 0;
    for (const Transform& t : trackers) {
        sx += t.translation.x;
        sy += t.translation.y;
        sz += t.translation.z;
        ++n;
    }
    // With no tracker the camera stays where it is; going on would divide zero by zero and write
    // NaN into its position.
    if (n == 0)
        return;
    const float count = static_cast<float>(n);
    // Whole units keep pixel art on the pixel grid; depth is not a pixel position.
    const float x = std::round(sx / count);
    // Halves round away from zero: trackers at 10 and 13 average 11.5 and put the camera at 12,
    // and -11.5 becomes -12.
    const float y = std::round(sy / count);
    const float z = sz / count;
    for (Mut<Transform> camera : cameras) {
        const auto& at = camera.get().translation;
        if (std::abs(x - at.x) < FOLLOW_EPSILON && std::abs(y - at.y) < FOLLOW_EPSILON)
            continue;
        camera->translation = {x, y, z};
    }
}

void change_zoom(engine::ecs::Res<engine::input::ButtonInput<KeyCode>> keys,
                 engine::ecs::Single<Mut<Projection>, engine::ecs::With<TrackedCamera>> camera) {
    Mut<Projection>& projection = *camera;
    if (!projection.get().orthographic())
        return;
    // Both keys in one frame count as zooming in.
    const bool zoom_in = keys->just_pressed(KeyCode::NumpadSubtract);
    if (!zoom_in && !keys->just_pressed(KeyCode::NumpadAdd))
        return;
    auto* ortho = projection->orthographic();
    // A smaller scale shows less of the world, so zooming in divides: 0.4 becomes about 0.33 on
    // one press and 0.48 on the opposite one.
    const float zoomed = zoom_in ? ortho->scale / ZOOM_STEP : ortho->scale * ZOOM_STEP;
    ortho->scale = std::clamp(zoomed, MIN_ZOOM_SCALE, MAX_ZOOM_SCALE);
}

void apply_current_zoom(CameraZoomer zoomer) {
    zoomer.apply(IN_GAME_SCALE);
}

// Matches every 2D camera, not just the tracked one, and undoes both the followed position and the
// zoom of play, so the menu is framed from the origin at scale 1.
void reset_camera_transform(
    engine::ecs::Query<Mut<Transform>, Mut<Projection>, engine::ecs::With<engine::render::Camera2d>>
        cameras) {
    for (auto [transform, projection] : cameras) {
        *transform = Transform{};
        if (projection.get().orthographic())
            projection->orthographic()->scale = 1.0f;
    }
}

void register_cursor(
    engine::ecs::Commands commands,
    engine::ecs::Single<engine::ecs::Entity, engine::ecs::With<engine::window::PrimaryWindow>> window,
    engine::ecs::Res<assets::setup::AssetHandles> handles) {
    engine::window::CustomCursorImage cursor;
    cursor.image = handles->get_image("cursors");
    cursor.layout = handles->get_atlas("cursors");
    cursor.index = 0;
    // The arrow's tip.
    cursor.hotspot = {4, 0};
    commands.entity(*window).insert(engine::window::CursorIcon{cursor});
}

} // namespace duskmere::system::camera
