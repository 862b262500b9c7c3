// Prints what the HUD window test needs in a 1280 x 720 window, one line each in window pixels:
//   "bars\t<x>\t<y>\t<w>\t<h>"        the health and mana bars together, once the level is shown;
//   "route\t<keys>"                   the taps (space-separated, "w", "a", "s", "d") that walk the
//                                     player from the level's start into a hostile's sight;
//   "button\t<label>\t<x>\t<y>\t<w>\t<h>" each combat-action button once the bar has risen on the
//                                     player's first turn.
// Run headless on the game's own build, it replaces positions written into the test. The route is
// replayed here with the same key taps before it is printed, so a route that does not start the
// fight is never handed on.
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/ui/computed_node.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/world/definitions.hpp"
#include "src/world/interaction/navigation.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

using duskmere::gameplay::mode_manager::GameplayMode;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::input::KeyCode;
using engine::math::IVec2;
using layout_probe::frame;
using norrick_gridcore::components::GridArea;

namespace {

struct Step {
    IVec2 delta;
    const char* key;
    KeyCode code;
};
// W walks up the map, which is towards larger tile rows.
constexpr Step STEPS[] = {{{1, 0}, "d", KeyCode::KeyD},
                          {{-1, 0}, "a", KeyCode::KeyA},
                          {{0, 1}, "w", KeyCode::KeyW},
                          {{0, -1}, "s", KeyCode::KeyS}};

struct RouteSearch {
    IVec2 start;
    std::vector<IVec2> goals;
    std::vector<const Step*> route;
};

// Breadth first over walkable tiles, one key tap a step, to the nearest goal.
void search_route(engine::ecs::In<RouteSearch*> in, engine::ldtk::MapQuery map) {
    RouteSearch& s = *in.value;
    const duskmere::world::interaction::navigation::NavigationMap nav(map);
    std::map<std::pair<int, int>, std::pair<IVec2, const Step*>> came;
    std::deque<IVec2> open{s.start};
    came[{s.start.x, s.start.y}] = {s.start, nullptr};
    while (!open.empty()) {
        const IVec2 at = open.front();
        open.pop_front();
        for (IVec2 goal : s.goals)
            if (goal == at) {
                for (IVec2 p = at; p != s.start;) {
                    const auto& [from, step] = came[{p.x, p.y}];
                    s.route.insert(s.route.begin(), step);
                    p = from;
                }
                return;
            }
        for (const Step& step : STEPS) {
            const IVec2 next{at.x + step.delta.x, at.y + step.delta.y};
            if (std::abs(next.x - s.start.x) > 120 || std::abs(next.y - s.start.y) > 120)
                continue;
            if (came.contains({next.x, next.y}) ||
                !duskmere::world::interaction::navigation::is_walkable_tile(nav, next.x, next.y))
                continue;
            came[{next.x, next.y}] = {at, &step};
            open.push_back(next);
        }
    }
}

template <class... Terms> std::vector<Entity> all(engine::ecs::World& w) {
    std::vector<Entity> out;
    for (Entity e : engine::ecs::Query<Entity, Terms...>(w, 0, w.change_tick()))
        out.push_back(e);
    return out;
}
IVec2 tile_of(engine::ecs::World& w, Entity e) {
    const auto* a = w.get<GridArea>(e);
    return a ? IVec2{a->x, a->y} : IVec2{-999, -999};
}
std::optional<Entity> parent_of(engine::ecs::World& w, Entity e) {
    if (const auto* link = w.get<engine::ecs::ChildOf>(e))
        return link->parent;
    return std::nullopt;
}
std::optional<Entity> element(engine::ecs::World& w, const std::string& id) {
    for (auto [e, element] :
         engine::ecs::Query<Entity, const duskmere::interface::components::ElementID&>(w, 0, w.change_tick()))
        if (element.id == id)
            return e;
    return std::nullopt;
}
bool in_combat(engine::ecs::World& w) {
    return w.resource<GameplayMode>().value == GameplayModeKind::Combat;
}

} // namespace

int main() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::reach_main_menu(app))
        return 1;
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (!layout_probe::step_until(app, GameState::InGame))
        return 1;
    for (int i = 0; i < 20; ++i)
        frame(app);
    auto& w = app.world();
    const auto players =
        all<engine::ecs::With<duskmere::actors::tags::Player>, engine::ecs::With<GridArea>>(w);
    if (players.size() != 1)
        return 1;
    const Entity player = players.front();

    // The bars: from each fill up through its track to the bar's own node.
    std::optional<engine::ui::ComputedNode> bars;
    for (const char* id : {"health_bar", "mana_bar"}) {
        const auto fill = element(w, id);
        const auto track = fill ? parent_of(w, *fill) : std::nullopt;
        const auto bar = track ? parent_of(w, *track) : std::nullopt;
        const auto* node = bar ? w.get<engine::ui::ComputedNode>(*bar) : nullptr;
        if (!node)
            return 1;
        if (!bars) {
            bars = *node;
        } else {
            const engine::math::Vec2 lo{std::min(bars->position.x, node->position.x),
                                        std::min(bars->position.y, node->position.y)};
            const engine::math::Vec2 hi{
                std::max(bars->position.x + bars->size.x, node->position.x + node->size.x),
                std::max(bars->position.y + bars->size.y, node->position.y + node->size.y)};
            bars->position = lo;
            bars->size = hi - lo;
        }
    }
    std::printf("bars\t%.0f\t%.0f\t%.0f\t%.0f\n", bars->position.x, bars->position.y, bars->size.x,
                bars->size.y);

    // Towards the side of the nearest hostile, replayed tap by tap until a fight begins.
    RouteSearch search{tile_of(w, player), {}, {}};
    for (Entity creep :
         all<engine::ecs::With<duskmere::actors::tags::Creep>, engine::ecs::With<GridArea>>(w)) {
        const IVec2 at = tile_of(w, creep);
        for (const Step& step : STEPS)
            search.goals.push_back({at.x + step.delta.x, at.y + step.delta.y});
    }
    if (!engine::ecs::run_system_cached_with(w, &search_route, &search) || search.route.empty())
        return 1;
    std::string keys;
    for (const Step* step : search.route) {
        if (in_combat(w))
            break;
        const IVec2 from = tile_of(w, player);
        // Held for about as long as the window test holds it, then time for the step to end.
        engine::input::synthetic::press_key(w, step->code);
        frame(app);
        frame(app);
        engine::input::synthetic::release_key(w, step->code);
        for (int i = 0; i < 12; ++i)
            frame(app);
        const IVec2 to = tile_of(w, player);
        if (to != IVec2{from.x + step->delta.x, from.y + step->delta.y}) {
            std::fprintf(stderr, "the tap %s led from (%d, %d) to (%d, %d)\n", step->key, from.x, from.y,
                         to.x, to.y);
            return 1;
        }
        keys += keys.empty() ? "" : " ";
        keys += step->key;
    }
    for (int i = 0; i < 20 && !in_combat(w); ++i)
        frame(app);
    if (!in_combat(w)) {
        std::fprintf(stderr, "the route reached a hostile's side without a fight\n");
        return 1;
    }
    std::printf("route\t%s\n", keys.c_str());

    // The player's first turn, and the bar risen in full.
    for (int i = 0;
         i < 1200 && !w.has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player); ++i)
        frame(app);
    if (!w.has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player))
        return 1;
    for (int i = 0; i < 40; ++i)
        frame(app);
    using duskmere::interface::combat_actions::CombatAction;
    for (Entity button :
         all<engine::ecs::With<CombatAction>, engine::ecs::With<engine::ui::ComputedNode>>(w)) {
        const auto& node = *w.get<engine::ui::ComputedNode>(button);
        std::printf("button\t%s\t%.0f\t%.0f\t%.0f\t%.0f\n",
                    duskmere::interface::combat_actions::label(*w.get<CombatAction>(button)), node.position.x,
                    node.position.y, node.size.x, node.size.y);
    }
    return 0;
}
