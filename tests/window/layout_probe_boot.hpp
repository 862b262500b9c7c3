#pragma once
// The layout probes' common start: the game's own headless app, stepped past splash and loading to
// the main menu, waiting for each frame's loads so the layout is the one a player would see.
#include "engine/asset/asset_server.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/components.hpp"
#include "src/app.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <chrono>
#include <vector>

namespace layout_probe {

inline duskmere::system::state::GameState state_of(engine::app::App& app) {
    return app.world().resource<engine::app::State<duskmere::system::state::GameState>>().value;
}

inline void frame(engine::app::App& app) {
    app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
    app.update();
}

inline bool step_until(engine::app::App& app, duskmere::system::state::GameState wanted) {
    for (int i = 0; i < 400 && state_of(app) != wanted; ++i)
        frame(app);
    return state_of(app) == wanted;
}

// False when the menu never comes up.
inline bool reach_main_menu(engine::app::App& app) {
    using duskmere::system::state::GameState;
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
    if (!step_until(app, GameState::Splash))
        return false;
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    return step_until(app, GameState::MainMenu);
}

// From the menu into the first level, settled for a few frames. False when play never starts.
inline bool enter_first_level(engine::app::App& app) {
    if (!reach_main_menu(app))
        return false;
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (!step_until(app, duskmere::system::state::GameState::InGame))
        return false;
    for (int i = 0; i < 20; ++i)
        frame(app);
    return true;
}

// Every entity matching `Terms`, collected before the caller changes the world.
template <class... Terms> std::vector<engine::ecs::Entity> all(engine::ecs::World& w) {
    std::vector<engine::ecs::Entity> out;
    for (engine::ecs::Entity e : engine::ecs::Query<engine::ecs::Entity, Terms...>(w, 0, w.change_tick()))
        out.push_back(e);
    return out;
}

// A left click on the window pixel `at`: the pointer rests there a frame, then the press and the
// release each take a frame of their own.
inline void click_at(engine::app::App& app, engine::math::Vec2 at) {
    auto& w = app.world();
    for (engine::ecs::Entity window : all<engine::ecs::With<engine::window::PrimaryWindow>>(w))
        w.get_mut<engine::window::Window>(window)->set_cursor_position(at);
    frame(app);
    engine::input::synthetic::press_mouse(w, engine::input::MouseButton::Left);
    frame(app);
    engine::input::synthetic::release_mouse(w, engine::input::MouseButton::Left);
    frame(app);
}

// The grid tile an entity stands on; far off the map when it has none.
inline engine::math::IVec2 tile_of(engine::ecs::World& w, engine::ecs::Entity e) {
    const auto* a = w.get<norrick_gridcore::components::GridArea>(e);
    return a ? engine::math::IVec2{a->x, a->y} : engine::math::IVec2{-999, -999};
}

} // namespace layout_probe
