/*
 * Builds a small app in which a test places things on the grid, presses actions and reads back the
 * interaction target. Building an Interaction adds the mode, item and interaction plugins and
 * spawns the player, but runs no frame. A test then changes the world through thing, move_player
 * or set_mode, and these changes are seen only once frames or press has run an update. Messages
 * are read from outside the app by a Collector, which keeps its own read position.
 */
#pragma once
// A headless app with the screen states and the interaction module, a 0.1 s frame clock, a player
// standing at (5, 5) and helpers to place interactables around it.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/transform.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/interaction/plugin.hpp"
#include "src/gameplay/interaction/target.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/components/element_map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace interaction_test {

using duskmere::actors::controls::AdventureAction;
using duskmere::gameplay::interaction::InteractTarget;
using duskmere::gameplay::items::interaction::Barks;
using duskmere::gameplay::items::interaction::Interactable;
using duskmere::gameplay::items::interaction::InteractionKind;
using duskmere::gameplay::mode_manager::GameplayMode;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;
using Actions = engine::input::ActionState<AdventureAction>;

// Gathers the messages of one type; `pump` must run at least every other frame (messages live two).
template <class M> struct Collector {
    // Carried from one pump to the next, so a later pump adds only the messages it has not yet
    // read.
    std::size_t cursor = 0;
    std::vector<M> seen;
    void pump(engine::ecs::World& w) {
        w.resource<engine::ecs::Messages<M>>().read_from(cursor, [&](const M& m) { seen.push_back(m); });
    }
};

// The directory is declared before the app because members are built in this order and the app
// takes its path; the app is also destroyed first.
struct Interaction {
    assets_test::TempDir dir;
    engine::app::App app;
    Entity player;

    Interaction() : app(assets_test::make_app(dir.path(), false)) {
        // A global, set before any plugin or entity exists. Expected positions in the tests rest
        // on it: tile 5 has its centre at 5 * 8 + 4 = 44.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(duskmere::gameplay::mode_manager::plugin,
                        duskmere::gameplay::items::interaction::ItemInteractionPlugin{},
                        duskmere::gameplay::interaction::InteractionPlugin{});
        // The map and its two observers let an entity spawned with an ElementID be found by that
        // id, as the prompt test needs.
        app.init_resource<duskmere::interface::components::ElementMap>();
        app.add_observer(&duskmere::interface::components::track_element_id);
        app.add_observer(&duskmere::interface::components::remove_element_id);
        duskmere::assets::setup::AssetHandles handles;
        handles.images["tile_indicator_small"] = {};
        handles.fonts["light"] = {};
        handles.fonts["default"] = {};
        app.insert_resource(std::move(handles));
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        player = world().spawn(duskmere::actors::tags::Player{}, GridArea{5, 5, 1, 1}, Actions{});
    }

    engine::ecs::World& world() { return app.world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            app.update();
    }
    // The verb follows the kind: "Talk" for Talk, "Open" for the rest. Without a name the entity
    // gets no Name component at all, which differs from an empty name.
    Entity thing(GridArea area, InteractionKind kind = InteractionKind::OpenContainer,
                 std::optional<std::string> name = std::nullopt) {
        Entity e =
            world().spawn(area, Interactable{kind, kind == InteractionKind::Talk ? "Talk" : "Open", "label"});
        if (name)
            world().insert(e, engine::ecs::Name(*name));
        return e;
    }
    void move_player(int x, int y) {
        auto* area = world().get_mut<GridArea>(player);
        area->x = x;
        area->y = y;
    }
    // One frame with the action just pressed; released before the next.
    void press(AdventureAction action) {
        // The release comes after the update, so exactly one frame sees the press and a second
        // call counts as a new one.
        world().get_mut<Actions>(player)->apply(action, true, {});
        app.update();
        world().get_mut<Actions>(player)->apply(action, false, {});
    }
    const InteractTarget& target() { return world().resource<InteractTarget>(); }
    void set_mode(GameplayModeKind kind) { world().resource_mut<GameplayMode>().value = kind; }
};

} // namespace interaction_test
