/*
 * Builds a small ECS world from ASCII rows and lets a test look at the AI's choices in it without
 * playing out a fight. Fighters are spawned and abilities stored first, then settle() gives the
 * grid tracker a frame to see them, and with_context() runs a one-off system that builds the
 * decision context and hands it to the test's callback. Figures such as action points, speed and
 * mana come from a Decider held by the test, which must outlive the call because its state points
 * into it.
 */
#pragma once
// Small fights on ASCII levels for the AI: fighters with factions, health and stats, abilities built
// in code, and the decision context built from the world exactly as the decision system builds it.
#include "../movement/fixture.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/abilities/status/def.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/ai/context.hpp"
#include "src/gameplay/combat_mode/ai/movement.hpp"
#include "src/gameplay/combat_mode/ai/targeting.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"

#include <functional>
#include <string>

namespace ai_test {

using namespace movement_test;
using namespace duskmere::gameplay;
using abilities::ability_def::AbilityDef;
using abilities::actions::AbilityAction;
using abilities::targeting::EffectShape;
using abilities::targeting::FactionTargetRule;
using abilities::targeting::RangeDef;
using abilities::targeting::SelectionShape;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::QueuedAction;
using combat_mode::ai::AiDecisionContext;
using combat_mode::ai::DeciderState;
using combat_mode::ai::targeting::AiCandidate;
using combat_mode::ai::targeting::ChooserServices;
using duskmere::actors::faction::Faction;
using duskmere::spawning::template_file::BasicAiType;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::ManaStat;
using entity_stats::combat_stats::StatValue;
using norrick_gridcore::components::GridArea;

inline AbilityAction damage(norrick_dice::Dice amount) {
    abilities::actions::DamageAction d;
    d.amount = amount;
    return d;
}
inline AbilityAction heal(norrick_dice::Dice amount) {
    abilities::actions::HealAction h;
    h.amount = amount;
    return h;
}
inline AbilityAction spawn_entity() {
    abilities::actions::SpawnEntityAction s;
    s.prefab = "beholder";
    return s;
}
inline AbilityAction apply_status() {
    abilities::actions::ApplyStatusAction s;
    s.status = "poison";
    return s;
}

// A unit ability aimed at foes: `fixed(range)`, 1 action point, the given complete phase.
inline AbilityDef ability(std::string id, std::vector<AbilityAction> complete,
                          RangeDef range = {RangeDef::Fixed{1}},
                          SelectionShape selection = SelectionShape::Unit,
                          std::vector<FactionTargetRule> factions = {FactionTargetRule::Enemy}) {
    // The defaults give a reach of 1 against enemies whatever the action is, so a heal meant for
    // allies needs its own `factions`, or the filter would still admit just Enemy.
    AbilityDef def;
    def.id = std::move(id);
    def.costs = {1, 0, 0, 0, 0};
    def.targeting.range = range;
    def.targeting.selection = selection;
    def.targeting.filters.allowed_factions = std::move(factions);
    def.targeting.aim_rules.shape = {EffectShape::SingleTile{}};
    def.complete_phase = std::move(complete);
    return def;
}

struct Fight : World {
    explicit Fight(std::vector<std::string> rows) : World({level_of(rows)}) {
        // These go in before the first frame because add() and run() look them up in the world:
        // the handles map an id to an asset, and the asset store holds the definition.
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<AbilityDef>{});
        app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
        app.add_message<combat_mode::damage_indicator::CombatFeedbackText>();
        activate("test");
        frames(1);
    }

    // A combatant with 10 of 10 health (unless given) and default stats.
    Entity fighter(IVec2 at, std::optional<Faction> side, std::int32_t health = 10, std::int32_t size = 1) {
        // `at` is the low corner of a square: size 3 at (5, 3) covers columns 5 to 7 and rows 3 to
        // 5. The third health figure stays 10, so a `health` of 4 makes a wounded fighter, {4, 4,
        // 10}.
        Entity e = world().spawn(GridArea{at.x, at.y, size, size}, HealthStat{{health, health, 10}},
                                 CombatStats{}, combat_mode::turn_order::Combatant{});
        // Without a side the entity gets no Faction component at all, rather than some neutral
        // value.
        if (side)
            world().insert(e, *side);
        return e;
    }
    void add(AbilityDef def) {
        // The id is copied out first, since `def` is moved into the store on the next line. Adding
        // a second definition under the same id points the id at the newer one.
        std::string id = def.id;
        auto handle = world().resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(def));
        world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] = handle;
    }
    // Tracks what was spawned so far on the grid.
    void settle() { frames(1); }

    using Fn = std::function<void(AiDecisionContext&, const ChooserServices&)>;
    // The context of `decider` with these figures, and the chooser's services, as a decision sees them.
    void with_context(const DeciderState& decider, const Fn& fn) {
        // `call` can live on the stack because the system runs to its end before this returns. If
        // it fails, the ASSERT leaves just this function and the caller goes on, so candidates()
        // would then return an empty list.
        Call call{&decider, &fn};
        auto done = engine::ecs::run_system_cached_with(world(), &run, &call);
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    std::vector<AiCandidate> candidates(const DeciderState& decider) {
        std::vector<AiCandidate> out;
        with_context(decider, [&](AiDecisionContext& ctx, const ChooserServices& s) {
            out = combat_mode::ai::targeting::collect_ai_candidates(ctx, s);
        });
        return out;
    }

  private:
    struct Call {
        const DeciderState* decider;
        const Fn* fn;
    };
    static void run(engine::ecs::In<Call*> call,
                    duskmere::gameplay::movement::path_manager::PathManager paths,
                    abilities::action_execution::modifier_manager::ModifierManager modifiers,
                    abilities::targeting_managers::TargetingManager targeting,
                    engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                    engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
                    engine::ecs::Res<engine::asset::Assets<AbilityDef>> defs,
                    combat_mode::ai::CombatantQuery combatants, combat_mode::ai::CasterSummonsQuery summons,
                    combat_mode::ai::SummonLimitQuery limits,
                    abilities::status::manager::StatusManager statuses) {
        // Context and services are locals made afresh for this one call, so a callback must copy
        // out what it wants to keep, as candidates() does.
        AiDecisionContext ctx = combat_mode::ai::build_decision_context(
            *(*call)->decider, combatants, summons, limits, paths, *handles, *defs);
        const ChooserServices services{modifiers, targeting, *tracker, &statuses};
        (*(*call)->fn)(ctx, services);
    }
};

// A decider's figures: 3 action points, speed 3, the inventory given.
struct Decider {
    DeciderState state;
    abilities::components::AbilityInventory inventory;
    ManaStat mana{StatValue::full(10)};
    Decider(Entity e, std::vector<std::string> ids, std::uint64_t ap = 3,
            BasicAiType type = BasicAiType::Melee)
        : inventory{std::move(ids)} {
        state.entity = e;
        state.basic_ai_type = type;
        state.grid_speed = 3;
        state.action_points = ap;
        state.abilities = &inventory;
        state.mana = &mana;
    }
    // `state` points at this object's own inventory and mana, so a copy would still refer to the
    // original's and dangle once that is gone.
    Decider(const Decider&) = delete;
    operator const DeciderState&() const { return state; }
};

} // namespace ai_test
