// The shipped game, headless, on its first level: walking by held keys and by a pointer target,
// stopping on release, and a creature coming into view starting one combat.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/explore_mode/input.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/screen_point.hpp"

#include <gtest/gtest.h>

namespace {

using duskmere::system::state::GameState;
using engine::app::App;
using engine::ecs::Entity;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace mode = duskmere::gameplay::mode_manager;
using duskmere::gameplay::combat_mode::transition::EnterCombat;
using duskmere::gameplay::explore_mode::MovementCompleted;

struct Game {
    App app;
    std::size_t combat_cursor = 0;
    std::size_t completed_cursor = 0;
    std::vector<EnterCombat> combats;
    std::size_t completed = 0;

    Game() : app(make()) {}
    static App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        App app = duskmere::build_app(std::move(defaults));
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        return app;
    }
    // One frame; the combat module is not part of this test, so the first EnterCombat switches the
    // mode the way entering combat does.
    void frame() {
        assets_test::settle_and_update(app);
        auto& w = app.world();
        w.resource<engine::ecs::Messages<EnterCombat>>().read_from(combat_cursor, [&](const EnterCombat& m) {
            combats.push_back(m);
            w.resource_mut<mode::GameplayMode>().value = mode::GameplayModeKind::Combat;
        });
        w.resource<engine::ecs::Messages<MovementCompleted>>().read_from(
            completed_cursor, [&](const MovementCompleted&) { ++completed; });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    GameState state() { return assets_test::state_of(app); }
    bool run_until(GameState s, int limit = 100) {
        for (int i = 0; i < limit && state() != s; ++i)
            frame();
        return state() == s;
    }
    Entity player() {
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(
                 app.world(), 0, app.world().change_tick()))
            return e;
        return Entity::PLACEHOLDER;
    }
    IVec2 tile() {
        const auto* a = app.world().get<GridArea>(player());
        return a ? IVec2{a->x, a->y} : IVec2{-1, -1};
    }
};

TEST(Road, ThePlayerWalksStopsAndIsSpottedOnTheFirstLevel) {
    Game g;
    ASSERT_TRUE(g.run_until(GameState::Splash));
    g.app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(g.run_until(GameState::MainMenu)) << int(g.state());
    // What "Start Game" asks for.
    g.app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(g.run_until(GameState::InGame));
    g.frames(2);
    ASSERT_NE(g.player(), Entity::PLACEHOLDER);
    const IVec2 start = g.tile();
    EXPECT_EQ(start, (IVec2{6, 19}));
    EXPECT_TRUE(g.combats.empty());

    // Hold D: the player keeps walking right.
    engine::input::synthetic::press_key(g.app.world(), engine::input::KeyCode::KeyD);
    g.frames(12);
    const IVec2 walked = g.tile();
    EXPECT_EQ(walked.y, start.y);
    EXPECT_GE(walked.x - start.x, 2);
    // Release: the step under way ends and the walk is over.
    engine::input::synthetic::release_key(g.app.world(), engine::input::KeyCode::KeyD);
    g.frame();
    const IVec2 entering = g.tile();
    g.frames(8);
    EXPECT_EQ(g.tile(), entering);
    EXPECT_EQ(g.completed, 1u);

    // A press of the right button on the map, away from the player, walks to the pressed tile.
    auto& w = g.app.world();
    const Entity window = test_support::primary_window(w);
    ASSERT_NE(window, Entity::PLACEHOLDER);
    const engine::math::Vec2 spot{900.0f, 300.0f};
    const auto spot_world = test_support::to_world(w, spot);
    ASSERT_TRUE(spot_world);
    const IVec2 pressed = duskmere::gameplay::explore_mode::tile_at(*spot_world, 8.0f);
    ASSERT_NE(pressed, g.tile());
    w.get_mut<engine::window::Window>(window)->set_cursor_position(spot);
    engine::input::synthetic::press_mouse(w, engine::input::MouseButton::Right);
    g.frame();
    engine::input::synthetic::release_mouse(w, engine::input::MouseButton::Right);
    const auto* target = w.get<duskmere::gameplay::movement::processing::MovementTarget>(g.player());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->target, pressed);
    EXPECT_EQ(target->source, duskmere::gameplay::movement::processing::InputSource::Defer);
    for (int i = 0; i < 200 && g.tile() != pressed; ++i)
        g.frame();
    g.frames(5); // the last step's tween
    EXPECT_EQ(g.tile(), pressed);
    EXPECT_EQ(w.get<duskmere::gameplay::movement::processing::MovementTarget>(g.player()), nullptr);
    EXPECT_TRUE(g.combats.empty());

    // A press that lands on an interface node is the interface's: nobody walks.
    const Entity panel = w.spawn(engine::ui::Node{});
    engine::picking::Pointer<engine::picking::Press> on_panel;
    on_panel.entity = panel;
    on_panel.pointer_location = {window, {200.0f, 500.0f}};
    on_panel.event.button = engine::input::MouseButton::Left;
    w.trigger_targets(on_panel, panel);
    g.frame();
    EXPECT_EQ(w.get<duskmere::gameplay::movement::processing::MovementTarget>(g.player()), nullptr);
    EXPECT_EQ(g.tile(), pressed);

    // A click made as a quick hand makes it, the pointer moved on before the frame runs, walks to
    // the tile clicked, not to the one the pointer went on to.
    const engine::math::Vec2 clicked{420.0f, 500.0f}, went_on{1000.0f, 150.0f};
    const auto clicked_world = test_support::to_world(w, clicked);
    ASSERT_TRUE(clicked_world);
    const IVec2 quick = duskmere::gameplay::explore_mode::tile_at(*clicked_world, 8.0f);
    ASSERT_NE(quick, g.tile());
    test_support::quick_click(w, clicked, went_on);
    g.frame();
    const auto* quick_target = w.get<duskmere::gameplay::movement::processing::MovementTarget>(g.player());
    ASSERT_NE(quick_target, nullptr);
    EXPECT_EQ(quick_target->target, quick);
    for (int i = 0; i < 200 && g.tile() != quick; ++i)
        g.frame();
    g.frames(5);
    EXPECT_EQ(g.tile(), quick);

    // A pointer walk to the ogre's camp: the ogre comes into view.
    g.app.world().insert(g.player(),
                         duskmere::gameplay::movement::processing::MovementTarget{
                             duskmere::gameplay::movement::processing::InputSource::Defer, {60, 31}});
    for (int i = 0; i < 400 && g.combats.empty(); ++i)
        g.frame();
    ASSERT_EQ(g.combats.size(), 1u);
    const auto& fighters = g.combats[0].combatants;
    EXPECT_NE(std::find(fighters.begin(), fighters.end(), g.player()), fighters.end());
    EXPECT_GE(fighters.size(), 2u);
    g.frames(10);
    EXPECT_EQ(g.combats.size(), 1u);
}

} // namespace
