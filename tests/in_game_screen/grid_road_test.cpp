// A spell cast through the screens in a real fight on the first level: the bar's Sorcery opens the
// grid, the Venom Bolt icon brings the target markers and closes the grid, and a click on the
// goblin's marker casts.
#include "engine/picking/events.hpp"
#include "fight.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "tests/support/screen_point.hpp"

#include <algorithm>

namespace {

namespace gp = duskmere::gameplay;
namespace grid = duskmere::interface::ability_grid;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

// The Venom Bolt icon of the open grid, found by the tooltip the pointer on it brings.
std::optional<Entity> venom_bolt_icon(item_screens_test::Game& g, Entity grid_root) {
    // One tooltip serves every icon, so it is looked up once and its text read again after each
    // hover.
    const auto tooltip = g.world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    if (!tooltip)
        return std::nullopt;
    // The grid is two levels deep: rows under the root, icons under the rows.
    for (Entity row : g.children(grid_root))
        for (Entity icon : g.children(row)) {
            // The search moves the pointer for real and leaves it resting on the icon it returns.
            // The text is read with no frame in between, so the hover itself must have updated it.
            g.hover(icon);
            const auto shown = g.texts(*tooltip);
            // The whole text must match, costs included. An icon on cooldown or out of reach gets
            // a further line and is not found, so a match also shows that the spell can be cast
            // now. A change to the spell's costs has to be made here too.
            if (std::ranges::find(shown, "Venom Bolt\n1 AP, 10 MP") != shown.end())
                return icon;
        }
    return std::nullopt;
}

// Each step waits for what the one before it brings: bar, grid, markers, then the log line.
TEST(GridRoad, SorceryThenVenomBoltThenTheGoblinsMarkerCasts) {
    item_screens_test::Game g;
    const in_game_screen_test::Fight fight = in_game_screen_test::fight_beside_the_blade(g);
    // A placeholder blade means that the fight could not be set up, and nothing below would make
    // sense.
    ASSERT_NE(fight.blade, Entity::PLACEHOLDER);
    const GridArea at = fight.blade_at;
    g.frame(30); // the bar has risen

    const auto bars = g.all<engine::ecs::With<duskmere::interface::combat_actions::CombatActionsUi>>();
    // Checked before the first bar is indexed, here and for the grid root below.
    ASSERT_EQ(bars.size(), 1u);
    const auto buttons = g.children(g.children(bars[0]).at(0));
    ASSERT_EQ(buttons.size(), 6u);
    g.click(g.children(buttons[3]).at(1)); // Sorcery
    g.frame(20);
    const auto roots = g.all<engine::ecs::With<grid::AbilityGridUi>>();
    ASSERT_EQ(roots.size(), 1u);
    // The grid records which button opened it; one opened for skills or items would also have a
    // root.
    EXPECT_EQ(g.world().resource<grid::OpenAbilityGrid>().kind,
              duskmere::interface::combat_actions::CombatAction::Spells);

    const std::optional<Entity> venom = venom_bolt_icon(g, roots[0]);
    ASSERT_TRUE(venom);

    // Queried anew on each call, because the markers do not exist until the icon's click has been
    // handled.
    const auto markers = [&] { return g.all<engine::ecs::With<gp::selectors::skill::SkillSelector>>(); };
    g.click(*venom);
    ASSERT_TRUE(g.run_until([&] { return !markers().empty(); }, 10)) << "the spell brings its target markers";
    // Choosing the spell has to close the grid in both places: the record of what is open and the
    // entities on screen.
    EXPECT_EQ(g.world().resource<grid::OpenAbilityGrid>().kind, std::nullopt);
    EXPECT_TRUE(g.all<engine::ecs::With<grid::AbilityGridUi>>().empty());

    std::optional<Entity> on_goblin;
    for (Entity marker : markers()) {
        // Markers are matched by tile, against the place where the blade stood when the fight
        // began.
        const auto& tile = g.world().get<gp::selectors::skill::SkillSelector>(marker)->tile;
        if (tile.x == at.x && tile.y == at.y)
            on_goblin = marker;
    }
    ASSERT_TRUE(on_goblin) << "the goblin's tile is a valid target";
    using engine::picking::Pointer;
    // The click is sent straight to the marker's entity, with no screen position and no search for
    // what lies under the pointer. The quick-click test below goes through real positions instead.
    g.world().trigger_targets(
        Pointer<engine::picking::Click>{engine::picking::PointerId::MOUSE,
                                        *on_goblin,
                                        {},
                                        engine::picking::Click{engine::input::MouseButton::Left, {}, 0.1f}},
        *on_goblin);
    // Held by reference, so lines written during the wait are seen.
    const auto& lines = g.world().resource<gp::combat_mode::combat_log::CombatLog>().lines;
    EXPECT_TRUE(g.run_until(
        [&] {
            return std::ranges::any_of(lines, [](const std::string& l) {
                // Only the start of the line is compared, so whatever follows the target's name is
                // free to vary.
                return l.starts_with("Player cast Venom Bolt at Goblin Blade");
            });
        },
        100));
}

// The same road with every click made as a quick hand makes it: pressed, released and the pointer
// moved on before the frame runs. Sorcery, the icon and the goblin's marker each act.
TEST(GridRoad, QuickClicksOnTheBarTheIconAndTheMarkerEachAct) {
    item_screens_test::Game g;
    const in_game_screen_test::Fight fight = in_game_screen_test::fight_beside_the_blade(g);
    ASSERT_NE(fight.blade, Entity::PLACEHOLDER);
    g.frame(30);
    const engine::math::Vec2 away{640.0f, 120.0f}; // the map, above the bar

    const auto bars = g.all<engine::ecs::With<duskmere::interface::combat_actions::CombatActionsUi>>();
    ASSERT_EQ(bars.size(), 1u);
    const auto buttons = g.children(g.children(bars[0]).at(0));
    ASSERT_EQ(buttons.size(), 6u);
    // Aims at a point on the screen, the icon's centre, so the click lands only if the icon is
    // really there.
    test_support::quick_click(g.world(), g.centre(g.children(buttons[3]).at(1)), away); // Sorcery
    g.frame(20);
    const auto roots = g.all<engine::ecs::With<grid::AbilityGridUi>>();
    ASSERT_EQ(roots.size(), 1u) << "Sorcery opens the grid";

    const std::optional<Entity> venom = venom_bolt_icon(g, roots[0]);
    ASSERT_TRUE(venom);
    const auto markers = [&] { return g.all<engine::ecs::With<gp::selectors::skill::SkillSelector>>(); };
    // The search above left the pointer on this icon. The quick click ends with it at the far
    // point, before any frame has run.
    test_support::quick_click(g.world(), g.centre(*venom), away);
    ASSERT_TRUE(g.run_until([&] { return !markers().empty(); }, 10)) << "the icon brings its markers";
    g.frame(10); // the markers grow in

    // A tile's centre is half a tile past its corner: with tiles of 16, column 3 spans 48 to 64
    // and its centre is 3.5 times 16, or 56. The result is a point in the world and still has to
    // be turned into a screen point.
    const float tile = float(norrick_gridcore::TILE_SIZE.load());
    const auto on_goblin = test_support::to_screen(
        g.world(), {(float(fight.blade_at.x) + 0.5f) * tile, (float(fight.blade_at.y) + 0.5f) * tile});
    // The conversion can come back empty, and there would be nowhere to click.
    ASSERT_TRUE(on_goblin);
    test_support::quick_click(g.world(), *on_goblin, away);
    const auto& lines = g.world().resource<gp::combat_mode::combat_log::CombatLog>().lines;
    EXPECT_TRUE(g.run_until(
        [&] {
            return std::ranges::any_of(lines, [](const std::string& l) {
                return l.starts_with("Player cast Venom Bolt at Goblin Blade");
            });
        },
        100))
        << "the marker's click casts";
}

} // namespace
