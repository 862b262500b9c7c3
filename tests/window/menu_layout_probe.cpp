// Prints where the main menu puts its title and buttons in a 1280 x 720 window, one line each:
// "<label>\t<x>\t<y>\t<width>\t<height>" in window pixels. Run headless on the game's own build, it
// tells the window test where to look and click instead of positions written into the test.
#include "engine/asset/asset_server.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "src/app.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/system/state.hpp"

#include <chrono>
#include <cstdio>
#include <string>

using duskmere::system::state::GameState;

namespace {

GameState state_of(engine::app::App& app) {
    return app.world().resource<engine::app::State<GameState>>().value;
}

bool step_until(engine::app::App& app, GameState wanted) {
    for (int i = 0; i < 400 && state_of(app) != wanted; ++i) {
        app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
    }
    return state_of(app) == wanted;
}

} // namespace

int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
    if (!step_until(app, GameState::Splash))
        return 1;
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    if (!step_until(app, GameState::MainMenu))
        return 1;
    app.update();

    auto& world = app.world();
    for (auto [entity, text, node] :
         engine::ecs::Query<engine::ecs::Entity, const engine::ui::Text&, const engine::ui::ComputedNode&>(
             world, 0, world.change_tick())) {
        // A button's rectangle is the button's, not its label's.
        const engine::ui::ComputedNode* box = &node;
        if (const auto* parent = world.get<engine::ecs::ChildOf>(entity);
            parent &&
            world.has<duskmere::interface::components::widgets::button::ButtonVariant>(parent->parent))
            box = world.get<engine::ui::ComputedNode>(parent->parent);
        else if (text.text != "Duskmere")
            continue;
        std::printf("%s\t%.0f\t%.0f\t%.0f\t%.0f\n", text.text.c_str(), box->position.x, box->position.y,
                    box->size.x, box->size.y);
    }
    return 0;
}
