/*
 * Assembles two plugin groups that share window, input, core rendering and picking plugins. The
 * full group also adds the window backend and RenderPlugin; the headless one omits both but keeps
 * the same picking systems, so pointer logic runs there too.
 */
#include "engine/picking/presentation.hpp"

#include "engine/input/plugin.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/render/plugin.hpp"

namespace engine::picking {

engine::app::PluginGroupBuilder PresentationPlugins::build() {
    engine::app::PluginGroupBuilder b;
    b.add(window);
    b.add(window::WindowBackendPlugin{});
    b.add(input::InputPlugin{});
    b.add(render::RenderCorePlugin{});
    b.add(render::RenderPlugin{});
    b.add(PickingPlugin{});
    b.add(SpritePickingPlugin{});
    return b;
}

engine::app::PluginGroupBuilder HeadlessPresentationPlugins::build() {
    engine::app::PluginGroupBuilder b;
    b.add(window);
    b.add(input::InputPlugin{});
    b.add(render::RenderCorePlugin{});
    b.add(PickingPlugin{});
    b.add(SpritePickingPlugin{});
    return b;
}

} // namespace engine::picking
