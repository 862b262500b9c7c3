/*
 * Assembles the application and runs it. Control goes from program_main to build_app, which adds
 * the engine defaults, then the game's own plugin groups, then the supporting libraries. The
 * window settings travel inside EngineDefaults and become the primary window when that group is
 * built.
 */
#include "src/app.hpp"

#include "engine/anim/anim.hpp"
#include "engine/asset/plugin.hpp"
#include "duskmere_embedded_assets.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/picking/ui_picking.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "libs/gridcore/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/presence/presence.hpp"
#include "libs/tween/plugin.hpp"
#include "src/graphics/plugin_group.hpp"
#include "src/interface/plugin_group.hpp"
#include "engine/picking/presentation.hpp"
#include "engine/window/window.hpp"
#include "src/actors/controls.hpp"
#include "src/assets/plugin_group.hpp"
#include "src/gameplay/plugin_group.hpp"
#include "src/system/milestones.hpp"
#include "src/system/plugin_group.hpp"
#include "src/spawning/plugin_group.hpp"
#include "src/world/plugin.hpp"
#include "engine/ldtk/plugin.hpp"

namespace duskmere {

using engine::app::App;
using engine::app::PluginGroupBuilder;

PluginGroupBuilder EngineDefaults::build() {
    engine::window::Window primary;
    primary.title = window.title;
    primary.name = window.app_id;
    primary.resolution = engine::window::WindowResolution(window.width, window.height);
    // Both choices are automatic modes; the setting only decides between waiting for the display
    // and not waiting.
    primary.present_mode = window.vsync ? engine::window::PresentMode::AutoVsync : engine::window::PresentMode::AutoNoVsync;
    engine::window::WindowPlugin window_plugin;
    window_plugin.primary_window = primary;

    PluginGroupBuilder b;
    b.add(engine::asset::EmbeddedAssetPlugin{&register_embedded_assets_registry});
    b.add(engine::app::HeadlessPlugins{});
    // The filter lets warnings and errors through from everywhere, and debug output only from the
    // two targets it names.
    b.set(engine::app::LogPlugin{std::string(LOG_FILTER)});
    b.add(engine::asset::AssetPlugin{"assets", 0});
    // Only the presentation set differs between the modes. Both receive the same window plugin,
    // and the UI and picking plugins below are added either way.
    if (headless)
        b.add(engine::picking::HeadlessPresentationPlugins{window_plugin});
    else
        b.add(engine::picking::PresentationPlugins{window_plugin});
    b.add(engine::ui::UiPlugin{});
    b.add(engine::picking::UiPickingPlugin{});
    b.add(PickingConfigPlugin{});
    return b;
}

void PickingConfigPlugin::finish(App& app) {
    // Changed in finish while build stays empty, because resource_mut needs the settings resource
    // to be there already.
    app.world().resource_mut<engine::picking::SpritePickingSettings>().picking_mode =
        engine::picking::SpritePickingMode::BoundingBox;
}

App build_app(EngineDefaults defaults) {
    App app;
    // This is a global shared by the whole process, written before any plugin is added so that
    // code run while plugins are built already sees it.
    norrick_gridcore::TILE_SIZE = 8;
    app.add_plugins(std::move(defaults), system::SystemPluginGroup{}, assets::AssetsPluginGroup{},
                    interface::InterfacePluginGroup{}, spawning::SpawningPluginGroup{},
                    gameplay::GameplayPluginGroup{}, world::plugin,
                    actors::controls::ActorsPluginGroup{}, graphics::GraphicsPluginGroup{},
                    system::milestones::plugin);
    app.add_plugins(norrick_tween::TweenPlugin{}, norrick_gridcore::GridCorePlugin{},
                    norrick_discord::DiscordGamePlugin{PRESENCE_APPLICATION_ID}, engine::ldtk::LdtkPlugin{},
                    engine::anim::AnimationPlugins{});
    return app;
}

int program_main() {
    EngineDefaults defaults;
    App app = build_app(std::move(defaults));
    // Whatever run returns becomes the result of program_main.
    return app.run();
}

} // namespace duskmere
