// The smallest program with a real window: the engine's window plugins and nothing else. It runs
// until its window is closed and exits with the app's status.
#include "engine/app/app.hpp"
#include "engine/window/plugin.hpp"

int main() {
    engine::app::App app;
    app.add_plugins(engine::window::WindowPlugin{}, engine::window::WindowBackendPlugin{});
    return app.run();
}
