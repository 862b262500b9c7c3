#pragma once
// The game's window and its map, for tests and layout probes: window pixels to world points and
// back through the game's own unprojection, and a click made as a quick hand makes it.

#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/input/mouse.hpp"
#include "engine/math/vec.hpp"
#include "engine/window/cursor_motion.hpp"
#include "engine/window/window.hpp"
#include "src/system/camera/unproject.hpp"

#include <optional>

namespace test_support {

struct Unprojected {
    engine::math::Vec2 screen;
    std::optional<engine::math::Vec2> world;
};
inline void unproject_once(engine::ecs::In<Unprojected*> q,
                           duskmere::system::camera::UnprojectManager unproject) {
    q.value->world = unproject.screen_to_world(q.value->screen.x, q.value->screen.y);
}

// The world point under the window pixel `screen`, as the game sees it.
inline std::optional<engine::math::Vec2> to_world(engine::ecs::World& w, engine::math::Vec2 screen) {
    Unprojected q{screen, std::nullopt};
    if (!engine::ecs::run_system_cached_with(w, &unproject_once, &q))
        return std::nullopt;
    return q.world;
}

// World to window pixels through the game's own unprojection of two window points (the camera is
// orthographic and unrotated).
inline std::optional<engine::math::Vec2> to_screen(engine::ecs::World& w, engine::math::Vec2 world) {
    const auto a = to_world(w, {0.0f, 0.0f}), b = to_world(w, {100.0f, 100.0f});
    if (!a || !b)
        return std::nullopt;
    const engine::math::Vec2 per_pixel{(b->x - a->x) / 100.0f, (b->y - a->y) / 100.0f};
    if (per_pixel.x == 0.0f || per_pixel.y == 0.0f)
        return std::nullopt;
    return engine::math::Vec2{(world.x - a->x) / per_pixel.x, (world.y - a->y) / per_pixel.y};
}

inline engine::ecs::Entity primary_window(engine::ecs::World& w) {
    for (engine::ecs::Entity e :
         engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<engine::window::PrimaryWindow>>(
             w, 0, w.change_tick()))
        return e;
    return engine::ecs::Entity::PLACEHOLDER;
}

// A left click on the window pixel `at` as a quick hand makes it: the pointer onto it, the button
// pressed and released, and the pointer on to `away`, all before the next frame runs.
inline void quick_click(engine::ecs::World& w, engine::math::Vec2 at, engine::math::Vec2 away) {
    const engine::ecs::Entity window = primary_window(w);
    engine::window::synthetic::click_at(w, window, engine::input::MouseButton::Left, at);
    engine::window::synthetic::move_cursor_to(w, window, away);
}

} // namespace test_support
