#pragma once
// A headless world with the combat plugin and a manual clock (100 ms a frame): fighters with action
// points, a seeded generator, the turn messages collected frame by frame and the log captured.

#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/spawning/template_file.hpp"
#include "src/system/state.hpp"
#include "tests/support/log_filter.hpp"

namespace spine_test {

using namespace duskmere::gameplay;
using combat_mode::manager::TurnEnded;
using combat_mode::manager::TurnStarted;
using combat_mode::transition::CombatState;
using combat_mode::transition::EnterCombat;
using combat_mode::transition::ExitCombat;
using combat_mode::turn_order::Combatant;
using combat_mode::turn_order::TurnOrder;
using duskmere::actors::faction::Faction;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::ActionPointState;
using mode_manager::GameplayModeKind;

inline std::string text(Entity e) {
    return fmt::format("{}", e);
}

struct SpineWorld {
    // First in, last out: it puts back the filter from before the app, whose plugins set their own.
    test_support::LogFilterGuard log_filter;
    engine::app::App app;
    engine::log::CaptureSink logs;
    std::size_t started_cursor = 0, ended_cursor = 0;

    explicit SpineWorld(GameState state = GameState::InGame) {
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::app::init_state(app, state);
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<abilities::ability_def::AbilityDef>{});
        app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
        app.insert_resource(engine::asset::Assets<engine::anim::AnimationSet>{});
        app.insert_resource(norrick_gridcore::tracking::GridTracker{});
        // The AI plans on the level; with none loaded it finds nothing to walk to.
        app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
        app.insert_resource(movement::nav_grids::FootprintNavGrids{});
        app.insert_resource(engine::input::ButtonInput<engine::input::KeyCode>{});
        // The ability grid writes the picks that combat reads.
        app.add_message<duskmere::interface::ability_grid::SelectAbilityEvent>();
        app.add_plugins(mode_manager::plugin, combat_mode::plugin);
        log_filter.set("warn,duskmere=debug");
        norrick_dice::seed_thread_generator(20261217);
    }
    engine::ecs::World& world() { return app.world(); }
    template <class T> const T* get(Entity e) { return world().get<T>(e); }
    CombatState& combat() { return world().resource_mut<CombatState>(); }
    GameplayModeKind mode() { return world().resource<mode_manager::GameplayMode>().value; }
    void set_mode(GameplayModeKind m) { world().resource_mut<mode_manager::GameplayMode>().value = m; }

    // An actor that can take turns; `ap` points a turn, none left yet.
    // Without an animation status (`animated` false) its queued actions never start. A creature
    // does not fight on its own: its AI waits, so turns keep rotating.
    Entity fighter(Faction faction = Faction::Enemy, std::uint64_t ap = 2, bool animated = true) {
        Entity e = world().spawn(ActionPoints{ap}, ActionPointState{0}, faction,
                                 combat_mode::ai::AIType::Aggressive,
                                 duskmere::spawning::template_file::BasicAiType::None,
                                 entity_stats::combat_stats::GridSpeed{3});
        if (animated)
            world().insert(e, engine::anim::AnimationStatus::named("idle"));
        return e;
    }
    // A fighter already enrolled with the given initiative.
    Entity combatant(std::int32_t initiative, Faction faction = Faction::Enemy, std::uint64_t ap = 2,
                     bool animated = true) {
        Entity e = fighter(faction, ap, animated);
        world().insert(e, Combatant{}, TurnOrder{initiative});
        return e;
    }
    void turn_starts(Entity e) { world().write_message(TurnStarted{e}); }
    void enter(std::vector<Entity> list) { world().write_message(EnterCombat{std::move(list)}); }
    void press(engine::input::KeyCode key) {
        world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>().press(key);
    }

    // One frame; the log then holds that frame's lines only, and key presses are released.
    void step() {
        logs.clear();
        app.update();
        auto& keys = world().resource_mut<engine::input::ButtonInput<engine::input::KeyCode>>();
        keys.release_all();
        keys.clear();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }
    // The turn messages written since the last call.
    std::vector<Entity> started() { return drain<TurnStarted>(started_cursor); }
    std::vector<Entity> ended() { return drain<TurnEnded>(ended_cursor); }
    bool logged(std::string_view line) { return logs.contains(line); }

  private:
    template <class M> std::vector<Entity> drain(std::size_t& cursor) {
        std::vector<Entity> out;
        world().resource<engine::ecs::Messages<M>>().read_from(cursor,
                                                               [&](const M& m) { out.push_back(m.entity); });
        return out;
    }
};

} // namespace spine_test
