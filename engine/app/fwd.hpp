#pragma once
// Forward declarations of the application types, for headers that only name them (a plugin's
// `void plugin(App&)` or a group's `PluginGroupBuilder build()`); their sources include app.hpp.

namespace engine::app {

class App;
class PluginGroupBuilder;

} // namespace engine::app
