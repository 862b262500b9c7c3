// The modifier manager recollects modifiers on every call, with a linear search of the definitions.
// Measured for an actor with three active statuses among the shipped eight, against a baseline in
// the same run that folds the same modifiers already collected in a list.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/app.hpp"
#include "src/gameplay/abilities/action_execution/modifier_manager.hpp"

namespace {

using namespace duskmere::gameplay;
using abilities::action_execution::modifier_manager::ModifierManager;
using abilities::status::components::StatusEffects;
using abilities::status::def::StatusEffectDef;
using engine::ecs::Entity;
using entity_stats::combat_stats::CombatStats;
using entity_stats::modifiers::ModTarget;

struct Bench {
    engine::app::App app;
    Entity actor;
    Bench() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        std::ifstream in(std::filesystem::path(DUSKMERE_SOURCE_DIR) / "assets/statuses/core.status.json");
        std::stringstream s;
        s << in.rdbuf();
        engine::asset::Assets<StatusEffectDef> store;
        auto defs = abilities::status::def::read_status_file(s.str());
        for (auto& d : defs->defs)
            store.add(std::move(d));
        app.insert_resource(std::move(store));
        // The last definitions in the store's order: the longest searches.
        actor = app.world().spawn(
            CombatStats{},
            StatusEffects{{{"weakened", 3, 4}, {"vulnerable", 2, 1}, {"grievous_wounds", 2, 1}}});
    }
};

void effective_stats(engine::ecs::In<std::pair<benchmark::State*, Entity>> in, ModifierManager modifiers) {
    for (auto _ : *in.value.first)
        benchmark::DoNotOptimize(modifiers.effective_combat_stats(in.value.second));
}
void damage_amount(engine::ecs::In<std::pair<benchmark::State*, Entity>> in, ModifierManager modifiers) {
    for (auto _ : *in.value.first)
        benchmark::DoNotOptimize(modifiers.modified_amount(false, 12, in.value.second, in.value.second));
}

void BM_EffectiveCombatStats(benchmark::State& state) {
    Bench b;
    (void)engine::ecs::run_system_cached_with(b.app.world(), &effective_stats, std::pair{&state, b.actor});
}
void BM_ModifiedDamageAmount(benchmark::State& state) {
    Bench b;
    (void)engine::ecs::run_system_cached_with(b.app.world(), &damage_amount, std::pair{&state, b.actor});
}
// Baseline: the same modifiers, already collected, applied to a copy of the stats.
void BM_ApplyCollectedModifiers(benchmark::State& state) {
    Bench b;
    std::vector<entity_stats::modifiers::StatModifier> collected;
    const auto& defs = b.app.world().resource<engine::asset::Assets<StatusEffectDef>>();
    for (const auto& status : b.app.world().get<StatusEffects>(b.actor)->list)
        for (std::uint32_t i = 0; i < status.stacks; ++i)
            for (auto entry : defs)
                if (entry.value.id == status.id)
                    collected.insert(collected.end(), entry.value.modifiers.begin(),
                                     entry.value.modifiers.end());
    CombatStats base;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            abilities::action_execution::modifier_manager::apply_stat_modifiers(base, collected));
}

BENCHMARK(BM_ApplyCollectedModifiers);
BENCHMARK(BM_EffectiveCombatStats);
BENCHMARK(BM_ModifiedDamageAmount);

} // namespace
