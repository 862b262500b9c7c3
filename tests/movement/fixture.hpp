#pragma once
// Small levels from ASCII maps, and a headless app that walks, sees and takes input on them.
//
// Rows are written top first, as the level editor stores them: the last string is grid row 0.
// '#' holds 10 ("BLOCKED"), '.' holds 1, '1'..'9' hold that height, ' ' and '0' hold 0 (empty).
#include "../assets/support.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/gridcore.hpp"
#include "libs/gridcore/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/plugin.hpp"
#include "src/gameplay/explore_mode/input.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/path_manager.hpp"
#include "src/gameplay/movement/plugin.hpp"
#include "src/gameplay/vision/mod.hpp"
#include "src/interface/components/element_map.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace movement_test {

using engine::app::App;
using engine::ecs::Entity;
using engine::math::IVec2;

inline std::int32_t cell_value(char c) {
    if (c == '#')
        return 10;
    if (c == '.')
        return 1;
    if (c >= '1' && c <= '9')
        return c - '0';
    return 0;
}

inline engine::ldtk::Layer nav_layer(const std::vector<std::string>& rows,
                                     std::string identifier = "navigation") {
    engine::ldtk::Layer layer;
    layer.identifier = std::move(identifier);
    layer.type = engine::ldtk::LayerType::IntGrid;
    layer.tags = {"utility", "navigation"};
    layer.c_hei = static_cast<std::int32_t>(rows.size());
    layer.c_wid = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    layer.grid_size = 8;
    for (const auto& row : rows)
        for (char c : row)
            layer.int_grid.push_back(cell_value(c));
    return layer;
}

// A level of the first map's size with one navigation layer per map.
inline engine::ldtk::Level layered_level(const std::vector<std::vector<std::string>>& maps,
                                         std::string id = "test") {
    norrick_gridcore::TILE_SIZE = 8;
    engine::ldtk::Level level;
    level.identifier = id;
    level.iid = id;
    level.px_hei = static_cast<std::int32_t>(maps[0].size()) * 8;
    level.px_wid = maps[0].empty() ? 0 : static_cast<std::int32_t>(maps[0][0].size()) * 8;
    std::uint32_t order = 0;
    for (const auto& rows : maps) {
        level.layers.push_back(nav_layer(rows, "navigation" + std::to_string(order)));
        level.layers.back().order = order++;
    }
    return level;
}

inline engine::ldtk::Level level_of(const std::vector<std::string>& rows, std::string id = "test") {
    return layered_level({rows}, std::move(id));
}

// An open floor of w x h walkable tiles.
inline std::vector<std::string> floor_rows(int w, int h) {
    return std::vector<std::string>(h, std::string(w, '.'));
}

// Headless app with the movement, explore-mode and vision plugins, a 0.1 s frame clock, explore
// mode, and the given levels in the store (none active until `activate`).
struct World {
    assets_test::TempDir dir;
    App app;
    std::vector<engine::asset::Handle<engine::ldtk::LdtkProject>> projects;

    explicit World(std::vector<engine::ldtk::Level> levels = {})
        : app(assets_test::make_app(dir.path(), false)) {
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::ldtk::LdtkPlugin{}, norrick_tween::TweenPlugin{},
                        norrick_gridcore::GridCorePlugin{}, duskmere::gameplay::movement::plugin,
                        duskmere::gameplay::explore_mode::plugin, duskmere::gameplay::vision::plugin);
        app.init_resource<duskmere::gameplay::mode_manager::GameplayMode>();
        app.init_resource<duskmere::world::groups::EntityGroups>();
        app.init_resource<duskmere::interface::components::ElementMap>();
        app.add_observer(&duskmere::interface::components::track_element_id);
        app.add_observer(&duskmere::interface::components::remove_element_id);
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        if (!levels.empty())
            add_levels(std::move(levels));
    }

    void add_levels(std::vector<engine::ldtk::Level> levels) {
        engine::ldtk::LdtkProject project;
        for (auto& l : levels) {
            project.level_index.emplace(l.identifier, project.levels.size());
            project.levels.push_back(std::move(l));
        }
        // The store drops an asset whose last strong handle goes.
        projects.push_back(app.world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(
            std::move(project)));
    }
    void activate(const std::string& id) { app.insert_resource(engine::ldtk::ActiveLevel{id}); }

    engine::ecs::World& world() { return app.world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            app.update();
    }
    void set_mode(duskmere::gameplay::mode_manager::GameplayModeKind kind) {
        world().resource_mut<duskmere::gameplay::mode_manager::GameplayMode>().value = kind;
    }

    // A walker: grid area, animation status "idle" and a facing.
    Entity walker(IVec2 at, engine::anim::Direction facing = engine::anim::Direction::Down) {
        return world().spawn(norrick_gridcore::components::GridArea{at.x, at.y, 1, 1},
                             engine::anim::AnimationStatus::named("idle"), engine::anim::Facing{facing});
    }
    IVec2 tile_of(Entity e) {
        const auto* a = world().get<norrick_gridcore::components::GridArea>(e);
        return a ? IVec2{a->x, a->y} : IVec2{-999, -999};
    }
};

// One active level from rows, and actors on it: a grid area `size` tiles square and a side.
struct Grid : World {
    explicit Grid(std::vector<std::string> rows) : World({level_of(rows)}) {
        activate("test");
        frames(1);
    }
    Entity actor(IVec2 at, std::optional<duskmere::actors::faction::Faction> faction, std::int32_t size = 1) {
        Entity e = world().spawn(norrick_gridcore::components::GridArea{at.x, at.y, size, size});
        if (faction)
            world().insert(e, *faction);
        return e;
    }
    // Tracks the actors spawned so far on the grid index.
    void settle() { frames(1); }
};

// Gathers the messages of one type; `pump` must run at least every other frame (messages live two).
template <class M> struct Collector {
    std::size_t cursor = 0;
    std::vector<M> pending;
    void pump(World& w) {
        w.world().resource<engine::ecs::Messages<M>>().read_from(cursor,
                                                                 [&](const M& m) { pending.push_back(m); });
    }
    // Everything gathered since the last take.
    std::vector<M> take(World& w) {
        pump(w);
        return std::exchange(pending, {});
    }
};

// Runs `fn` with a path manager fetched from the world.
using PathFn = std::function<void(const duskmere::gameplay::movement::path_manager::PathManager&)>;
inline void call_with_paths(engine::ecs::In<PathFn*> fn,
                            duskmere::gameplay::movement::path_manager::PathManager paths) {
    (**fn)(paths);
}
inline void with_paths(engine::ecs::World& world, PathFn fn) {
    auto done = engine::ecs::run_system_cached_with(world, &call_with_paths, &fn);
    ASSERT_TRUE(done.has_value()) << done.error();
}

} // namespace movement_test
