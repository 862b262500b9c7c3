// Prints where the main menu puts its title and buttons in a 1280 x 720 window, one line each:
// "<label>\t<x>\t<y>\t<width>\t<height>" in window pixels. Run headless on the game's own build, it
// tells the window test where to look and click instead of positions written into the test.
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "src/app.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/system/state.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <cstdio>
#include <string>

int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::reach_main_menu(app))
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
