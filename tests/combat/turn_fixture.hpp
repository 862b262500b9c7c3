/*
 * Drives the combat plugin one 100 ms frame at a time from a world that is already in the middle
 * of a fight. A test spawns actors, sets the current turn and the queue in CombatState by hand,
 * writes messages and calls frame, then reads the outcome from components, from CombatState or
 * through an Inbox. The pacing timer is replaced after the plugin is added, so a test that wants
 * turns to move on sets a shorter one first. An actor's place is held both in its GridArea and in
 * the GridTracker resource, and the two must agree.
 */
#pragma once
// A headless combat world for the player's side of a fight: the combat plugin with the resources
// and messages its systems read, actors built in code, messages written and read directly, and a
// manual clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/log/log.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/system/state.hpp"
#include "tests/support/log_filter.hpp"

namespace turn_test {

using namespace duskmere::gameplay;
using abilities::ability_def::AbilityDef;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::ExecutingAction;
using combat_mode::actions::QueuedAction;
using combat_mode::movement::CombatActionComplete;
using combat_mode::player_turn::AwaitingPlayerInput;
using combat_mode::player_turn::SelectedAbility;
using combat_mode::transition::CombatState;
using duskmere::actors::tags::Player;
using engine::ecs::Entity;
using engine::ecs::Messages;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::GridSpeed;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::StatValue;
using norrick_gridcore::tracking::GridTracker;

// Collects the messages of one type written since the last call.
template <class M> struct Inbox {
    // Each inbox keeps its own read position, so two inboxes of one type do not take messages from
    // each other. It starts at zero, so the first take can also return messages written before the
    // inbox was made.
    std::size_t cursor = 0;
    std::vector<M> take(engine::ecs::World& w) {
        std::vector<M> out;
        w.resource<Messages<M>>().read_from(cursor, [&](const M& m) { out.push_back(m); });
        return out;
    }
};

struct TurnWorld {
    engine::app::App app;

    TurnWorld() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::app::init_state(app, duskmere::system::state::GameState::InGame);
        // The mode is set directly, without an EnterCombat message, so nothing enrols actors or
        // rolls initiative: tests build the order themselves.
        app.insert_resource(mode_manager::GameplayMode{mode_manager::GameplayModeKind::Combat});
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        duskmere::assets::setup::AssetHandles handles;
        // A default handle, so that a lookup of this key finds an entry although no font is
        // loaded.
        handles.fonts["light"] = {};
        app.insert_resource(std::move(handles));
        app.insert_resource(engine::asset::Assets<AbilityDef>{});
        app.insert_resource(engine::asset::Assets<engine::anim::AnimationSet>{});
        app.insert_resource(abilities::status::manager::StatusDefs{});
        app.insert_resource(GridTracker{});
        app.insert_resource(engine::input::ButtonInput<engine::input::KeyCode>{});
        // These message types are registered by hand because the combat plugin is the only
        // gameplay plugin added here.
        app.add_message<engine::anim::AnimationCompleted>();
        app.add_message<explore_mode::MovementCompleted>();
        app.add_message<selectors::movement::SpawnMoveSelector>();
        app.add_message<selectors::movement::MoveSelectorPathSelected>();
        app.add_message<selectors::skill::SpawnSkillSelector>();
        app.add_message<selectors::skill::SkillSelectorSelected>();
        app.add_message<items::drops::DropLoot>();
        // The ability grid writes the picks that combat reads.
        app.add_message<duskmere::interface::ability_grid::SelectAbilityEvent>();
        // This has to come before the timer is replaced: the fixture does not insert TurnPacing
        // itself, so the resource must exist by then.
        app.add_plugins(combat_mode::plugin);
        // Turns stay where the tests put them.
        world().resource_mut<combat_mode::turn_order::TurnPacing>().timer =
            engine::app::Timer::from_seconds(1.0e6f, engine::app::TimerMode::Once);
    }
    engine::ecs::World& world() { return app.world(); }
    void frame() { app.update(); }
    template <class M> void write(M m) { world().write_message(std::move(m)); }
    template <class T> const T* get(Entity e) { return world().get<T>(e); }
    template <class T> bool has(Entity e) { return world().get<T>(e) != nullptr; }
    CombatState& combat() { return world().resource_mut<CombatState>(); }

    void add_ability(AbilityDef def) {
        // The id is copied first because the definition is moved into the asset store on the next
        // line. Adding a second definition with the same id points that id at the new handle.
        std::string id = def.id;
        auto handle = world().resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(def));
        world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] = handle;
    }
    // An actor on the grid with health, speed and action points, placed at its tile.
    Entity actor(std::int32_t x, std::int32_t y, bool player, std::uint64_t points = 3,
                 std::int32_t health = 50, std::int32_t size = 1) {
        // Points go straight into ActionPointState; there is no ActionPoints component to give a
        // refill amount. The transform uses 8 units a tile, so tile (3, 3) lies at (24, 24).
        Entity e = world().spawn(HealthStat{StatValue::full(health)}, GridSpeed{4}, ActionPointState{points},
                                 norrick_gridcore::components::GridArea{x, y, size, size},
                                 engine::ecs::Transform::from_xyz(float(x * 8), float(y * 8), 0.0f),
                                 player ? duskmere::actors::faction::Faction::Ally
                                        : duskmere::actors::faction::Faction::Enemy);
        // There is no TurnOrder, and without one a combatant is not collected into an empty queue.
        // Tests place the actor with turn() or through the queue.
        world().insert(e, combat_mode::turn_order::Combatant{});
        if (player)
            world().insert(e, Player{});
        // Despawning an actor by hand does not go through this resource, so a test that does so
        // also untracks the entity.
        world().resource_mut<GridTracker>().track_area(e, {x, y, size, size});
        return e;
    }
    // Sets the holder only: no TurnStarted is written, so no turn-start upkeep follows, and the
    // entity is not taken out of the queue if it is in there.
    void turn(Entity e) { combat().current_turn = e; }
};

// The level must match exactly, so asking for Info leaves warnings out. The default prefix keeps
// gameplay targets and drops lines from the engine and other modules. Messages come back in the
// order the sink recorded them.
inline std::vector<std::string> log_lines(const engine::log::CaptureSink& sink, engine::log::Level level,
                                          std::string_view target_prefix = "duskmere::gameplay") {
    std::vector<std::string> out;
    for (const auto& r : sink.records())
        if (r.level == level && r.target.starts_with(target_prefix))
            out.push_back(r.message);
    return out;
}

} // namespace turn_test
