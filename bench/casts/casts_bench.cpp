// Cast initiation through the combat plugin: 1,000 actors with stats, eight cooldown entries each
// and grid cells, 200 casts already in flight. Each iteration the turn holder requests an immediate
// ability that costs mana and starts a cooldown, and one frame runs the combat sets. The baseline
// makes the same structural changes directly on the world, without systems, checks or logs. Both
// undo the cast afterwards the same way, so every iteration starts from the same state.
//
// A complete phase: damage that can miss and crit, a status and a heal on the affected entities of
// a radius-8 circle holding 150 actors, 50 of them without health. The baseline calls the same
// handler operations directly on the 100 living ones.
//
// Turn upkeep: one turn start through the eight multi-turn systems with 500 casts of 50 casters in
// flight, against one loop over a vector of the same records doing the countdown and readiness.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/times_reporter.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/core.hpp"
#include "libs/dice/roll.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/abilities/systems/multi_turn.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/spawning/template_file.hpp"

namespace {

using namespace duskmere::gameplay;
using abilities::ability_def::AbilityDef;
using abilities::cast_request::AbilityCastRequest;
using abilities::components::AbilityCooldowns;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbility;
using engine::ecs::Entity;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::ManaStat;
using entity_stats::combat_stats::StatValue;
using norrick_gridcore::tracking::GridTracker;

// The resources the phase runner, its handlers and the turn systems read.
void insert_execution_resources(engine::app::App& app) {
    // Everything goes in empty. The three fixtures call this first and then fill the tables
    // through resource_mut, which needs the resource to be there already: bolt and its handle, the
    // poison definition, grid areas and pending casts.
    app.insert_resource(duskmere::assets::setup::AssetHandles{});
    app.insert_resource(engine::asset::Assets<AbilityDef>{});
    app.insert_resource(engine::asset::Assets<abilities::status::def::StatusEffectDef>{});
    app.insert_resource(engine::asset::Assets<duskmere::spawning::template_file::SpawnTemplateFile>{});
    app.insert_resource(engine::asset::Assets<engine::ldtk::LdtkProject>{});
    app.insert_resource(GridTracker{});
    app.insert_resource(PendingAbilities{});
    app.insert_resource(abilities::components::AbilityExecutionContext{});
    app.add_message<combat_mode::damage_indicator::CombatFeedbackText>();
    app.add_message<combat_mode::manager::TurnStarted>();
    app.add_message<combat_mode::manager::TurnEnded>();
}

// What the combat plugin's systems read that the game's other plugins provide: input, animation
// events, exploration, the selectors, loot, the ability grid and the navigation grids. A system
// missing one is skipped with an error line every frame, and the frame would measure the log.
void insert_frame_inputs(engine::app::App& app) {
    // Nothing in the benchmark writes to these, so the request component put on the turn holder is
    // the input that differs from one iteration to the next.
    app.insert_resource(engine::input::ButtonInput<engine::input::KeyCode>{});
    app.insert_resource(movement::nav_grids::FootprintNavGrids{});
    app.add_message<engine::anim::AnimationCompleted>();
    app.add_message<explore_mode::MovementCompleted>();
    app.add_message<selectors::movement::MoveSelectorPathSelected>();
    app.add_message<selectors::skill::SkillSelectorSelected>();
    app.add_message<items::drops::DropLoot>();
    app.add_message<duskmere::interface::ability_grid::SelectAbilityEvent>();
}

constexpr std::size_t ACTORS = 1000;
// These records belong to the first 200 actors, who get no CastingAbility marker. undo() finds a
// record through that marker, so it removes just the iteration's own cast and these 200 stay as
// the constant load.
constexpr std::size_t IN_FLIGHT = 200;

// World shared by the two initiation cases; each case builds its own. An iteration must go
// turn_holder(), then request() for the same actor, then the work, then undo(), because undo() is
// what restores the payment and counts the cast.
struct Bench {
    engine::app::App app;
    std::vector<Entity> actors;
    std::size_t next = 0;
    // Raised by undo() when it finds both the marker and the record of a cast; report() compares
    // it with the iteration count.
    std::size_t accepted = 0;

    Bench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        // Info lines of each cast would measure the terminal; the game's filter shows them.
        engine::log::set_filter(engine::log::Filter::parse("warn"));
        app.insert_resource(mode_manager::GameplayMode{mode_manager::GameplayModeKind::Combat});
        app.insert_resource(engine::asset::Assets<engine::anim::AnimationSet>{});
        insert_execution_resources(app);
        insert_frame_inputs(app);
        app.add_plugins(combat_mode::plugin);
        auto& w = app.world();
        // The turn stays with the actor each iteration hands it to.
        w.resource_mut<combat_mode::turn_order::TurnPacing>().timer =
            engine::app::Timer::from_seconds(1.0e6f, engine::app::TimerMode::Once);

        AbilityDef bolt;
        bolt.id = "bolt";
        bolt.category = abilities::common::AbilityCategory::Spell;
        // BM_DirectChangesBaseline repeats these costs by hand: one action point, 4 mana (40 down
        // to 36) and a cooldown of 2. A change here has to be made there too, or the two cases no
        // longer do the same work.
        bolt.costs = {1, 4, 0, 0, 2};
        bolt.targeting.range = {abilities::targeting::RangeDef::Fixed{6}};
        bolt.visuals.caster_animation = {abilities::visuals::CasterAnimationSet::Single{"cast"}};
        w.resource_mut<duskmere::assets::setup::AssetHandles>().abilities["bolt"] =
            w.resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(bolt));
        engine::anim::AnimationSet set;
        set.animations["idle"] = {{0, 1}, 0.2f};
        // The name has to match the caster animation of bolt above and the override the baseline
        // plays.
        set.animations["cast"] = {{2, 3}, 0.1f};
        auto set_handle =
            w.resource_mut<engine::asset::Assets<engine::anim::AnimationSet>>().add(std::move(set));

        auto& grid = w.resource_mut<GridTracker>();
        for (std::size_t i = 0; i < ACTORS; ++i) {
            AbilityCooldowns cooldowns;
            // The entries run from skill_0 to skill_7, so none of them is for bolt and they do not
            // hold back the requested cast; they give the cooldown map a realistic size.
            for (int k = 0; k < 8; ++k)
                cooldowns.remaining["skill_" + std::to_string(k)] = 3;
            // Three action points and 40 mana are the values undo() writes back; keep both places
            // equal, or an actor's second turn would start from another state than its first.
            Entity e = w.spawn(ActionPointState{3}, ManaStat{StatValue::full(40)}, std::move(cooldowns),
                               engine::anim::Facing{}, engine::anim::AnimationSetHandle{set_handle});
            // Actors stand on even coordinates, 40 to a row: actor 41 is at (2, 2) and actor 999
            // at (78, 48). The odd columns stay free, and request() aims at them.
            grid.track_area(e, {std::int32_t(i % 40) * 2, std::int32_t(i / 40) * 2, 1, 1});
            actors.push_back(e);
        }
        auto& pending = w.resource_mut<PendingAbilities>();
        for (std::size_t i = 0; i < IN_FLIGHT; ++i) {
            PendingAbility p;
            p.instance_id = pending.next_instance_id();
            p.ability_id = "bolt";
            p.caster = actors[i];
            p.state = abilities::runtime::PendingAbilityState::charging();
            pending.insert(std::move(p));
        }
        // One frame runs before timing starts, so work done only in the first frame stays out of
        // the figures. The log sink is created after this constructor, so it holds nothing from
        // the setup.
        app.update();
    }

    // The next actor takes the turn; answers its number.
    std::size_t turn_holder() {
        // The counter wraps: after actor 999 comes actor 0 again. A long run therefore meets each
        // actor many times, which is why undo() must restore it fully.
        const std::size_t i = next++ % ACTORS;
        app.world().resource_mut<combat_mode::transition::CombatState>().current_turn = actors[i];
        return i;
    }
    // At the tile to the caster's right.
    static AbilityCastRequest request(std::size_t actor) {
        // The column and row formula is the one used for placing, plus one in x: actor 41 at (2,
        // 2) aims at (3, 2), one tile away against a range of 6.
        const auto i = std::int32_t(actor);
        return AbilityCastRequest{
            "bolt", {std::nullopt, engine::math::IVec2{(i % 40) * 2 + 1, (i / 40) * 2}, std::nullopt}, 0};
    }
    // Takes the cast back: its record and the caster's marker and cast animation, its payment and
    // its cooldown. Left behind, the markers would pile up on every actor, where in a game they
    // leave as the cast completes, and the frames would walk a thousand casters.
    void undo(Entity caster) {
        auto& w = app.world();
        // A refused cast leaves no marker, so nothing is counted and report() turns the shortfall
        // into an error. The record is removed before the marker, since its id is read through a
        // pointer into the marker itself.
        if (const CastingAbility* c = w.get<CastingAbility>(caster)) {
            if (w.resource_mut<PendingAbilities>().remove(c->instance_id))
                ++accepted;
            w.remove<CastingAbility>(caster);
        }
        w.remove<engine::anim::AnimationOverride>(caster);
        // These pointers are used unchecked: the caster must be one of the actors spawned by the
        // constructor, which carry all three components.
        w.get_mut<ActionPointState>(caster)->value = 3;
        w.get_mut<ManaStat>(caster)->value = StatValue::full(40);
        w.get_mut<AbilityCooldowns>(caster)->set("bolt", 0);
    }
};

// Every iteration must have been an accepted cast, and every system of the frame must have run
// (a skipped one logs why), or the figure would be of something else.
void report(benchmark::State& state, const Bench& b, const engine::log::CaptureSink& log) {
    state.counters["accepted"] = double(b.accepted);
    // A single refused cast is enough to reject the run, since every iteration should add exactly
    // one. The log is looked at only when the counts agree, and its first record becomes the error
    // text.
    if (b.accepted != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a cast was refused");
    else if (!log.records().empty())
        state.SkipWithError(("the frame logged: " + log.records().front().message).c_str());
}

// Handing over the turn, inserting the request and undoing the cast are all inside the timed loop,
// as they are in the baseline. This equal share on both sides pulls the ratio somewhat towards 1.
void BM_InitiationThroughPlugins(benchmark::State& state) {
    Bench b;
    engine::log::CaptureSink log;
    for (auto _ : state) {
        const std::size_t i = b.turn_holder();
        const Entity caster = b.actors[i];
        b.app.world().insert(caster, Bench::request(i));
        b.app.update();
        b.undo(caster);
    }
    report(state, b, log);
}

void BM_DirectChangesBaseline(benchmark::State& state) {
    Bench b;
    engine::log::CaptureSink log;
    for (auto _ : state) {
        const std::size_t i = b.turn_holder();
        const Entity caster = b.actors[i];
        auto& w = b.app.world();
        // The request is inserted and later removed although nothing reads it, so the baseline
        // pays for the same component changes on the caster as the real path.
        w.insert(caster, Bench::request(i));
        auto& pending = w.resource_mut<PendingAbilities>();
        PendingAbility p;
        p.instance_id = pending.next_instance_id();
        p.ability_id = "bolt";
        p.caster = caster;
        p.state = abilities::runtime::PendingAbilityState::awaiting_resolution();
        p.targeting.selected_tile = engine::math::IVec2{2, 2};
        // The id returned by the insertion goes into the marker below; undo() needs it to find the
        // record, so this case is counted and checked by report() like the other.
        std::string id = pending.insert(std::move(p));
        w.remove<AbilityCastRequest>(caster);
        w.insert(caster, CastingAbility{std::move(id)});
        w.get_mut<ActionPointState>(caster)->value -= 1;
        // 40 - 4 = 36, written as a result instead of being computed from the definition of bolt.
        w.get_mut<ManaStat>(caster)->value.set(36);
        w.get_mut<AbilityCooldowns>(caster)->set("bolt", 2);
        w.get_mut<engine::anim::Facing>(caster)->direction = engine::anim::Direction::Right;
        w.insert(caster, engine::anim::AnimationOverride::play("cast", 333333));
        b.undo(caster);
    }
    report(state, b, log);
}

// The function names double as keys: main looks the times up by these exact strings, so renaming a
// case means changing main as well.
BENCHMARK(BM_DirectChangesBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitiationThroughPlugins)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- phase and upkeep

using abilities::actions::AbilityAction;
using abilities::actions::ActionTarget;
using abilities::managers::PendingAbilityManager;
using abilities::runtime::PendingAbilityState;
using engine::math::IVec2;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::HealthStat;

// World for the phase cases: one caster, 150 targets and one pending cast whose id both systems
// use. No frame is run; run_phase and run_handlers are executed directly on the world, and
// end_frame() does the one piece of frame work they need.
struct PhaseBench {
    engine::app::App app;
    std::vector<Entity> living;
    std::string id;
    std::vector<AbilityAction> actions;
    abilities::actions::DamageAction damage;
    abilities::actions::ApplyStatusAction status{ActionTarget::AffectedEntities, "poison", 3};
    abilities::actions::HealAction heal;
    // Once set it stays set, so one bad iteration spoils the whole case; it is turned into an
    // error after the timed loop.
    bool failed = false;

    PhaseBench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::log::set_filter(engine::log::Filter::parse("warn"));
        insert_execution_resources(app);
        auto& w = app.world();
        abilities::status::def::StatusEffectDef poison;
        poison.id = poison.name = "poison";
        w.resource_mut<engine::asset::Assets<abilities::status::def::StatusEffectDef>>().add(
            std::move(poison));

        auto& grid = w.resource_mut<GridTracker>();
        const IVec2 centre{20, 20};
        const Entity caster = w.spawn(CombatStats{2, 10, 0, 20, 1.5f, {}});
        // Nine tiles from the centre, just outside the radius of 8, so the caster is not among the
        // affected entities and the expected count stays 150.
        grid.track_area(caster, {centre.x, centre.y - 9, 1, 1});
        std::size_t placed = 0;
        // Fills the circle row by row from the top. It has 197 tiles, so the loops stop early: the
        // rows down to dy = 2 hold 137, and the row dy = 3 gives the last 13.
        for (std::int32_t dy = -8; dy <= 8 && placed < 150; ++dy)
            for (std::int32_t dx = -8; dx <= 8 && placed < 150; ++dx) {
                // 64 is the radius of 8 squared: (5, 6) gives 61 and is used, (6, 6) gives 72 and
                // is left out. It has to agree with the Circle{8} that run_phase passes, or the
                // count check there fails.
                if (dx * dx + dy * dy > 64)
                    continue;
                // The first 100 get health and are the ones the baseline works on; the other 50
                // have only stats. A roll of 2d6+1 is at most 13, tiny beside a million points, so
                // targets last through many iterations.
                Entity e = placed < 100 ? w.spawn(HealthStat{StatValue::full(1000000)}, CombatStats{})
                                        : w.spawn(CombatStats{});
                if (placed < 100)
                    living.push_back(e);
                grid.track_area(e, {centre.x + dx, centre.y + dy, 1, 1});
                ++placed;
            }

        damage = {ActionTarget::AffectedEntities,
                  *norrick_dice::dice_parse("2d6+1"),
                  abilities::actions::DamageType::Fire,
                  {true, true, 80}};
        heal = {ActionTarget::AffectedEntities, *norrick_dice::dice_parse("1d4")};
        // run_handlers makes its calls in this same order: damage, status, heal. The list holds
        // copies, so a later change to the separate members would reach only the baseline.
        actions = {damage, status, heal};

        auto& pending = w.resource_mut<PendingAbilities>();
        PendingAbility p;
        p.instance_id = pending.next_instance_id();
        p.ability_id = "blaze";
        p.caster = caster;
        p.state = PendingAbilityState::awaiting_resolution();
        p.targeting.selected_tile = centre;
        id = pending.insert(std::move(p));
    }
    // The status names floated over the targets are dropped as a frame's end would.
    void end_frame() {
        app.world()
            .resource_mut<engine::ecs::Messages<combat_mode::damage_indicator::CombatFeedbackText>>()
            .update();
    }
};

void run_phase(engine::ecs::In<PhaseBench*> in, PendingAbilityManager manager) {
    PhaseBench& b = *in.value;
    auto result =
        manager.execute_ability_action(b.id, {abilities::targeting::EffectShape::Circle{8}}, b.actions);
    // The count is read from the context after the run, which proves that the area was really
    // searched: 100 living and 50 without health.
    b.failed = b.failed || !result || manager.context.get().affected_entities.size() != 150;
}

// Skips what the runner adds: the area is not searched, and the 50 entities without health are
// left out beforehand. The attacker's effective stats are computed once for all 100 hits, and each
// of the two rolled actions forks one random source for all its targets.
void run_handlers(engine::ecs::In<PhaseBench*> in, PendingAbilityManager manager) {
    PhaseBench& b = *in.value;
    auto& handlers = manager.action_handler;
    const Entity caster = manager.pending.get().get(b.id)->caster;
    const CombatStats attacker = handlers.damage_heal.modifiers.effective_combat_stats(caster);
    norrick_dice::RandomSource damage_random = norrick_dice::fork_random_source();
    // The call stands to the left of the || on purpose. With b.failed first, a single failure
    // would short-circuit all later calls and the loop would time almost nothing.
    for (Entity e : b.living)
        b.failed =
            !handlers.damage_heal.apply_damage(e, caster, attacker, b.damage, damage_random) || b.failed;
    handlers.status.apply_status_action(b.living, b.status);
    norrick_dice::RandomSource heal_random = norrick_dice::fork_random_source();
    for (Entity e : b.living)
        b.failed = !handlers.damage_heal.heal_target(e, caster, b.heal, heal_random) || b.failed;
}

void BM_PhaseThroughTheRunner(benchmark::State& state) {
    PhaseBench b;
    for (auto _ : state) {
        if (!engine::ecs::run_system_cached_with(b.app.world(), &run_phase, &b))
            b.failed = true;
        b.end_frame();
    }
    if (b.failed)
        state.SkipWithError("the phase did not run over the whole area");
}

void BM_PhaseHandlersBaseline(benchmark::State& state) {
    PhaseBench b;
    for (auto _ : state) {
        if (!engine::ecs::run_system_cached_with(b.app.world(), &run_handlers, &b))
            b.failed = true;
        b.end_frame();
    }
    if (b.failed)
        state.SkipWithError("a handler failed");
}

BENCHMARK(BM_PhaseHandlersBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhaseThroughTheRunner)->Unit(benchmark::kMicrosecond);

// A schedule of its own lets the upkeep case run just the eight turn systems, without the rest of
// a frame.
constexpr engine::app::ScheduleLabel UPKEEP{0, 1000, 0, "Upkeep"};
constexpr std::size_t CASTERS = 50;
constexpr std::size_t CASTS = 500;

// World for the upkeep cases. The same 500 casts exist twice, in PendingAbilities for the systems
// and in a plain vector for the baseline loop.
struct UpkeepBench {
    engine::app::App app;
    std::vector<Entity> casters;
    std::vector<PendingAbility> records;
    std::size_t turn = 0;

    UpkeepBench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::log::set_filter(engine::log::Filter::parse("warn"));
        insert_execution_resources(app);
        using namespace abilities::systems::multi_turn;
        // Order is fixed within each of the three chains; none is declared between one chain and
        // another.
        app.add_systems(UPKEEP,
                        engine::app::chain(tick_cooldowns_system, advance_pending_abilities_system,
                                           process_sustain_phase_system, check_completion_triggers_system));
        app.add_systems(UPKEEP,
                        engine::app::chain(revalidate_targets_system, handle_failed_abilities_system));
        app.add_systems(UPKEEP, engine::app::chain(check_interruption_conditions_system,
                                                   handle_interrupted_abilities_system));
        auto& w = app.world();
        for (std::size_t i = 0; i < CASTERS; ++i) {
            AbilityCooldowns cooldowns;
            // The same huge count as for the casts below, so no cooldown runs out during a run and
            // each turn start has the same eight entries to tick.
            for (int k = 0; k < 8; ++k)
                cooldowns.remaining["skill_" + std::to_string(k)] = 1000000000;
            casters.push_back(w.spawn(std::move(cooldowns)));
        }
        auto& pending = w.resource_mut<PendingAbilities>();
        for (std::size_t i = 0; i < CASTS; ++i) {
            PendingAbility p;
            p.instance_id = pending.next_instance_id();
            p.ability_id = "charge";
            p.caster = casters[i % CASTERS];
            // Each caster owns 10 casts, and 50 of the 500 are channeling. As 50 is a multiple of
            // 10, these all fall to casters 0, 10, 20, 30 and 40, so the mix evens out only over a
            // full round of 50 turns.
            p.state = i % 10 == 0 ? PendingAbilityState::channeling() : PendingAbilityState::charging();
            p.interruption.interrupted_by_stun = true;
            // Never due within a run: the table keeps its size.
            p.progress.turns_remaining = 1000000000;
            // The copy has to be taken before the next line moves the record away.
            records.push_back(p);
            pending.insert(std::move(p));
        }
    }
};

void BM_UpkeepThroughTheTurnSystems(benchmark::State& state) {
    UpkeepBench b;
    auto& w = b.app.world();
    for (auto _ : state) {
        const Entity holder = b.casters[b.turn++ % CASTERS];
        auto& messages = w.resource_mut<engine::ecs::Messages<combat_mode::manager::TurnStarted>>();
        // Written before the schedule runs, so that its systems can see the turn start in this
        // same iteration. The update after the schedule rotates the buffers by hand, because no
        // app frame does it here and old messages would pile up.
        messages.write({holder});
        engine::app::run_schedule(w, UPKEEP);
        messages.update();
    }
    // A cast that completed, failed or was interrupted would shrink the table and make later
    // iterations cheaper, so a changed size rejects the run.
    if (w.resource<PendingAbilities>().size() != CASTS)
        state.SkipWithError("casts left the table");
}

void BM_UpkeepVectorBaseline(benchmark::State& state) {
    UpkeepBench b;
    // One caster's map stands for all: each turn start ticks one map of eight entries, whoever
    // holds the turn.
    AbilityCooldowns cooldowns = *b.app.world().get<AbilityCooldowns>(b.casters[0]);
    for (auto _ : state) {
        const Entity holder = b.casters[b.turn++ % CASTERS];
        cooldowns.tick_ability_cooldowns();
        for (PendingAbility& p : b.records) {
            if (p.caster == holder && p.progress.turns_remaining > 0)
                --p.progress.turns_remaining;
            // Checked for all 500 records, while the countdown above touches only the holder's 10.
            // With a billion turns left the state change is not reached in practice, but the
            // comparison is still paid for.
            const bool counting =
                p.state.is<PendingAbilityState::Charging>() || p.state.is<PendingAbilityState::Channeling>();
            if (counting && p.progress.turns_remaining == 0)
                p.state = PendingAbilityState::awaiting_resolution();
        }
        benchmark::DoNotOptimize(b.records.data());
        benchmark::DoNotOptimize(cooldowns);
    }
}

BENCHMARK(BM_UpkeepVectorBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpkeepThroughTheTurnSystems)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    // Runs all cases first; the lookups below read the times that the reporter gathered.
    bench_support::run_cases(reporter, &argc, argv);
    const double ours = reporter.time_of("BM_InitiationThroughPlugins"),
                 base = reporter.time_of("BM_DirectChangesBaseline");
    // Without a positive baseline time no line is printed, which also keeps the division valid.
    // The printed unit is the microsecond that all six cases are registered with.
    if (base > 0)
        std::fprintf(reporter.lines(),
                     "initiation: %.2f us per accepted cast, baseline %.2f us, ratio %.2f\n", ours, base,
                     ours / base);
    const double phase = reporter.time_of("BM_PhaseThroughTheRunner"),
                 handlers = reporter.time_of("BM_PhaseHandlersBaseline");
    if (handlers > 0)
        std::fprintf(reporter.lines(), "phase: %.2f us per complete phase, baseline %.2f us, ratio %.2f\n",
                     phase, handlers, phase / handlers);
    const double upkeep = reporter.time_of("BM_UpkeepThroughTheTurnSystems"),
                 loop = reporter.time_of("BM_UpkeepVectorBaseline");
    if (loop > 0)
        std::fprintf(reporter.lines(), "upkeep: %.2f us per turn start, baseline %.2f us, ratio %.2f\n",
                     upkeep, loop, upkeep / loop);
    return 0;
}
