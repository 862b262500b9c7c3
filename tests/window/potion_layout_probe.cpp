// Prints what the potion window test needs in a 1280 x 720 window, one line each in window pixels:
//   "chest\t<x>\t<y>"                where a click on the map at the level's start walks the player
//                                     beside the chest;
//   "beside\t<x>\t<y>"               the tile that walk ends on;
//   "loot_panel\t<x>\t<y>\t<w>\t<h>"  the chest's panel of the transfer screen that E opens there;
//   "fight\t<x>\t<y>"                 where a click on the map, once the chest is emptied with R and
//                                     the screen closed, walks the player into the goblins' sight;
//   "items\t<x>\t<y>\t<w>\t<h>"       the bar's "Items" button on the player's first turn, and
//                                     "items_tip\t..." the tooltip with the pointer resting on it;
//   "icon\t<x>\t<y>\t<w>\t<h>"        the one icon of the items' grid it opens, the potion, and
//                                     "icon_tip\t..." its tooltip;
//   "self\t<x>\t<y>"                  the player's tile, whose marker the icon's click brings.
// Run headless on the game's own build, it replaces positions written into the test. Each step is
// replayed here with the same clicks and keys before it is printed: the potion must be drunk.
#include "engine/input/synthetic.hpp"
#include "engine/ui/computed_node.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/transfer_screen/screen.hpp"
#include "src/system/camera/unproject.hpp"
#include "tests/support/screen_point.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using engine::ecs::Entity;
using engine::math::IVec2;
using engine::math::Vec2;
using layout_probe::all;
using layout_probe::click_at;
using layout_probe::frame;
using layout_probe::tile_of;
using norrick_gridcore::components::GridArea;

namespace {

// The centre of `tile` in window pixels, through the game's own unprojection; nothing when it lies
// off the window.
std::optional<Vec2> tile_on_screen(engine::ecs::World& w, IVec2 tile) {
    const float size = float(norrick_gridcore::TILE_SIZE.load());
    const auto centre =
        test_support::to_screen(w, {(float(tile.x) + 0.5f) * size, (float(tile.y) + 0.5f) * size});
    if (!centre)
        return std::nullopt;
    const Vec2 at{std::floor(centre->x), std::floor(centre->y)};
    if (at.x < 24.0f || at.y < 24.0f || at.x > 1256.0f || at.y > 696.0f)
        return std::nullopt;
    return at;
}
void tap(engine::app::App& app, engine::input::KeyCode key) {
    engine::input::synthetic::press_key(app.world(), key);
    frame(app);
    engine::input::synthetic::release_key(app.world(), key);
    for (int i = 0; i < 6; ++i)
        frame(app);
}
template <class F> bool frames_until(engine::app::App& app, int limit, F done) {
    for (int i = 0; i < limit && !done(); ++i)
        frame(app);
    return done();
}
void print_rect(const char* label, const engine::ui::ComputedNode& node) {
    std::printf("%s\t%.0f\t%.0f\t%.0f\t%.0f\n", label, node.position.x, node.position.y, node.size.x, node.size.y);
}
// The shared tooltip once the pointer has rested on `at` for a few frames.
std::optional<engine::ui::ComputedNode> tooltip_at(engine::app::App& app, Vec2 at) {
    auto& w = app.world();
    for (Entity window : all<engine::ecs::With<engine::window::PrimaryWindow>>(w))
        w.get_mut<engine::window::Window>(window)->set_cursor_position(at);
    for (int i = 0; i < 10; ++i)
        frame(app);
    for (auto [e, element] :
         engine::ecs::Query<Entity, const duskmere::interface::components::ElementID&>(w, 0, w.change_tick()))
        if (element.id == "tooltip")
            if (const auto* node = w.get<engine::ui::ComputedNode>(e); node && node->size.x >= 4.0f)
                return *node;
    return std::nullopt;
}
bool in_combat(engine::ecs::World& w) {
    return w.resource<duskmere::gameplay::mode_manager::GameplayMode>().value ==
           duskmere::gameplay::mode_manager::GameplayModeKind::Combat;
}
std::uint32_t potions(engine::ecs::World& w, Entity player) {
    const auto* store = w.get<duskmere::gameplay::items::item_store::ItemStore>(player);
    return store ? duskmere::gameplay::items::item_store::count_in_store(*store, "minor_healing_potion") : 0;
}
int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

} // namespace

int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::enter_first_level(app))
        return fail("no first level");
    auto& w = app.world();
    const auto players = all<engine::ecs::With<duskmere::actors::tags::Player>>(w);
    const auto chests = all<engine::ecs::With<duskmere::actors::tags::Pickup>,
                            engine::ecs::With<duskmere::gameplay::items::item_store::ItemStore>,
                            engine::ecs::Without<duskmere::gameplay::items::drops::LootBag>>(w);
    if (players.size() != 1 || chests.empty())
        return fail("no player or no chest");
    const Entity player = players.front();

    // Beside the chest, by a click on the first side that a walk reaches.
    const IVec2 at = tile_of(w, chests.front());
    bool beside = false;
    for (IVec2 side : {IVec2{at.x - 1, at.y}, IVec2{at.x + 1, at.y}, IVec2{at.x, at.y + 1}, IVec2{at.x, at.y - 1}}) {
        const auto point = tile_on_screen(w, side);
        if (!point)
            continue;
        click_at(app, *point);
        frames_until(app, 300, [&] { return tile_of(w, player) == side; });
        for (int i = 0; i < 10; ++i)
            frame(app);
        if (tile_of(w, player) == side) {
            std::printf("chest\t%.0f\t%.0f\n", point->x, point->y);
            std::printf("beside\t%d\t%d\n", side.x, side.y);
            beside = true;
            break;
        }
    }
    if (!beside)
        return fail("no side of the chest is reached by a click");

    // E opens the chest, R takes all, Escape closes the screen.
    tap(app, engine::input::KeyCode::KeyE);
    const auto screens = all<engine::ecs::With<duskmere::interface::transfer_screen::TransferScreen>>(w);
    const auto* panels = screens.size() == 1 ? w.get<engine::ecs::Children>(screens.front()) : nullptr;
    const auto* loot = panels && !panels->entities.empty()
                           ? w.get<engine::ui::ComputedNode>(panels->entities.front())
                           : nullptr;
    if (!loot)
        return fail("E opened no transfer screen");
    print_rect("loot_panel", *loot);
    tap(app, engine::input::KeyCode::KeyR);
    tap(app, engine::input::KeyCode::Escape);
    if (potions(w, player) != 2)
        return fail("R took no two potions");

    // East along the road as far as the window shows, into the goblins' sight.
    const IVec2 from = tile_of(w, player);
    std::optional<Vec2> fight;
    for (std::int32_t x = from.x + 40; x > from.x && !fight; --x)
        for (std::int32_t row : {19, 18, 20})
            if (const auto point = tile_on_screen(w, {x, row}); point && !fight) {
                click_at(app, *point);
                if (!frames_until(app, 600, [&] { return in_combat(w); }))
                    return fail("the walk east met no fight");
                fight = point;
            }
    if (!fight)
        return fail("no road tile east on the window");
    std::printf("fight\t%.0f\t%.0f\n", fight->x, fight->y);

    // The player's turn, the bar risen in full, and the items' grid with the potion.
    using duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput;
    if (!frames_until(app, 2000, [&] { return w.has<AwaitingPlayerInput>(player); }))
        return fail("no turn of the player's");
    for (int i = 0; i < 40; ++i)
        frame(app);
    using duskmere::interface::combat_actions::CombatAction;
    std::optional<engine::ui::ComputedNode> items;
    for (Entity button : all<engine::ecs::With<CombatAction>, engine::ecs::With<engine::ui::ComputedNode>>(w))
        if (*w.get<CombatAction>(button) == CombatAction::Items)
            items = *w.get<engine::ui::ComputedNode>(button);
    if (!items)
        return fail("no Items button");
    print_rect("items", *items);
    const Vec2 on_items = items->position + items->size * 0.5f;
    const auto items_tip = tooltip_at(app, on_items);
    if (!items_tip)
        return fail("no tooltip over the Items button");
    print_rect("items_tip", *items_tip);
    click_at(app, on_items);
    for (int i = 0; i < 30; ++i)
        frame(app);
    const auto roots = all<engine::ecs::With<duskmere::interface::ability_grid::AbilityGridUi>>(w);
    if (roots.size() != 1)
        return fail("Items opened no grid");
    std::vector<Entity> icons;
    if (const auto* rows = w.get<engine::ecs::Children>(roots.front()))
        for (Entity row : rows->entities)
            if (const auto* in_row = w.get<engine::ecs::Children>(row))
                icons.insert(icons.end(), in_row->entities.begin(), in_row->entities.end());
    const auto* icon = icons.size() == 1 ? w.get<engine::ui::ComputedNode>(icons.front()) : nullptr;
    if (!icon)
        return fail("the items' grid holds no one icon");
    print_rect("icon", *icon);
    const Vec2 on_icon = icon->position + icon->size * 0.5f;
    const auto icon_tip = tooltip_at(app, on_icon);
    if (!icon_tip)
        return fail("no tooltip over the potion's icon");
    print_rect("icon_tip", *icon_tip);

    // The icon's marker stands on the player's own tile; a click there drinks the potion.
    click_at(app, on_icon);
    for (int i = 0; i < 20; ++i)
        frame(app);
    const auto self = tile_on_screen(w, tile_of(w, player));
    if (!self)
        return fail("the player's tile is off the window");
    click_at(app, *self);
    if (!frames_until(app, 200, [&] { return potions(w, player) == 1; }))
        return fail("a click on the player drank no potion");
    std::printf("self\t%.0f\t%.0f\n", self->x, self->y);
    return 0;
}
