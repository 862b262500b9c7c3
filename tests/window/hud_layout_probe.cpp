// Prints what the HUD window test needs in a 1280 x 720 window, one line each in window pixels:
//   "bars\t<x>\t<y>\t<w>\t<h>"        the health and mana bars together, once the level is shown;
//   "mana\t<x>\t<y>\t<w>\t<h>"        the track the mana bar's fill runs in;
//   "route\t<keys>"                   the taps (space-separated, "w", "a", "s", "d") that walk the
//                                     player from the level's start into a hostile's sight;
//                                     with the argument "walk" instead, one line per click:
//   "walk\t<x>\t<y>\t<tx>\t<ty>"       where a click on the map walks the player along that route
//                                     to the tile (tx, ty), as far as the view shows it; the clicks
//                                     in turn lead into the hostile's sight;
//   "button\t<label>\t<x>\t<y>\t<w>\t<h>" each combat-action button once the bar has risen on the
//                                     player's first turn;
//   "grid\t<x>\t<y>\t<w>\t<h>"        the spells' grid (its rows) that "Sorcery" opens;
//   "icon\t<x>\t<y>\t<w>\t<h>"        the icon to pick there: "Venom Bolt" when castable, else the
//                                     first castable spell; "pick\t<ability id>\t<name>" names it;
//   "tooltip\t<x>\t<y>\t<w>\t<h>"     the tooltip with the pointer resting on that icon's centre;
//   "reticle\t<r,g,b>\t<dx>\t<dy>\t<tile>" once the icon is clicked: the colour of the reticle over
//                                     each foe in reach, the step from a reticle's centre to the
//                                     point to click, the middle of its foe's tile (or the point
//                                     nearest it where the foe's sprite and the marker both take the
//                                     pointer), and a tile's size, in window pixels.
// Run headless on the game's own build, it replaces positions written into the test. The route is
// replayed here with the same key taps (or the click) before it is printed, so a route that does not
// start the fight is never handed on.
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/picking/hits.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/computed_node.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/ability_grid/entries.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/system/camera/unproject.hpp"
#include "src/world/definitions.hpp"
#include "src/world/interaction/navigation.hpp"
#include "tests/support/screen_point.hpp"
#include "tests/window/layout_probe_boot.hpp"

#include <algorithm>
#include <cmath>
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
using layout_probe::all;
using layout_probe::click_at;
using layout_probe::frame;
using layout_probe::tile_of;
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
using test_support::to_screen;
std::string rgb(const engine::render::Color& c) {
    const auto s = c.to_srgba();
    auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return std::to_string(byte(s.r)) + "," + std::to_string(byte(s.g)) + "," + std::to_string(byte(s.b));
}
engine::ui::ComputedNode united(engine::ui::ComputedNode a, const engine::ui::ComputedNode& b) {
    const engine::math::Vec2 lo{std::min(a.position.x, b.position.x), std::min(a.position.y, b.position.y)};
    const engine::math::Vec2 hi{std::max(a.position.x + a.size.x, b.position.x + b.size.x),
                                std::max(a.position.y + a.size.y, b.position.y + b.size.y)};
    a.position = lo;
    a.size = hi - lo;
    return a;
}
engine::math::Vec2 centre_of(engine::ecs::World& w,
                             duskmere::interface::combat_actions::CombatAction action) {
    for (Entity button : all<engine::ecs::With<duskmere::interface::combat_actions::CombatAction>,
                             engine::ecs::With<engine::ui::ComputedNode>>(w))
        if (*w.get<duskmere::interface::combat_actions::CombatAction>(button) == action) {
            const auto& node = *w.get<engine::ui::ComputedNode>(button);
            return node.position + node.size * 0.5f;
        }
    return {-1.0f, -1.0f};
}
bool awaiting(engine::ecs::World& w, Entity player) {
    return w.has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player);
}
bool in_combat(engine::ecs::World& w) {
    return w.resource<GameplayMode>().value == GameplayModeKind::Combat;
}

} // namespace

int main(int argc, char** argv) {
    const bool by_click = argc > 1 && std::string(argv[1]) == "walk";
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    if (!layout_probe::enter_first_level(app))
        return 1;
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
        bars = bars ? united(*bars, *node) : *node;
    }
    std::printf("bars\t%.0f\t%.0f\t%.0f\t%.0f\n", bars->position.x, bars->position.y, bars->size.x,
                bars->size.y);
    {
        const auto fill = element(w, "mana_bar");
        const auto track = fill ? parent_of(w, *fill) : std::nullopt;
        const auto* node = track ? w.get<engine::ui::ComputedNode>(*track) : nullptr;
        if (!node)
            return 1;
        std::printf("mana\t%.0f\t%.0f\t%.0f\t%.0f\n", node->position.x, node->position.y, node->size.x,
                    node->size.y);
    }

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
    if (by_click) {
        std::vector<IVec2> route;
        for (IVec2 at = tile_of(w, player); const Step* step : search.route)
            route.push_back(at = {at.x + step->delta.x, at.y + step->delta.y});
        const float tile = duskmere::gameplay::selectors::tile_pixels();
        // A click stays clear of the window's edges and of the stat bars above.
        auto on_view = [&](IVec2 t) -> std::optional<engine::math::Vec2> {
            const auto p = to_screen(w, {(float(t.x) + 0.5f) * tile, (float(t.y) + 0.5f) * tile});
            if (!p || p->x < 40.0f || p->x > 1240.0f || p->y < 100.0f || p->y > 640.0f)
                return std::nullopt;
            return engine::math::Vec2{std::floor(p->x), std::floor(p->y)};
        };
        std::size_t next = 0;
        while (!in_combat(w) && next < route.size()) {
            std::size_t to = route.size();
            std::optional<engine::math::Vec2> point;
            for (std::size_t i = route.size(); i-- > next && !point;)
                if ((point = on_view(route[i])))
                    to = i;
            if (!point) {
                std::fprintf(stderr, "no tile of the route ahead is in view\n");
                return 1;
            }
            click_at(app, *point);
            auto resting = [&] {
                return tile_of(w, player) == route[to] &&
                       !w.has<duskmere::gameplay::movement::processing::IsMoving>(player) &&
                       !w.has<duskmere::gameplay::movement::processing::MovementPath>(player);
            };
            for (int i = 0; i < 1200 && !in_combat(w) && !resting(); ++i)
                frame(app);
            if (!in_combat(w) && !resting()) {
                std::fprintf(stderr, "a click did not walk the player to (%d, %d)\n", route[to].x, route[to].y);
                return 1;
            }
            std::printf("walk\t%.0f\t%.0f\t%d\t%d\n", point->x, point->y, route[to].x, route[to].y);
            next = to + 1;
        }
    }
    for (const Step* step : by_click ? std::vector<const Step*>{} : search.route) {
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
    if (!by_click)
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

    // The spell's markers: a reticle over each foe in reach. The window test finds a reticle by its
    // colour and clicks the foe's tile below it.
    click_at(app, centre_of(w, CombatAction::Spells));
    for (int i = 0; i < 30; ++i)
        frame(app);

    // The spells' grid: its rows, and its icons in the order of the player's castable spells.
    const auto roots = all<engine::ecs::With<duskmere::interface::ability_grid::AbilityGridUi>>(w);
    if (roots.size() != 1) {
        std::fprintf(stderr, "\"Sorcery\" opened %zu grids\n", roots.size());
        return 1;
    }
    std::vector<Entity> icons;
    std::optional<engine::ui::ComputedNode> grid;
    if (const auto* rows = w.get<engine::ecs::Children>(roots.front()))
        for (Entity row : rows->entities) {
            if (const auto* node = w.get<engine::ui::ComputedNode>(row))
                grid = grid ? united(*grid, *node) : *node;
            if (const auto* in_row = w.get<engine::ecs::Children>(row))
                icons.insert(icons.end(), in_row->entities.begin(), in_row->entities.end());
        }
    const auto* inventory = w.get<duskmere::gameplay::abilities::components::AbilityInventory>(player);
    const auto* points = w.get<duskmere::gameplay::entity_stats::combat_stats::ActionPointState>(player);
    const auto* mana = w.get<duskmere::gameplay::entity_stats::combat_stats::ManaStat>(player);
    if (!grid || !inventory || !points || !mana)
        return 1;
    const auto entries = duskmere::interface::ability_grid::collect_ability_entries(
        inventory->abilities, duskmere::gameplay::abilities::common::AbilityCategory::Spell,
        w.resource<duskmere::assets::setup::AssetHandles>(),
        w.resource<engine::asset::Assets<duskmere::gameplay::abilities::ability_def::AbilityDef>>(),
        points->value, mana->value.current,
        w.get<duskmere::gameplay::abilities::components::AbilityCooldowns>(player));
    if (entries.size() != icons.size()) {
        std::fprintf(stderr, "%zu icons for %zu spells\n", icons.size(), entries.size());
        return 1;
    }
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].castable && (!pick || entries[i].ability_id == "venom_bolt"))
            pick = i;
    if (!pick) {
        std::fprintf(stderr, "no castable spell\n");
        return 1;
    }
    const auto& icon = *w.get<engine::ui::ComputedNode>(icons[*pick]);
    std::printf("grid\t%.0f\t%.0f\t%.0f\t%.0f\n", grid->position.x, grid->position.y, grid->size.x,
                grid->size.y);
    std::printf("icon\t%.0f\t%.0f\t%.0f\t%.0f\n", icon.position.x, icon.position.y, icon.size.x, icon.size.y);
    std::printf("pick\t%s\t%s\n", entries[*pick].ability_id.c_str(), entries[*pick].def.name.c_str());

    // The tooltip where the pointer resting on the icon puts it.
    const engine::math::Vec2 on_icon{std::floor(icon.position.x + icon.size.x * 0.5f),
                                     std::floor(icon.position.y + icon.size.y * 0.5f)};
    for (Entity window : all<engine::ecs::With<engine::window::PrimaryWindow>>(w))
        w.get_mut<engine::window::Window>(window)->set_cursor_position(on_icon);
    for (int i = 0; i < 10; ++i)
        frame(app);
    const auto tooltip = element(w, "tooltip");
    const auto* tip = tooltip ? w.get<engine::ui::ComputedNode>(*tooltip) : nullptr;
    if (!tip || tip->size.x < 4.0f || tip->size.y < 4.0f) {
        std::fprintf(stderr, "no tooltip over the icon\n");
        return 1;
    }
    std::printf("tooltip\t%.0f\t%.0f\t%.0f\t%.0f\n", tip->position.x, tip->position.y, tip->size.x,
                tip->size.y);
    click_at(app, on_icon);
    for (int i = 0; i < 20; ++i)
        frame(app);

    // A reticle over a foe's 2 x 2 tiles stands 12 px above their middle; the click goes to the
    // foe's first tile.
    const float tile = duskmere::gameplay::selectors::tile_pixels();
    auto find_reticle = [&]() -> std::optional<std::pair<engine::math::Vec2, engine::math::Vec2>> {
        for (const engine::ecs::Transform& at :
             engine::ecs::Query<const engine::ecs::Transform&,
                                engine::ecs::With<duskmere::gameplay::selectors::skill::TargetReticle>>(
                 w, 0, w.change_tick()))
            for (Entity creep :
                 all<engine::ecs::With<duskmere::actors::tags::Creep>, engine::ecs::With<GridArea>>(w)) {
                const auto& area = *w.get<GridArea>(creep);
                const engine::math::Vec2 middle{(float(area.x) + float(area.width) * 0.5f) * tile,
                                                (float(area.y) + float(area.height) * 0.5f) * tile};
                if (std::abs(at.translation.x - middle.x) > 0.5f ||
                    std::abs(at.translation.y - middle.y - 12.0f) > 0.5f)
                    continue;
                const auto reticle = to_screen(w, {at.translation.x, at.translation.y});
                const auto target =
                    to_screen(w, {(float(area.x) + 0.5f) * tile, (float(area.y) + 0.5f) * tile});
                if (reticle && target)
                    return std::pair{*reticle, *target};
            }
        return std::nullopt;
    };
    // With no foe in reach yet the player ends the turn, and the goblins close in.
    auto found = find_reticle();
    for (int turn = 0; turn < 8 && !found; ++turn) {
        click_at(app, centre_of(w, CombatAction::EndTurn));
        for (int i = 0; i < 2000 && awaiting(w, player); ++i)
            frame(app);
        for (int i = 0; i < 2000 && !awaiting(w, player); ++i)
            frame(app);
        for (int i = 0; i < 40; ++i)
            frame(app);
        click_at(app, centre_of(w, CombatAction::Spells));
        for (int i = 0; i < 30; ++i)
            frame(app);
        click_at(app, on_icon);
        for (int i = 0; i < 20; ++i)
            frame(app);
        found = find_reticle();
    }
    if (!found) {
        std::fprintf(stderr, "no foe came within reach of the spell\n");
        return 1;
    }
    // The click goes to the point nearest the middle of the foe's tile where both the foe's sprite
    // and the marker are under the pointer: the sprite stands over the marker, which must still take
    // the click. A point at the tile's middle keeps half a tile of room on every side, so a reticle
    // found a few pixels off (its lower rows dimmed by the light, say) still clicks the marker.
    const engine::math::Vec2 reticle = found->first, middle = found->second;
    using duskmere::gameplay::selectors::skill::SkillSelector;
    std::vector<engine::math::Vec2> tries;
    for (auto [e, selector] : engine::ecs::Query<Entity, const SkillSelector&>(w, 0, w.change_tick())) {
        (void)e;
        const IVec2 at = selector.tile;
        const auto lo = to_screen(w, {float(at.x) * tile, float(at.y + 1) * tile}),
                   hi = to_screen(w, {float(at.x + 1) * tile, float(at.y) * tile});
        if (!lo || !hi)
            continue;
        for (float y = lo->y + 2.0f; y < hi->y - 1.0f; y += 4.0f)
            for (float x = lo->x + 2.0f; x < hi->x - 1.0f; x += 4.0f)
                tries.push_back({std::floor(x), std::floor(y)});
    }
    auto distance = [&](engine::math::Vec2 p) {
        return (p.x - middle.x) * (p.x - middle.x) + (p.y - middle.y) * (p.y - middle.y);
    };
    std::sort(tries.begin(), tries.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
    std::optional<engine::math::Vec2> target;
    for (engine::math::Vec2 p : tries) {
        for (Entity window : all<engine::ecs::With<engine::window::PrimaryWindow>>(w))
            w.get_mut<engine::window::Window>(window)->set_cursor_position(p);
        frame(app);
        const auto* hover = w.get_resource<engine::picking::HoverMap>();
        bool marker = false, foe = false;
        if (hover)
            for (const auto& [pointer, hits] : hover->pointers)
                for (const auto& [e, hit] : hits) {
                    marker = marker || w.has<SkillSelector>(e);
                    foe = foe || w.has<duskmere::actors::tags::Creep>(e);
                }
        if (marker && foe) {
            target = p;
            break;
        }
    }
    if (!target) {
        std::fprintf(stderr, "no marked tile takes the pointer under its foe's sprite\n");
        return 1;
    }
    using duskmere::gameplay::selectors::skill::SkillSelectorSelected;
    std::size_t cursor = w.resource<engine::ecs::Messages<SkillSelectorSelected>>().next_id(), picked = 0;
    click_at(app, *target);
    w.resource<engine::ecs::Messages<SkillSelectorSelected>>().read_from(cursor,
                                                                         [&](const auto&) { ++picked; });
    if (picked != 1) {
        std::fprintf(stderr, "a click on the marker picked %zu tiles\n", picked);
        return 1;
    }
    const auto corner = to_screen(w, {0.0f, 0.0f}), across = to_screen(w, {tile, tile});
    const float tile_on_screen = corner && across ? std::abs(across->x - corner->x) : 0.0f;
    std::printf("reticle\t%s\t%.0f\t%.0f\t%.0f\n",
                rgb(duskmere::gameplay::selectors::skill::RETICLE_COLOR).c_str(), target->x - reticle.x,
                target->y - reticle.y, tile_on_screen);
    return 0;
}
