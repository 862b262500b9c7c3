// The developer overlays read back from the frame's debug lines, the pointer hooks on the player,
// the reach search behind the range outline, and the F1 health-bar test.
#include "lines.hpp"

#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/asset/assets.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/picking/presentation.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/gridcore/tracking.hpp"
#include "libs/tween/plugin.hpp"
#include "libs/tween/tween.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/graphics/debugging/plugin.hpp"
#include "src/graphics/debugging/systems.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/tweens/tweens.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/plugin.hpp"
#include "src/spawning/areas.hpp"
#include "src/system/state.hpp"
#include "src/world/interaction/navigation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace debug_test {
namespace {

using duskmere::graphics::debugging::NavDebug;
using duskmere::graphics::debugging::ShouldRenderPlayerVisuals;
using engine::ecs::Entity;
using engine::ecs::Transform;
using engine::ecs::World;
using engine::input::KeyCode;
using norrick_gridcore::components::GridArea;

// The tests tell the overlays apart by colour alone: lines_of keeps a line when its four linear
// channels are within 1e-5 of one of these. A colour that differs from what the overlay draws
// finds no lines, and two overlays sharing a colour would be counted together.
const Color WALKABLE = Color::srgba(0.2f, 0.8f, 0.3f, 0.22f);
const Color BLOCKED = Color::srgba(0.9f, 0.2f, 0.2f, 0.5f);
const Color TRACKED = Color::srgba(1.0f, 0.6f, 0.0f, 0.9f);
const Color PLAYER = Color::srgba(0.1f, 0.9f, 0.9f, 1.0f);
const Color TRANSITION_AREA = Color::srgba(0.302f, 0.608f, 0.902f, 1.0f);
const Color IN_REACH = Color::srgba(0.62f, 0.271f, 0.224f, 1.0f);
const Color RING = Color::linear_rgba(1, 1, 1, 1);

// Rows top first, as the level editor stores them; '#' blocks, '.' is floor.
engine::ldtk::Level level_of(const std::vector<std::string>& rows, int px_wid = -1, int px_hei = -1) {
    engine::ldtk::Level level;
    level.identifier = "test";
    level.iid = "test";
    const int w = rows.empty() ? 0 : int(rows[0].size());
    // A negative size means the level is exactly as large as its 8-pixel tiles. Passing a size
    // allows a remainder: 12 columns in 100 pixels leave a strip of 4.
    level.px_wid = px_wid >= 0 ? px_wid : w * 8;
    level.px_hei = px_hei >= 0 ? px_hei : int(rows.size()) * 8;
    engine::ldtk::Layer layer;
    layer.identifier = "navigation";
    layer.type = engine::ldtk::LayerType::IntGrid;
    layer.tags = {"navigation"};
    layer.c_wid = w;
    layer.c_hei = int(rows.size());
    layer.grid_size = 8;
    // Cells go in row by row from the top, so the last row is tile y = 0. The column count comes
    // from the first row, so the rows must have equal length.
    for (const auto& row : rows)
        for (char c : row)
            layer.int_grid.push_back(c == '#' ? 10 : 1);
    // With no rows the level keeps an empty layer list rather than getting a layer of size zero.
    if (!rows.empty())
        level.layers.push_back(std::move(layer));
    return level;
}

// A headless app with the overlays installed. A test changes the world, calls app.update() to run
// a frame, then reads the lines that frame left behind.
struct Overlays {
    engine::app::App app;

    Overlays() {
        // The tile size is a global, so it is set before the plugins are added and stays at 8
        // after the fixture is gone.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::picking::HeadlessPresentationPlugins{},
                        norrick_tween::TweenPlugin{}, &duskmere::graphics::tweens::plugin,
                        &duskmere::interface::components::plugin, &duskmere::graphics::debugging::plugin);
        // Every update advances the clock by 50 ms whatever the real time, so tweens move by the
        // same amount in each run.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
        // In play: the navigation overlay draws nothing elsewhere.
        engine::app::init_state(app, duskmere::system::state::GameState::InGame);
        World& w = world();
        w.insert_resource(engine::asset::Assets<engine::render::Image>{});
        w.insert_resource(engine::asset::Assets<engine::render::TextureAtlasLayout>{});
        w.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
        w.insert_resource(norrick_gridcore::tracking::GridTracker{});
        w.insert_resource(engine::ui::UiScale{});
        engine::render::OrthographicProjection p;
        p.scaling_mode = engine::render::ScalingMode::auto_min(640, 360); // 2 pixels a unit at 1280 x 720
        // The window's middle, pixel (640, 360), shows the world origin. cursor_at relies on this
        // and on the scale of 2.
        w.spawn(engine::render::Camera2d{}, engine::render::Projection{p});
        app.update();
    }
    World& world() { return app.world(); }
    // The level's identifier must be "test", as level_of sets it, because ActiveLevel looks for
    // that name. The index entry is written first, since the push_back below moves the level and
    // its identifier away.
    void set_level(engine::ldtk::Level level) {
        engine::ldtk::LdtkProject project;
        project.level_index.emplace(level.identifier, 0);
        project.levels.push_back(std::move(level));
        world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(std::move(project));
        world().insert_resource(engine::ldtk::ActiveLevel{"test"});
    }
    // The key is down for one frame. The release is sent after that frame, so it is first seen by
    // the caller's next update or by the next tap.
    void tap(KeyCode key) {
        engine::input::synthetic::press_key(world(), key);
        app.update();
        engine::input::synthetic::release_key(world(), key);
    }
    // World units, camera at the origin; nothing: the pointer leaves the window.
    void cursor_at(std::optional<Vec2> at) {
        // Window pixels grow downwards and world y grows upwards, hence the minus: world (2, 2)
        // becomes pixel (644, 356), and (100, 0) becomes (840, 360).
        for (auto win :
             engine::ecs::Query<engine::ecs::Mut<engine::window::Window>>(world(), 0, world().change_tick()))
            win->set_cursor_position(at ? std::optional(Vec2{640 + at->x * 2, 360 - at->y * 2})
                                        : std::nullopt);
    }
};

// Rounds to hundredths so float noise cannot split equal points. Order and duplicates are lost, so
// a test that cares about the number of outlines checks the vector's size.
std::set<std::pair<float, float>> as_set(const std::vector<Vec2>& points) {
    std::set<std::pair<float, float>> out;
    for (auto p : points)
        out.insert({std::round(p.x * 100) / 100, std::round(p.y * 100) / 100});
    return out;
}

// The same points in the same order, to the rounding of the outline's arcs.
void expect_near(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
    // A failed ASSERT leaves this helper but not the calling test; here it keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The tolerance grows with the coordinate. Near the origin it is about 0.001; at tile
        // INT_MAX the centre is near 1.7e10, where neighbouring floats are over a thousand apart,
        // and it allows about 17,000.
        EXPECT_NEAR(got[i].x, want[i].x, std::fabs(want[i].x) * 1e-6f + 1e-3f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, std::fabs(want[i].y) * 1e-6f + 1e-3f) << i;
    }
}

TEST(NavOverlay, F4ShowsTheLevelGridAndASecondPressHidesIt) {
    Overlays o;
    // 100 x 60 pixels: 12 x 7 whole tiles; the partial ones at the edges get no outline.
    std::vector<std::string> rows(7, std::string(12, '.'));
    rows[6][0] = '#'; // tile (0, 0)
    o.set_level(level_of(rows, 100, 60));
    o.app.update();
    // With a level loaded but F4 not yet pressed nothing is drawn, so the lines found later come
    // from the key press.
    EXPECT_TRUE(o.world().resource<engine::render::Gizmos>().lines().empty());

    o.tap(KeyCode::F4);
    // The tap's own frame flips the switch. One more frame runs entirely with the new value, so
    // the result does not hang on whether drawing comes before or after the key is handled.
    o.app.update();
    EXPECT_TRUE(o.world().resource<NavDebug>().value);
    auto walkable = centres(o.world(), WALKABLE, RECT_LINES);
    EXPECT_EQ(walkable.size(), 12u * 7u - 1u);
    // A tile's centre is its index times 8 plus 4, so tile (0, 0) is found at (4, 4).
    EXPECT_EQ(centres(o.world(), BLOCKED, RECT_LINES), (std::vector<Vec2>{{4, 4}}));
    auto all = as_set(walkable);
    EXPECT_TRUE(all.count({92, 52})) << "the last whole tile (11, 6)";
    // Column 12 would start at x = 96 with 4 pixels left of the level; its centre as a full tile
    // would be 12 * 8 + 4 = 100.
    EXPECT_FALSE(all.count({100, 4})) << "no partial column";
    const auto first = lines_of(o.world(), WALKABLE).front();
    // The first edge may run along either axis, so the larger difference is its length: the full
    // tile.
    EXPECT_FLOAT_EQ(std::max(std::fabs(first.b.x - first.a.x), std::fabs(first.b.y - first.a.y)), 8.0f);

    o.tap(KeyCode::F4);
    o.app.update();
    EXPECT_FALSE(o.world().resource<NavDebug>().value);
    EXPECT_TRUE(o.world().resource<engine::render::Gizmos>().lines().empty());
}

TEST(NavOverlay, TrackerTilesAndPlayerMarksAreDrawnWithOrWithoutALevel) {
    Overlays o;
    auto& tracker = o.world().resource_mut<norrick_gridcore::tracking::GridTracker>();
    // The key alone marks a tile as tracked, even with nothing listed in it. Tile (2, 3) is
    // centred at (20, 28) and (5, 1) at (44, 12).
    tracker.cell_entities[{2, 3}] = {};
    tracker.cell_entities[{5, 1}] = {};
    o.world().spawn(duskmere::actors::tags::Player{}, GridArea{3, 4, 1, 1},
                    Transform::from_xyz(30.5f, 40.0f, 0));
    o.tap(KeyCode::F4);
    o.app.update();
    EXPECT_EQ(as_set(centres(o.world(), TRACKED, RECT_LINES)), as_set({{20, 28}, {44, 12}}));
    const auto tracked = lines_of(o.world(), TRACKED);
    // One of the two differences is zero on a side parallel to an axis, so the sum is its length:
    // 0.7 of a tile, 5.6.
    EXPECT_NEAR(std::fabs(tracked[0].b.x - tracked[0].a.x) + std::fabs(tracked[0].b.y - tracked[0].a.y), 5.6f,
                1e-4f);

    // The grid tile (3, 4) gets a rectangle and a cross; the ring sits on the sprite.
    const auto player = lines_of(o.world(), PLAYER);
    // The checks below go by drawing order: four sides of the rectangle, then the horizontal bar
    // of the cross, then the vertical one.
    ASSERT_EQ(player.size(), RECT_LINES + 2);
    Vec2 corners{0, 0};
    for (int i = 0; i < 4; ++i)
        corners = corners + player[i].a;
    // The mean of the four corners is the centre of tile (3, 4): 3 * 8 + 4 = 28 and 4 * 8 + 4 =
    // 36.
    EXPECT_EQ(corners * 0.25f, (Vec2{28, 36}));
    EXPECT_EQ(player[4].a, (Vec2{24, 36}));
    EXPECT_EQ(player[4].b, (Vec2{32, 36}));
    EXPECT_EQ(player[5].a, (Vec2{28, 32}));
    EXPECT_EQ(player[5].b, (Vec2{28, 40}));
    // The sprite stands at (30.5, 40), away from its tile's centre (28, 36), which shows that the
    // ring follows the Transform and not the GridArea.
    const auto ring = centres(o.world(), RING, CIRCLE_LINES);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(ring[0].x, 30.5f, 1e-3f);
    EXPECT_NEAR(ring[0].y, 40.0f, 1e-3f);
    // The circle's first line starts straight to the right of the centre, so its x offset is the
    // radius: 0.2 * 8 = 1.6.
    EXPECT_NEAR(lines_of(o.world(), RING)[0].a.x - 30.5f, 1.6f, 1e-4f) << "radius 0.2 tiles";
}

TEST(AreaOutlines, EveryTileOfAnAreaGetsARoundedSquare) {
    Overlays o;
    // Columns 4 to 6 and rows 5 to 6 are covered. The expected order is the lower row from left to
    // right, then the row above it.
    o.world().spawn(GridArea{4, 5, 3, 2}, duskmere::spawning::areas::AreaEffect{
                                              duskmere::spawning::areas::MapTransition{"next", "start"}});
    o.app.update();
    expect_near(centres(o.world(), TRANSITION_AREA, ROUNDED_LINES),
                {{36, 44}, {44, 44}, {52, 44}, {36, 52}, {44, 52}, {52, 52}});
    // Side 0.8 tiles with corners of a tenth of it: the flat part of the top side spans 6.4 - 1.28.
    const auto lines = lines_of(o.world(), TRANSITION_AREA);
    // The first outline belongs to tile (4, 5), centred at y = 44. Half its side of 6.4 puts the
    // highest point at 47.2.
    float top = -1e9f;
    for (std::size_t i = 0; i < ROUNDED_LINES; ++i)
        top = std::max(top, lines[i].a.y);
    EXPECT_NEAR(top, 44 + 3.2f, 1e-4f);
}

// The corner tile is always outlined. A width below 1 acts as a width of 1, so the column keeps
// its height, while a height below 1 leaves just the corner.
TEST(AreaOutlines, DegenerateAndEdgeAreasFollowTheRowWalk) {
    struct Case {
        GridArea area;
        // Tile numbers are 64 bits wide because two cases expect tile INT_MAX + 1, which an int
        // cannot hold.
        std::vector<std::pair<std::int64_t, std::int64_t>> tiles;
    };
    const Case cases[] = {
        {{1, 1, 0, 3}, {{1, 1}, {1, 2}, {1, 3}}}, // no width: the column below the corner
        {{1, 1, 0, 1}, {{1, 1}}},
        {{1, 1, 0, 0}, {{1, 1}}},
        {{1, 1, 3, 0}, {{1, 1}}}, // no height: the corner alone
        {{1, 1, -2, -5}, {{1, 1}}},
        {{1, 1, -2, 2}, {{1, 1}, {1, 2}}},
        {{2, 0, 2, 1}, {{2, 0}, {3, 0}}},
        // Bounds past the 32-bit range: the walk still covers every tile.
        {{INT_MAX - 1, 0, 3, 1}, {{INT_MAX - 1, 0}, {INT_MAX, 0}, {std::int64_t(INT_MAX) + 1, 0}}},
        {{0, INT_MAX, 1, 2}, {{0, INT_MAX}, {0, std::int64_t(INT_MAX) + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height);
        // A new app for each case keeps the areas of earlier cases out of the count.
        Overlays o;
        o.world().spawn(c.area, duskmere::spawning::areas::AreaEffect{});
        o.app.update();
        std::vector<Vec2> want;
        for (auto [x, y] : c.tiles)
            want.push_back({float(x) * 8 + 4, float(y) * 8 + 4});
        // For the cases near INT_MAX the expected centres round to the same float, so there it is
        // the number of outlines that shows no tile was skipped.
        expect_near(centres(o.world(), TRANSITION_AREA, ROUNDED_LINES), want);
    }
}

TEST(Reach, TilesWithinTenStepsLeaveTheStartOutAndStopAtTheLevel) {
    using duskmere::world::interaction::navigation::NavigationMap;
    using duskmere::world::interaction::navigation::tiles_within_cost;
    // No Overlays is built in this test, so it sets the global tile size itself.
    norrick_gridcore::TILE_SIZE = 8;
    const auto open = level_of(std::vector<std::string>(31, std::string(31, '.')));
    const NavigationMap field(&open);
    const auto reach = tiles_within_cost(field, {15, 15}, 10);
    // Ten steps without obstacles form a diamond of 2 * 10 * 11 + 1 = 221 tiles, and the start is
    // left out. From (15, 15) it reaches 5 to 25, well inside the 31 x 31 level.
    EXPECT_EQ(reach.size(), 220u);
    EXPECT_FALSE(reach.contains({15, 15}));
    EXPECT_TRUE(reach.contains({25, 15}));
    // This tile is 10 + 1 = 11 steps away, one too many.
    EXPECT_FALSE(reach.contains({25, 16}));
    // In a corner the level cuts the diamond: x + y <= 10 with x, y >= 0, less the start.
    EXPECT_EQ(tiles_within_cost(field, {0, 0}, 10).size(), 65u);
    // A map without a level has no tile to step on, so the search finds nothing and does not fail.
    const NavigationMap none(static_cast<const engine::ldtk::Level*>(nullptr));
    EXPECT_TRUE(tiles_within_cost(none, {0, 0}, 10).empty());
}

TEST(Reach, TheMarkedPlayerOutlinesItsReach) {
    struct Case {
        const char* what;
        std::optional<engine::ldtk::Level> level;
        // Outlines expected around the start, which itself gets none. The boxed-in level has floor
        // only at its middle tile (2, 2), so nothing can be reached.
        std::size_t tiles;
    };
    const Case cases[] = {
        {"open field", level_of(std::vector<std::string>(31, std::string(31, '.'))), 220},
        {"boxed in", level_of({"#####", "#####", "##.##", "#####", "#####"}), 0},
        {"no level", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Overlays o;
        if (c.level)
            o.set_level(*c.level);
        // The middle of the level, used for both x and y since the levels are square: 15 for 31
        // columns, 2 for 5.
        const int at = c.level ? int(c.level->layers[0].c_wid / 2) : 2;
        // There is no Player tag here: the marker and a GridArea are enough to get the outline.
        o.world().spawn(GridArea{at, at, 1, 1}, ShouldRenderPlayerVisuals{});
        o.app.update();
        const auto got = centres(o.world(), IN_REACH, ROUNDED_LINES);
        // If the lines did not divide into whole outlines, centres would return a single far-off
        // point, and a size of 1 matches none of the cases.
        EXPECT_EQ(got.size(), c.tiles);
        const Vec2 start{at * 8.0f + 4, at * 8.0f + 4};
        EXPECT_EQ(std::count(got.begin(), got.end(), start), 0);
    }
}

TEST(PlayerHover, ThePointerOnThePlayersSpriteMarksItUntilItLeaves) {
    Overlays o;
    Entity player = o.world().spawn(duskmere::actors::tags::Player{}, GridArea{0, 0, 1, 1},
                                    engine::render::Sprite::sized({16, 16}), Transform::from_xyz(0, 0, 200));
    Entity other = o.world().spawn(engine::render::Sprite::sized({16, 16}), Transform::from_xyz(100, 0, 200));
    // The pointer starts outside the window, so nothing is hovered while the hooks are being
    // attached.
    o.cursor_at(std::nullopt);
    o.app.update(); // the hover pair is attached
    o.cursor_at(Vec2{2, 2});
    // Two frames let the pointer move and the marker change it causes fall into different frames.
    o.app.update();
    o.app.update();
    EXPECT_TRUE(o.world().has<ShouldRenderPlayerVisuals>(player));
    // Now over the second sprite, which has no Player tag: the player must lose the marker and the
    // other entity must not gain it.
    o.cursor_at(Vec2{100, 0});
    o.app.update();
    o.app.update();
    EXPECT_FALSE(o.world().has<ShouldRenderPlayerVisuals>(player));
    EXPECT_FALSE(o.world().has<ShouldRenderPlayerVisuals>(other));
    o.cursor_at(Vec2{-3, 1});
    o.app.update();
    o.app.update();
    EXPECT_TRUE(o.world().has<ShouldRenderPlayerVisuals>(player));
    // Leaving the window must clear the marker too, although no other sprite takes over the hover.
    o.cursor_at(std::nullopt);
    o.app.update();
    o.app.update();
    EXPECT_FALSE(o.world().has<ShouldRenderPlayerVisuals>(player));
}

TEST(HealthBarKey, F1MovesOnlyTheBarToARandomPercentage) {
    using namespace duskmere::gameplay::entity_stats::combat_stats;
    using duskmere::graphics::tweens::NodeWidthPercentTween;
    Overlays o;
    engine::ui::Node node;
    node.width = engine::ui::Val::percent(100);
    Entity bar = o.world().spawn(node, duskmere::interface::components::ElementID{"health_bar"});
    o.world().spawn(node, duskmere::interface::components::ElementID{"health_bar_backing"});
    o.world().spawn(engine::ui::Text{"350"},
                    duskmere::interface::components::ElementID{"stat_bar_health_bar_label"});
    Entity player = o.world().spawn(duskmere::actors::tags::Player{}, HealthStat{StatValue::full(350)});
    o.app.update();

    // Distinct targets seen over twelve presses. A tween met again after a later press adds
    // nothing new to the set.
    std::set<float> ends;
    for (int i = 0; i < 12; ++i) {
        o.tap(KeyCode::F1);
        // Looks at the running width tweens and keeps those aimed at the bar. Their target is a
        // percentage from 0 up to but not including 100.
        for (auto [tween, link] :
             engine::ecs::Query<const norrick_tween::Tween<NodeWidthPercentTween>&,
                                const norrick_tween::TweenTarget&>(o.world(), 0, o.world().change_tick()))
            if (link.entity == bar) {
                EXPECT_GE(tween.end, 0.0f);
                EXPECT_LT(tween.end, 100.0f);
                ends.insert(tween.end);
            }
    }
    EXPECT_GT(ends.size(), 1u) << "random, not fixed";
    // The bar moved but the health behind it did not: F1 leaves the stat at 350 of 350.
    EXPECT_EQ(o.world().get<HealthStat>(player)->value, StatValue::full(350));
    // A further frame gives the label a chance to change before it is read through the element
    // map.
    o.app.update();
    const auto label = o.world().get<engine::ui::Text>(
        *o.world().resource<duskmere::interface::components::ElementMap>().get("stat_bar_health_bar_label"));
    EXPECT_EQ(label->text, "350") << "the label is the stat's, not the bar's";
}

} // namespace
} // namespace debug_test
