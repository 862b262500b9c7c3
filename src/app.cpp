#include "src/app.hpp"

#include "src/gameplay/plugin_group.hpp"
#include "src/system/plugin_group.hpp"

namespace duskmere {

using engine::app::App;
using engine::app::PluginGroupBuilder;

PluginGroupBuilder EngineDefaults::build() {
    PluginGroupBuilder b;
    b.add(engine::app::HeadlessPlugins{});
    b.set(engine::app::LogPlugin{std::string(LOG_FILTER)});
    return b;
}

App build_app(EngineDefaults defaults) {
    App app;
    app.add_plugins(std::move(defaults), system::SystemPluginGroup{}, gameplay::GameplayPluginGroup{});
    return app;
}

void program_main() {
    EngineDefaults defaults;
    App app = build_app(std::move(defaults));
    app.run();
}

} // namespace duskmere
