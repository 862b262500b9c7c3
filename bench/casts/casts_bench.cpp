// Cast initiation through the combat plugin: 1,000 actors with stats, eight cooldown entries each
// and grid cells, 200 casts already in flight. Each iteration the turn holder requests an immediate
// ability that costs mana and starts a cooldown, and one frame runs the combat sets. The baseline
// makes the same structural changes directly on the world, without systems, checks or logs. Both
// undo the cast afterwards the same way, so every iteration starts from the same state.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/times_reporter.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "src/gameplay/abilities/systems/initiation.hpp"
#include "src/gameplay/combat_mode/plugin.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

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

constexpr std::size_t ACTORS = 1000;
constexpr std::size_t IN_FLIGHT = 200;

struct Bench {
    engine::app::App app;
    std::vector<Entity> actors;
    std::size_t next = 0;
    std::size_t accepted = 0;

    Bench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        // Info lines of each cast would measure the terminal; the game's filter shows them.
        engine::log::set_filter(engine::log::Filter::parse("warn"));
        app.insert_resource(mode_manager::GameplayMode{mode_manager::GameplayModeKind::Combat});
        app.insert_resource(duskmere::assets::setup::AssetHandles{});
        app.insert_resource(engine::asset::Assets<AbilityDef>{});
        app.insert_resource(engine::asset::Assets<engine::anim::AnimationSet>{});
        app.insert_resource(GridTracker{});
        app.add_plugins(combat_mode::plugin);
        auto& w = app.world();

        AbilityDef bolt;
        bolt.id = "bolt";
        bolt.category = abilities::common::AbilityCategory::Spell;
        bolt.costs = {1, 4, 0, 0, 2};
        bolt.targeting.range = {abilities::targeting::RangeDef::Fixed{6}};
        bolt.visuals.caster_animation = {abilities::visuals::CasterAnimationSet::Single{"cast"}};
        w.resource_mut<duskmere::assets::setup::AssetHandles>().abilities["bolt"] =
            w.resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(bolt));
        engine::anim::AnimationSet set;
        set.animations["idle"] = {{0, 1}, 0.2f};
        set.animations["cast"] = {{2, 3}, 0.1f};
        auto set_handle =
            w.resource_mut<engine::asset::Assets<engine::anim::AnimationSet>>().add(std::move(set));

        auto& grid = w.resource_mut<GridTracker>();
        for (std::size_t i = 0; i < ACTORS; ++i) {
            AbilityCooldowns cooldowns;
            for (int k = 0; k < 8; ++k)
                cooldowns.remaining["skill_" + std::to_string(k)] = 3;
            Entity e = w.spawn(ActionPointState{3}, ManaStat{StatValue::full(40)}, std::move(cooldowns),
                               engine::anim::Facing{}, engine::anim::AnimationSetHandle{set_handle});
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
        app.update();
    }

    // The next actor takes the turn; answers its number.
    std::size_t turn_holder() {
        const std::size_t i = next++ % ACTORS;
        app.world().resource_mut<combat_mode::transition::CombatState>().current_turn = actors[i];
        return i;
    }
    // At the tile to the caster's right.
    static AbilityCastRequest request(std::size_t actor) {
        const auto i = std::int32_t(actor);
        return AbilityCastRequest{
            "bolt", {std::nullopt, engine::math::IVec2{(i % 40) * 2 + 1, (i / 40) * 2}, std::nullopt}, 0};
    }
    // Takes the cast back: its record, its payment and its cooldown.
    void undo(Entity caster) {
        auto& w = app.world();
        if (const CastingAbility* c = w.get<CastingAbility>(caster)) {
            if (w.resource_mut<PendingAbilities>().remove(c->instance_id))
                ++accepted;
        }
        w.get_mut<ActionPointState>(caster)->value = 3;
        w.get_mut<ManaStat>(caster)->value = StatValue::full(40);
        w.get_mut<AbilityCooldowns>(caster)->set("bolt", 0);
    }
};

// Every iteration must have been an accepted cast, or the figure would be of something else.
void report(benchmark::State& state, const Bench& b) {
    state.counters["accepted"] = double(b.accepted);
    if (b.accepted != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a cast was refused");
}

void BM_InitiationThroughPlugins(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        const std::size_t i = b.turn_holder();
        const Entity caster = b.actors[i];
        b.app.world().insert(caster, Bench::request(i));
        b.app.update();
        b.undo(caster);
    }
    report(state, b);
}

void BM_DirectChangesBaseline(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        const std::size_t i = b.turn_holder();
        const Entity caster = b.actors[i];
        auto& w = b.app.world();
        w.insert(caster, Bench::request(i));
        auto& pending = w.resource_mut<PendingAbilities>();
        PendingAbility p;
        p.instance_id = pending.next_instance_id();
        p.ability_id = "bolt";
        p.caster = caster;
        p.state = abilities::runtime::PendingAbilityState::awaiting_resolution();
        p.targeting.selected_tile = engine::math::IVec2{2, 2};
        std::string id = pending.insert(std::move(p));
        w.remove<AbilityCastRequest>(caster);
        w.insert(caster, CastingAbility{std::move(id)});
        w.get_mut<ActionPointState>(caster)->value -= 1;
        w.get_mut<ManaStat>(caster)->value.set(36);
        w.get_mut<AbilityCooldowns>(caster)->set("bolt", 2);
        w.get_mut<engine::anim::Facing>(caster)->direction = engine::anim::Direction::Right;
        w.insert(caster, engine::anim::AnimationOverride::play("cast", 333333));
        b.undo(caster);
    }
    report(state, b);
}

BENCHMARK(BM_DirectChangesBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitiationThroughPlugins)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.time_of("BM_InitiationThroughPlugins"),
                 base = reporter.time_of("BM_DirectChangesBaseline");
    if (base > 0)
        std::printf("initiation: %.2f us per accepted cast, baseline %.2f us, ratio %.2f\n", ours, base,
                    ours / base);
    return 0;
}
