/*
 * Builds a headless app whose status definitions are parsed straight from JSON text into the asset
 * store, without the asset server, and gives tests short calls to act on it. A test constructs
 * StatusWorld, spawns entities with actor, and applies statuses; apply goes through apply_many,
 * which runs apply_all as a system so that StatusManager arrives as a system parameter. Results
 * are read back from the StatusEffects and HealthStat components and from the feedback messages.
 * The feedback cursor is state that lasts as long as the StatusWorld, so what a call to feedback
 * returns depends on the calls before it.
 */
#pragma once
// A headless world with status definitions in their store, the feedback and turn messages, and
// helpers that drive the status manager through one-shot systems.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/abilities/status/manager.hpp"

namespace stats_test {

using namespace duskmere::gameplay;
using abilities::status::components::ActiveStatus;
using abilities::status::components::StatusEffects;
using abilities::status::def::StatusEffectDef;
using abilities::status::manager::StatusManager;
using combat_mode::damage_indicator::CombatFeedbackText;
using combat_mode::manager::TurnStarted;
using engine::ecs::Entity;
using engine::ecs::World;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::StatValue;

// The path is joined to DUSKMERE_SOURCE_DIR, not to the working directory. A file that cannot be
// opened gives an empty string and no error here.
inline std::string read_file(const std::string& relative) {
    std::ifstream in(std::string(DUSKMERE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string shipped_statuses() {
    return read_file("assets/statuses/core.status.json");
}

// Statuses only the tests use, beside the shipped ones.
inline constexpr const char* TEST_STATUSES = R"([
  {"id": "hasted", "name": "Hasted", "stacking": "extend"},
  {"id": "cursed", "name": "Cursed", "decay": "persistent", "control": {"prevents_casting": true}},
  {"id": "brittle", "name": "Brittle", "stacking": {"stack": {"max_stacks": 0}}, "decay": "per_turn_stack",
   "control": {"prevents_movement": true}, "modifiers": [{"target": "evasion", "op": {"add": 4}}]},
  {"id": "thorned", "name": "Thorned", "stacking": {"stack": {"max_stacks": 3}},
   "tick": [{"push": {"target": "caster", "distance": 1}},
            {"damage": {"target": "primary_target", "amount": 2, "damage_type": "slash",
                        "hit_rules": {"can_miss": false, "can_crit": false, "base_accuracy": 0}}}]},
  {"id": "mended", "name": "Mended", "tick": [{"heal": {"target": "caster", "amount": 4}}]}
])";

struct ApplyRequest {
    Entity entity;
    std::string id;
    std::uint32_t duration = 0;
};

// Requests run in vector order within one system run, so a later request for the same entity meets
// the effect of the earlier ones.
inline void apply_all(engine::ecs::In<std::vector<ApplyRequest>> in, StatusManager statuses) {
    for (const ApplyRequest& r : in.value)
        statuses.apply_status(r.entity, r.id, r.duration);
}

// Both steps share one system run, so no other system can act between the apply and the tick.
inline void apply_then_tick(engine::ecs::In<ApplyRequest> in, StatusManager statuses,
                            abilities::action_execution::damage_heal::DamageHealHandler handler) {
    statuses.apply_status(in.value.entity, in.value.id, in.value.duration);
    statuses.tick_entity_statuses(in.value.entity, handler);
}

struct StatusWorld {
    engine::app::App app;
    std::size_t feedback_cursor = 0;

    // A list passed in replaces the default one, so a test that also wants the shipped statuses
    // has to name them again.
    explicit StatusWorld(const std::vector<std::string>& files = {shipped_statuses(), TEST_STATUSES}) {
        app.add_plugins(engine::app::HeadlessPlugins{});
        app.add_message<CombatFeedbackText>();
        app.add_message<TurnStarted>();
        engine::asset::Assets<StatusEffectDef> store;
        for (const std::string& text : files) {
            auto defs = abilities::status::def::read_status_file(text);
            // A constructor cannot use ASSERT, which returns from the function, so a failure is
            // recorded and the loop goes on. The ternary matters because the check also fails when
            // the text parsed but some definitions were skipped, and then there is no error to
            // read.
            EXPECT_TRUE(defs.has_value() && defs->skipped.empty()) << (defs ? "" : defs.error().message());
            if (defs)
                for (auto& d : defs->defs)
                    store.add(std::move(d));
        }
        app.insert_resource(std::move(store));
    }
    World& world() { return app.world(); }

    // The entity gets only a HealthStat; a test that needs CombatStats or a ready-made
    // StatusEffects list inserts it itself.
    Entity actor(std::int32_t health = 50) { return world().spawn(HealthStat{StatValue::full(health)}); }

    void apply(Entity e, const std::string& id, std::uint32_t duration) { apply_many({{e, id, duration}}); }
    // All in one system run.
    void apply_many(std::vector<ApplyRequest> requests) {
        // ASSERT returns from this method only, so after a failure the calling test still runs its
        // next lines.
        ASSERT_TRUE(engine::ecs::run_system_cached_with(world(), &apply_all, std::move(requests)));
    }
    // Returns a copy, which later changes to the world leave alone. A missing component and an
    // empty list look the same here; has<StatusEffects> tells them apart.
    std::vector<ActiveStatus> statuses(Entity e) {
        const StatusEffects* s = world().get<StatusEffects>(e);
        return s ? s->list : std::vector<ActiveStatus>{};
    }
    // The entity must have a HealthStat, as those from actor do, because the pointer is used
    // without a check.
    std::int32_t health(Entity e) { return world().get<HealthStat>(e)->value.current; }
    template <class T> bool has(Entity e) { return world().get<T>(e) != nullptr; }
    // Feedback texts written since the last call.
    std::vector<std::string> feedback() {
        std::vector<std::string> out;
        world().resource<engine::ecs::Messages<CombatFeedbackText>>().read_from(
            feedback_cursor, [&](const CombatFeedbackText& m) { out.push_back(m.text); });
        return out;
    }
};

} // namespace stats_test
