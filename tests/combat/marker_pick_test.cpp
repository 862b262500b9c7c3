// The shipped game, headless, on its first level: a target marker under a creature's sprite takes
// the player's click. The sprites stand above the markers and cover their tiles.
#include "../assets/support.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/system/camera/unproject.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

namespace {

using duskmere::gameplay::selectors::skill::SkillSelectorSelected;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::math::Vec2;
using norrick_gridcore::components::GridArea;

struct Unprojected {
    Vec2 screen;
    std::optional<Vec2> world;
};
void unproject_once(engine::ecs::In<Unprojected*> q, duskmere::system::camera::UnprojectManager unproject) {
    q.value->world = unproject.screen_to_world(q.value->screen.x, q.value->screen.y);
}

TEST(MarkerPick, AClickOnACreatureReachesTheMarkerBeneathIt) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
    auto& w = app.world();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
            assets_test::settle_and_update(app);
    };
    auto until = [&](GameState s) {
        for (int i = 0; i < 200 && assets_test::state_of(app) != s; ++i)
            frames(1);
        return assets_test::state_of(app) == s;
    };
    ASSERT_TRUE(until(GameState::Splash));
    w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(until(GameState::MainMenu));
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(until(GameState::InGame));
    frames(5);

    Entity player = Entity::PLACEHOLDER;
    for (Entity e :
         engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(w, 0, w.change_tick()))
        player = e;
    ASSERT_NE(player, Entity::PLACEHOLDER);

    // Beside the goblin blade the fight begins; on the player's turn its tile is marked and clicked.
    Entity blade = Entity::PLACEHOLDER;
    for (auto [e, name] :
         engine::ecs::Query<Entity, const engine::ecs::Name&,
                            engine::ecs::With<duskmere::actors::tags::Creep>>(w, 0, w.change_tick()))
        if (name.value == "Goblin Blade")
            blade = e;
    ASSERT_NE(blade, Entity::PLACEHOLDER);
    const GridArea area = *w.get<GridArea>(blade);
    for (int i = 0; i < 10 && w.resource<duskmere::gameplay::mode_manager::GameplayMode>().value !=
                                  duskmere::gameplay::mode_manager::GameplayModeKind::Combat;
         ++i) {
        *w.get_mut<GridArea>(player) = GridArea{area.x - 1, area.y, 1, 1};
        frames(1);
    }
    for (int i = 0;
         i < 2000 && !w.has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player); ++i)
        frames(1);
    ASSERT_TRUE(w.has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player));
    frames(30);
    const GridArea at_now = *w.get<GridArea>(blade);
    w.resource_mut<engine::ecs::Messages<duskmere::gameplay::selectors::skill::SpawnSkillSelector>>().write(
        {player, {{at_now.x, at_now.y}}, {}, engine::render::Color::WHITE, true});
    frames(10);

    // The tile's centre in window pixels, from two unprojected window points.
    const float tile = duskmere::gameplay::selectors::tile_pixels();
    Unprojected a{{0.0f, 0.0f}, std::nullopt}, b{{100.0f, 100.0f}, std::nullopt};
    ASSERT_TRUE(engine::ecs::run_system_cached_with(w, &unproject_once, &a));
    ASSERT_TRUE(engine::ecs::run_system_cached_with(w, &unproject_once, &b));
    ASSERT_TRUE(a.world && b.world);
    const Vec2 per_pixel{(b.world->x - a.world->x) / 100.0f, (b.world->y - a.world->y) / 100.0f};
    const Vec2 at{((float(at_now.x) + 0.5f) * tile - a.world->x) / per_pixel.x,
                  ((float(at_now.y) + 0.5f) * tile - a.world->y) / per_pixel.y};
    for (Entity window :
         engine::ecs::Query<Entity, engine::ecs::With<engine::window::PrimaryWindow>>(w, 0, w.change_tick()))
        w.get_mut<engine::window::Window>(window)->set_cursor_position(at);
    frames(1);
    std::size_t cursor = w.resource<engine::ecs::Messages<SkillSelectorSelected>>().next_id();
    engine::input::synthetic::press_mouse(w, engine::input::MouseButton::Left);
    frames(1);
    engine::input::synthetic::release_mouse(w, engine::input::MouseButton::Left);
    frames(1);

    std::vector<SkillSelectorSelected> picked;
    w.resource<engine::ecs::Messages<SkillSelectorSelected>>().read_from(
        cursor, [&](const SkillSelectorSelected& m) { picked.push_back(m); });
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().source, player);
    EXPECT_EQ(picked.front().location, (engine::math::IVec2{at_now.x, at_now.y}));
}

} // namespace
