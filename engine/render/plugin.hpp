#pragma once
// Render plugins.
//   RenderCorePlugin  headless part: clear colour, camera projections following the window size,
//                     visibility, gizmo and UI buffers, font faces. Part of the headless set.
//   RenderPlugin      the OpenGL renderer: draws every frame into the primary window and saves
//                     requested screenshots. Needs WindowBackendPlugin; adds RenderCorePlugin.

#include "engine/app/app.hpp"
#include "engine/render/render_frame.hpp"

namespace engine::render {

enum class RenderSystems { CameraUpdate, Visibility };

struct RenderCorePlugin {
    void build(engine::app::App& app);
};

struct RenderPlugin {
    void build(engine::app::App& app);
};

// Counters of the last drawn frame (a resource, present with RenderPlugin).
struct LastFrameStats {
    RenderStats stats;
    std::string gpu; // renderer and GL version, once known
};

// Recomputes every camera's projection area and target size from the window it draws to.
void update_camera_projections(engine::ecs::World& world);

} // namespace engine::render
