#include "engine/app/app.hpp"

int main() {
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{});
    app.update();
    return 0;
}
