// Prints what the items window test needs in a 1280 x 720 window, one line each in window pixels:
//   "walk\t<x>\t<y>"            where a click on the map at the level's start walks the player
//                               beside the chest;
//   "beside\t<x>\t<y>"          the tile that walk ends on;
//   "<label>\t<x>\t<y>\t<w>\t<h>" the rectangles of the transfer screen's titles ("Loot",
//                               "Inventory"), its loot list's tabs "All" and "Materials"
//                               ("loot_all_tab", "loot_materials_tab") and panels ("loot_panel",
//                               "player_panel") once the chest is opened there, and of the
//                               inventory screen's title
//                               ("inventory_title") and panel ("inventory_panel").
// Run headless on the game's own build, it replaces positions written into the test.
#include "engine/input/synthetic.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/interface/inventory_screen/marker.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "src/system/camera/unproject.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/screen_point.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::math::IVec2;
using engine::math::Vec2;
using layout_probe::frame;
using layout_probe::tile_of;
using norrick_gridcore::components::GridArea;

namespace {

template <class... Terms> std::optional<Entity> first(engine::ecs::World& w) {
    for (Entity e : engine::ecs::Query<Entity, Terms...>(w, 0, w.change_tick()))
        return e;
    return std::nullopt;
}
// The centre of the window pixels that show `tile`, searched on a 4 px grid.
std::optional<Vec2> screen_of(engine::app::App& app, IVec2 tile) {
    Vec2 sum{};
    int n = 0;
    for (float y = 2.0f; y < 720.0f; y += 4.0f)
        for (float x = 2.0f; x < 1280.0f; x += 4.0f) {
            const auto world = test_support::to_world(app.world(), {x, y});
            if (!world)
                continue;
            const IVec2 at{int(std::floor(world->x / 8.0f)), int(std::floor(world->y / 8.0f))};
            if (at == tile) {
                sum = sum + Vec2{x, y};
                ++n;
            }
        }
    if (n == 0)
        return std::nullopt;
    return Vec2{sum.x / float(n), sum.y / float(n)};
}
void print_box(engine::ecs::World& w, const char* label, Entity e) {
    if (const auto* node = w.get<engine::ui::ComputedNode>(e))
        std::printf("%s\t%.0f\t%.0f\t%.0f\t%.0f\n", label, node->position.x, node->position.y, node->size.x,
                    node->size.y);
}
void print_text(engine::ecs::World& w, Entity root, const std::string& text, const char* label) {
    for (Entity e : engine::ecs::descendants(w, root))
        if (const auto* t = w.get<engine::ui::Text>(e); t && t->text == text) {
            print_box(w, label, e);
            return;
        }
}
void tap(engine::app::App& app, engine::input::KeyCode key) {
    engine::input::synthetic::press_key(app.world(), key);
    frame(app);
    engine::input::synthetic::release_key(app.world(), key);
    for (int i = 0; i < 6; ++i)
        frame(app);
}

} // namespace

int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::enter_first_level(app))
        return 1;
    auto& w = app.world();
    const auto player = first<engine::ecs::With<duskmere::actors::tags::Player>>(w);
    const auto chest = first<engine::ecs::With<duskmere::actors::tags::Pickup>,
                             engine::ecs::With<duskmere::gameplay::items::item_store::ItemStore>,
                             engine::ecs::Without<duskmere::gameplay::items::drops::LootBag>>(w);
    if (!player || !chest)
        return 1;

    // The first side of the chest the player can reach, and where a click shows it from the start.
    const IVec2 at = tile_of(w, *chest);
    bool beside = false;
    for (IVec2 side :
         {IVec2{at.x - 1, at.y}, IVec2{at.x + 1, at.y}, IVec2{at.x, at.y - 1}, IVec2{at.x, at.y + 1}}) {
        const auto point = screen_of(app, side);
        if (!point)
            continue;
        w.insert(*player, duskmere::gameplay::movement::processing::MovementTarget{
                              duskmere::gameplay::movement::processing::InputSource::Defer, side});
        for (int i = 0; i < 300 && tile_of(w, *player) != side; ++i)
            frame(app);
        for (int i = 0; i < 10; ++i)
            frame(app);
        if (tile_of(w, *player) == side) {
            std::printf("walk\t%.0f\t%.0f\n", point->x, point->y);
            std::printf("beside\t%d\t%d\n", side.x, side.y);
            beside = true;
            break;
        }
    }
    if (!beside)
        return 1;

    tap(app, engine::input::KeyCode::KeyE);
    const auto transfer = first<engine::ecs::With<duskmere::interface::transfer_screen::TransferScreen>>(w);
    if (!transfer)
        return 1;
    print_text(w, *transfer, "Loot", "Loot");
    print_text(w, *transfer, "Inventory", "Inventory");
    // The loot list's first tabs (the loot panel comes first under the screen).
    print_text(w, *transfer, "All", "loot_all_tab");
    print_text(w, *transfer, "Materials", "loot_materials_tab");
    if (const auto* panels = w.get<engine::ecs::Children>(*transfer);
        panels && panels->entities.size() == 2) {
        print_box(w, "loot_panel", panels->entities[0]);
        print_box(w, "player_panel", panels->entities[1]);
    }
    tap(app, engine::input::KeyCode::Escape);
    tap(app, engine::input::KeyCode::KeyI);
    const auto inventory =
        first<engine::ecs::With<duskmere::interface::inventory_screen::InventoryScreen>>(w);
    if (!inventory)
        return 1;
    print_text(w, *inventory, "Inventory", "inventory_title");
    if (const auto* panels = w.get<engine::ecs::Children>(*inventory); panels && panels->entities.size() == 1)
        print_box(w, "inventory_panel", panels->entities[0]);
    return 0;
}
