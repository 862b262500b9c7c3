// Reading ability files as the loader does (parse, read the definition set, build the id index),
// against a plain parse of the same bytes in the same run: the five shipped files, and a synthetic
// 1 MiB file of definitions shaped like them with every execution kind and nested projectiles.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/json/value.hpp"
#include "src/gameplay/abilities/ability_def.hpp"

namespace {

using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::ability_def::read_ability_def_set;

// Reads each path in ABILITY_FILES into memory whole, in table order, so the benchmarks that call
// this before their timed loop measure no disk access.
std::vector<std::string> shipped_files() {
    std::vector<std::string> out;
    for (const auto& file : duskmere::gameplay::abilities::ability_def::ABILITY_FILES) {
        // Binary mode keeps the bytes as they are on disk, with no newline translation, so the
        // sizes added up for the throughput figure are the real ones.
        std::ifstream in(std::filesystem::path(DUSKMERE_SOURCE_DIR) / "assets" / file.path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

// Builds the JSON text of one ability by splicing fragments together. The number goes into the id,
// which keeps ids distinct within a file, and also picks the execution.
std::string definition(int n) {
    // The index is n % 4, so this table must keep four entries or the modulus must change with it.
    // For example, n = 4 takes the null entry and n = 5 the one with charge_duration_turns.
    static const char* const executions[] = {
        R"(null)",
        R"({"charge_duration_turns": 1, "commitment": "mandatory_completion", "interruption": {"interrupted_by_stun": true, "interrupted_by_damage": true}, "revalidation": {"validate_primary_target": true, "validate_range": true}, "completion_trigger": "start_of_turn"})",
        R"({"min_turns": 1, "max_turns": 3, "upkeep_costs": {"action_points": 1, "mana": 5}, "interruption": {"interrupted_by_silence": true}, "per_turn_effect": [{"damage": {"target": "affected_entities", "amount": "1d6", "damage_type": "fire", "hit_rules": {"can_miss": false, "can_crit": true, "base_accuracy": 100}}}], "completion_trigger": "end_of_turn"})",
        R"({"delay_turns": 2, "revalidation": {"validate_primary_target": true}, "detonation_condition": "start_of_turn"})",
    };
    // This effect is pasted in three places per definition: the outer projectile's hit list, the
    // inner one's, and the complete phase itself.
    const std::string damage =
        R"({"damage": {"target": "primary_target", "amount": "2d6+2", "damage_type": "ice", "hit_rules": {"can_miss": true, "can_crit": true, "base_accuracy": 95}}})";
    const std::string inner =
        R"({"spawn_projectile": {"projectile": "shard", "from": "selected_tile", "toward": "direction", "on_hit": [)" +
        damage + R"(], "on_expire": []}})";
    // The inner projectile sits in this one's on_hit list, so a reader has to recurse through a
    // spawn inside a spawn to reach the innermost damage.
    const std::string outer =
        R"({"spawn_projectile": {"projectile": "bolt", "from": "caster", "toward": "target_entity", "on_hit": [)" +
        damage + "," + inner +
        R"(], "on_expire": [{"play_vfx": {"vfx": "fizzle", "target": "selected_tile"}}]}})";
    return R"({"id": "ability_)" + std::to_string(n) +
           R"(", "name": "Ability", "description": "A generated ability.",
  "category": "spell", "tags": ["magic", "projectile"], "icon": "fire_comet_streak_icon",
  "costs": {"action_points": 1, "mana": 12},
  "targeting": {"origin": "caster", "range": {"min_max": {"min": 1, "max": 6}}, "selection": "unit",
    "filters": {"require_visible": true, "require_walkable_tile": true, "allowed_factions": ["enemy"], "allowed_kinds": ["actor", "summon"]},
    "aim_rules": {"shape": {"circle": {"radius": 1}}, "rotation_mode": "fixed", "stop_on_blocker": true}},
  "execution": )" +
           executions[n % 4] + R"(,
  "complete_phase": [)" +
           outer + "," + damage +
           R"(, {"apply_status": {"target": "primary_target", "status": "poisoned", "duration": 3}},
    {"spawn_entity": {"prefab": "summoned_dire_wolf", "spawn_on": "selected_tile", "team_rule": "inherit_caster", "placement_rule": {"nearest_valid_tile": {"max_radius": 3}}, "duration": 2}}],
  "visuals": {"caster_animation": {"animation": "cast_fire"}}})";
}

// The text is built once, on the first call, and both synthetic benchmarks then share the same
// bytes, which keeps their figures comparable.
const std::string& synthetic_file() {
    static const std::string text = [] {
        std::string out = "[";
        // The size is tested before each append, so the text ends at or just past 1,048,576 bytes
        // and the last definition is always whole.
        for (int n = 0; out.size() < (1u << 20); ++n) {
            // The separator goes before every definition but the first, which leaves no trailing
            // comma ahead of the closing bracket.
            if (n)
                out += ",\n";
            out += definition(n);
        }
        return out + "]";
    }();
    return text;
}

std::size_t total_size(const std::vector<std::string>& files) {
    std::size_t n = 0;
    for (const auto& f : files)
        n += f.size();
    return n;
}

// The loader's work short of the asset store: parse, read the set, file each definition by id.
void load_like_the_loader(const std::string& text) {
    auto defs = read_ability_def_set(text);
    // A set that fails to read throws, so a broken input can't pass for a fast load.
    if (!defs)
        throw std::runtime_error(defs.error().message());
    std::unordered_map<std::string, AbilityDef> index;
    for (AbilityDef& def : defs->defs) {
        // The id is copied because the definition is moved into the map in the next statement and
        // must keep its own id. If an id repeats, the later definition replaces the earlier one.
        std::string id = def.id;
        index.insert_or_assign(std::move(id), std::move(def));
    }
    // Marks the finished map as used, so the optimizer can't drop the work of filling it. The map
    // is also destroyed inside the timed call.
    benchmark::DoNotOptimize(index);
}

void BM_ShippedParseOnly(benchmark::State& state) {
    const auto files = shipped_files();
    for (auto _ : state)
        for (const auto& f : files) {
            auto doc = engine::json::parse(f);
            benchmark::DoNotOptimize(doc);
        }
    // One iteration goes through every file, so the bytes handled are the iteration count times
    // the sum of the sizes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total_size(files)));
}
BENCHMARK(BM_ShippedParseOnly);

// Set against BM_ShippedParseOnly, the extra time is what building the definitions and the index
// costs beyond the parse.
void BM_ShippedLoad(benchmark::State& state) {
    const auto files = shipped_files();
    for (auto _ : state)
        for (const auto& f : files)
            load_like_the_loader(f);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total_size(files)));
}
BENCHMARK(BM_ShippedLoad);

void BM_SyntheticParseOnly(benchmark::State& state) {
    // Fetched ahead of the loop so that generating the text, if this is the first call, stays out
    // of the timing.
    const std::string& text = synthetic_file();
    for (auto _ : state) {
        auto doc = engine::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_SyntheticParseOnly)->Unit(benchmark::kMillisecond);

void BM_SyntheticLoad(benchmark::State& state) {
    const std::string& text = synthetic_file();
    for (auto _ : state)
        load_like_the_loader(text);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_SyntheticLoad)->Unit(benchmark::kMillisecond);

} // namespace
