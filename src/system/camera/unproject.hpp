#pragma once
// The only road from window positions to world positions: mouse clicks and pointer-following
// panels go through UnprojectManager.
#include "engine/ecs/query.hpp"
#include "engine/ecs/query_data.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/window.hpp"
#include "src/system/camera/components.hpp"

#include <optional>

namespace duskmere::system::camera {

// What unprojection reads of the camera.
struct UnprojectInfo {
    const engine::render::Projection& projection;
    const engine::ecs::Transform& transform;
    using query_terms =
        engine::ecs::QueryTerms<const engine::render::Projection&, const engine::ecs::Transform&>;
};

struct UnprojectManager {
    // Unused by the operations, but callers only run once the UI scale exists.
    engine::ecs::Res<engine::ui::UiScale> _scale;
    engine::ecs::Query<const engine::window::Window&, engine::ecs::With<engine::window::PrimaryWindow>>
        primary_window;
    engine::ecs::Query<UnprojectInfo, engine::ecs::With<TrackedCamera>> camera;

    // A position in logical pixels from the primary window's top-left to the world point under it.
    // Fails without exactly one primary window and one orthographic game camera, or on a window
    // with no area.
    std::optional<engine::math::Vec2> screen_to_world(float x, float y) const;
    // The cursor in logical pixels from the window's top-left, while it is inside the window.
    std::optional<engine::math::Vec2> cursor_logical_position() const;
    std::optional<engine::math::Vec2> window_logical_size() const;
};
ENGINE_SYSTEM_PARAM(UnprojectManager, _scale, primary_window, camera)

} // namespace duskmere::system::camera
