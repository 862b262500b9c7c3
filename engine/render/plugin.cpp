/*
 * Wires rendering into the app: one plugin registers resources, messages and per-frame systems,
 * and a second installs a presenter callback that draws through OpenGL. Gizmo and UI buffers are
 * emptied in First, while camera projections and visibility are updated in PostUpdate. The
 * presenter refits the cameras, extracts the world into a reused frame, draws it, stores the stats
 * and then serves screenshot requests. Its renderer, cache and message cursor live in one state
 * object that persists between calls.
 */
#include "engine/render/plugin.hpp"

#include <memory>

#include "engine/ecs/query.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/log/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/gl/gl_renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/render/visibility.hpp"
#include "engine/window/plugin.hpp"

namespace engine::render {

using namespace engine::ecs;
using engine::app::App;

namespace {

constexpr std::string_view LOG = "engine::render";

// Bypasses change detection so that the routine emptying doesn't mark either resource as changed.
void clear_frame_buffers(ResMut<Gizmos> gizmos, ResMut<UiDrawList> ui) {
    gizmos.bypass_change_detection().clear();
    ui.bypass_change_detection().clear();
}

void visibility_system(World& world) { propagate_visibility(world); }

} // namespace

void update_camera_projections(World& world) {
    const window::Window* primary = nullptr;
    for (const window::Window& win : Query<const window::Window&, With<window::PrimaryWindow>>(world, 0, world.change_tick())) {
        primary = &win;
        break;
    }
    // Without a primary window, cameras keep their last target size and projection area.
    if (!primary) return;
    const Vec2 size = primary->resolution.size();
    const float sf = primary->scale_factor();
    const Tick now = world.change_tick();
    for (auto [camera, projection] : Query<Mut<Camera>, Mut<Projection>>(world, now, now)) {
        if (camera.get().target_logical_size != size || camera.get().target_scale_factor != sf) {
            camera->target_logical_size = size;
            camera->target_scale_factor = sf;
        }
        if (const OrthographicProjection* o = projection.get().orthographic()) {
            // update works in place, so it runs on a copy; calling it on the component would write
            // before the areas could be compared.
            OrthographicProjection next = *o;
            next.update(size.x, size.y);
            // Only a real change is written, so an idle camera raises no change notification.
            if (!(next.area == o->area)) projection->orthographic()->area = next.area;
        }
    }
}

void RenderCorePlugin::build(App& app) {
    app.init_resource<ClearColor>()
        .init_resource<Gizmos>()
        .init_resource<GizmoConfigStore>()
        .init_resource<UiDrawList>()
        .init_resource<text::FontFaces>()
        .add_message<ScreenshotRequest>()
        .add_message<ScreenshotSaved>();
    app.add_systems(engine::app::First, &clear_frame_buffers);
    app.add_systems(engine::app::PostUpdate, engine::app::SystemConfigs(&update_camera_projections)
                                                 .in_set(RenderSystems::CameraUpdate));
    app.add_systems(engine::app::PostUpdate,
                    engine::app::SystemConfigs(&visibility_system).in_set(RenderSystems::Visibility));
}

namespace {

// The renderer's state, owned by the presenter closure.
struct GpuState {
    gl::GlRenderer renderer;
    bool initialised = false;
    // Set when init fails and never reset, so later frames return at once instead of retrying and
    // logging again.
    bool failed = false;
    RenderCache cache;
    RenderFrame frame;
    std::size_t screenshot_cursor = 0;
};

void present(GpuState& gpu, World& world, const window::PresentTarget& target) {
    if (gpu.failed) return;
    if (!gpu.initialised) {
        // Runs on the first present rather than in build, because GL calls need a current context
        // on the calling thread.
        if (auto ok = gpu.renderer.init(); !ok) {
            engine::log::error(LOG, "Renderer unavailable: {}", ok.error());
            gpu.failed = true;
            return;
        }
        gpu.initialised = true;
        world.init_resource<LastFrameStats>();
        world.resource<LastFrameStats>().gpu = gpu.renderer.renderer_name();
        engine::log::info(LOG, "Rendering with {}", gpu.renderer.renderer_name());
    }
    // The camera system ran before the window reported its real size on the first frame.
    update_camera_projections(world);
    extract_frame(world, gpu.frame, gpu.cache, ExtractTarget{target.physical_size, target.scale_factor});
    const RenderStats stats = gpu.renderer.draw(gpu.frame);
    world.init_resource<LastFrameStats>();
    world.resource<LastFrameStats>().stats = stats;

    if (const auto* requests = world.get_resource<Messages<ScreenshotRequest>>()) {
        std::vector<std::string> paths;
        // Paths are copied out first, so messages are written to the world only after the requests
        // have been read.
        requests->read_from(gpu.screenshot_cursor, [&](const ScreenshotRequest& r) { paths.push_back(r.path); });
        if (!paths.empty()) {
            // Must stay after draw, which fills the framebuffer; one readback serves all paths
            // requested for this frame.
            const RgbaImage img = gpu.renderer.read_pixels(target.physical_size);
            for (const std::string& p : paths) {
                auto ok = write_png(p, img);
                if (!ok) engine::log::error(LOG, "Screenshot {} failed: {}", p, ok.error());
                // Sent on failure too, with false and the error text, so each path gets an answer.
                world.write_message(ScreenshotSaved{p, ok.has_value(), ok ? std::string() : ok.error()});
            }
        }
    }
}

} // namespace

void RenderPlugin::build(App& app) {
    if (!app.is_plugin_added<RenderCorePlugin>()) app.add_plugins(RenderCorePlugin{});
    // The renderer can't be copied, so the closure captures a shared pointer; copies of the
    // closure then use the same GPU state, which lives as long as the last of them.
    auto gpu = std::make_shared<GpuState>();
    app.insert_resource(window::FramePresenter{
        [gpu](World& world, const window::PresentTarget& target) { present(*gpu, world, target); }});
}

} // namespace engine::render
