/*
 * Prepares an app with the resources the ability code looks up, then fills it by writing straight
 * to the asset stores and the grid tracker. Test code reaches the manager by one path: with()
 * hands a pointer to the caller's job to a cached system, and run_job receives the manager as a
 * system parameter and calls the job. Results come back through the job's captured references,
 * while components the job queued can be read only after with() has returned.
 */
#pragma once
// A headless world with everything the phase runner and its handlers read, small levels from ASCII
// rows, and a way to call the managers' operations directly inside a system run.
//
// Level rows are written top first, as the level editor stores them: the last string is grid row 0.
// '#' is a wall, '.' floor.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/core.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/spawning/template_file.hpp"

namespace exec_test {

using namespace duskmere::gameplay;
using abilities::ability_def::AbilityDef;
using abilities::ability_error::AbilityError;
using abilities::actions::AbilityAction;
using abilities::actions::ActionTarget;
using abilities::components::AbilityExecutionContext;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::managers::PendingAbilityManager;
using abilities::runtime::LockedTargeting;
using abilities::runtime::PendingAbility;
using abilities::runtime::PendingAbilityState;
using abilities::status::components::StatusEffects;
using abilities::targeting::EffectShape;
using duskmere::spawning::template_file::SpawnTemplateFile;
using engine::ecs::Entity;
using engine::math::IVec2;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::StatValue;
using norrick_gridcore::tracking::GridTracker;

// The text must be valid dice notation such as "1d4", because the parse result is dereferenced
// without a check.
inline norrick_dice::Dice dice(std::string_view text) {
    return *norrick_dice::dice_parse(text);
}

// Rows must all have the same length: the width is taken from the first one, while every character
// is appended to one flat row-major list.
inline engine::ldtk::Level level_of(const std::vector<std::string>& rows, std::string id = "test") {
    engine::ldtk::Layer layer;
    layer.identifier = "navigation";
    layer.type = engine::ldtk::LayerType::IntGrid;
    layer.tags = {"utility", "navigation"};
    layer.c_hei = static_cast<std::int32_t>(rows.size());
    layer.c_wid = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    layer.grid_size = 8;
    // Cells keep the order of the strings, so {"#.", ".."} becomes 10, 1, 1, 1. A character other
    // than '#' and '.' is stored as 0, which is neither wall nor floor.
    for (const auto& row : rows)
        for (char c : row)
            layer.int_grid.push_back(c == '#' ? 10 : c == '.' ? 1 : 0);
    engine::ldtk::Level level;
    level.identifier = id;
    level.iid = id;
    level.px_hei = layer.c_hei * 8;
    level.px_wid = layer.c_wid * 8;
    level.layers.push_back(std::move(layer));
    return level;
}

using Job = std::function<void(PendingAbilityManager&)>;
// The job travels as a pointer so that the system stays a plain function that can be cached. The
// pointee is the parameter of with(), which outlives the run.
inline void run_job(engine::ecs::In<Job*> job, PendingAbilityManager manager) {
    (*job.value)(manager);
}

struct ExecWorld {
    engine::app::App app;
    engine::asset::Handle<engine::ldtk::LdtkProject> project;

    ExecWorld() {
        // A global that has to match the grid size of 8 in level_of, since expected world
        // positions are worked out from it.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{});
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<AbilityDef>{});
        app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
        app.insert_resource(engine::asset::Assets<SpawnTemplateFile>{});
        app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
        app.insert_resource(GridTracker{});
        app.insert_resource(PendingAbilities{});
        app.insert_resource(AbilityExecutionContext{});
        app.add_message<combat_mode::damage_indicator::CombatFeedbackText>();
    }
    engine::ecs::World& world() { return app.world(); }

    // Puts the level in the store and makes it the active one.
    void level(const std::vector<std::string>& rows) {
        engine::ldtk::LdtkProject p;
        // The index key, the default id in level_of and the ActiveLevel name below are the same
        // string, and they must change together.
        p.level_index.emplace("test", 0);
        p.levels.push_back(level_of(rows));
        project = world().resource_mut<engine::asset::Assets<engine::ldtk::LdtkProject>>().add(std::move(p));
        app.insert_resource(engine::ldtk::ActiveLevel{"test"});
    }
    // Only id and name are set, so the effect keeps the default stacking rule.
    void status(std::string id) {
        abilities::status::def::StatusEffectDef def;
        def.id = id;
        def.name = id;
        world().resource_mut<engine::asset::Assets<abilities::status::def::StatusEffectDef>>().add(
            std::move(def));
    }
    // An entity on the grid (a `size` square), with health unless `hp` is negative.
    Entity actor(IVec2 at, std::int32_t hp = 20, std::int32_t size = 1) {
        // The tile given is the lowest corner of the body: size 3 at (4, 4) covers 4 to 6 on both
        // axes.
        Entity e = world().spawn_empty();
        if (hp >= 0)
            world().insert(e, HealthStat{StatValue::full(hp)});
        world().resource_mut<GridTracker>().track_area(e, {at.x, at.y, size, size});
        return e;
    }
    // Carries no health; the Object tag is what tells it from a creature when a walk stops on
    // collision.
    Entity object(IVec2 at) {
        Entity e = actor(at, -1);
        world().insert(e, duskmere::actors::tags::Object{});
        return e;
    }
    // A cast in flight by `caster`, as the creation step files it.
    std::string cast(Entity caster, LockedTargeting targets = {}, std::string ability = "test") {
        // The record goes directly into the table, already awaiting resolution, and the returned
        // id is what run() expects.
        auto& table = world().resource_mut<PendingAbilities>();
        PendingAbility record;
        record.instance_id = table.next_instance_id();
        record.ability_id = std::move(ability);
        record.caster = caster;
        record.state = PendingAbilityState::awaiting_resolution();
        record.targeting = std::move(targets);
        return table.insert(std::move(record));
    }
    // Runs `job` on the manager inside one system run; its commands are applied afterwards.
    void with(Job job) { ASSERT_TRUE(engine::ecs::run_system_cached_with(world(), &run_job, &job)); }

    std::expected<void, AbilityError> run(const std::string& id, EffectShape shape,
                                          std::vector<AbilityAction> list) {
        // Filled through the captured reference before with() returns. If the system could not
        // run, this keeps its default success value, and the assertion in with() is what reports
        // the failure.
        std::expected<void, AbilityError> out;
        with([&](PendingAbilityManager& m) { out = m.execute_ability_action(id, shape, list); });
        return out;
    }
    const AbilityExecutionContext& context() { return world().resource<AbilityExecutionContext>(); }
    const PendingAbilities& pending() { return world().resource<PendingAbilities>(); }
    // The entity must have health, so this is not for object() or for an actor made with a
    // negative hp.
    std::int32_t hp(Entity e) { return world().get<HealthStat>(e)->value.current; }
};

// Matches the level exactly and keeps only messages logged under the gameplay target, so engine
// output cannot disturb a comparison.
inline std::vector<std::string> lines(const engine::log::CaptureSink& sink, engine::log::Level level) {
    std::vector<std::string> out;
    for (const auto& r : sink.records())
        if (r.level == level && r.target.starts_with("duskmere::gameplay"))
            out.push_back(r.message);
    return out;
}

} // namespace exec_test
