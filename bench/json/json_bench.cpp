// Parsing and reading 1 MiB of ability-like records, against a plain parse of the same text by
// nlohmann-json, in one run.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/reflect/declare.hpp"

namespace bench_data {

// In the text these values are written in snake case: PrimaryTarget is "primary_target". The
// strings in make_file must keep to that spelling for the records to read.
enum class Target : std::uint8_t { Caster, PrimaryTarget, SelectedTile, AffectedTiles, AffectedEntities };
DUSKMERE_REFLECT_ENUM(Target, Caster, PrimaryTarget, SelectedTile, AffectedTiles, AffectedEntities)

enum class Element : std::uint8_t { Piercing, Blunt, Slash, Fire, Ice };
DUSKMERE_REFLECT_ENUM(Element, Piercing, Blunt, Slash, Fire, Ice)

enum class Tag : std::uint8_t { Melee, Ranged, Spell, Area, Support };
// The generated records use only two of these, "spell" and "area", in every tags list.
DUSKMERE_REFLECT_ENUM(Tag, Melee, Ranged, Spell, Area, Support)

struct Rules {
    bool can_miss = false;
    bool can_crit = false;
    std::int32_t base_accuracy = 0;
};
DUSKMERE_REFLECT(Rules, can_miss, can_crit, base_accuracy)

struct Damage {
    Target target{};
    // Text, not a number: the generated value is a dice expression such as "2d6+3". The amount in
    // Heal is a plain integer.
    std::string amount;
    Element damage_type{};
    Rules hit_rules;
};
DUSKMERE_REFLECT(Damage, target, amount, damage_type, hit_rules)

struct Heal {
    Target target{};
    std::uint32_t amount = 0;
};
DUSKMERE_REFLECT(Heal, target, amount)

struct Push {
    Target target{};
    std::uint32_t distance = 0;
};
DUSKMERE_REFLECT(Push, target, distance)

struct Wait {
    float duration_seconds = 0;
};
DUSKMERE_REFLECT(Wait, duration_seconds)

struct Action;
// Projectile and Action contain each other. The cycle goes through std::vector, which may be
// declared with an incomplete element type, so the forward declaration above is enough here.
struct Projectile {
    std::string projectile;
    std::vector<Action> on_hit;
    std::vector<Action> on_expire;
};
DUSKMERE_REFLECT(Projectile, projectile, on_hit, on_expire)

struct Action {
    // A variant needs its alternatives complete, so Action has to be defined after Projectile and
    // the other four.
    std::variant<Damage, Heal, Push, Wait, Projectile> value;
};
// Each action in the text is an object with one key that names the alternative, for example
// {"wait": {"duration_seconds": 0.25}}.
DUSKMERE_REFLECT_VARIANT(Action, value, NEWTYPE(Damage), NEWTYPE(Heal), NEWTYPE(Push), NEWTYPE(Wait),
                         NEWTYPE(Projectile))

struct Costs {
    std::uint32_t action_points = 1;
    std::uint32_t mana = 0;
    std::uint32_t cooldown = 0;
};
DUSKMERE_REFLECT(Costs, action_points, (mana, default), (cooldown, default))

struct Ability {
    std::string id;
    std::string name;
    std::string description;
    std::vector<Tag> tags;
    Costs costs;
    std::vector<Action> begin_phase;
    std::vector<Action> complete_phase;
    // make_file never writes this key, so every record exercises the case of an absent optional.
    std::optional<std::vector<Action>> interrupt_phase;
    float ai_weight = 1.0f;
};
DUSKMERE_REFLECT(Ability, id, name, (description, default), (tags, default), (costs, default),
                 (begin_phase, default), (complete_phase, default), interrupt_phase, (ai_weight, default))

std::string make_file(std::size_t bytes) {
    // Both tables have five entries and are indexed with i % 5, so a target is always paired with
    // the same element. Changing the length of either means changing its modulus.
    static const char* targets[] = {"caster", "primary_target", "selected_tile", "affected_tiles",
                                    "affected_entities"};
    static const char* elements[] = {"piercing", "blunt", "slash", "fire", "ice"};
    std::string out = "[\n";
    // The size is tested before a record is added, so the text ends a little past the requested
    // bytes and no record is cut short. A request of 0 gives an empty array.
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        // The separator goes in front of every record but the first, which leaves no trailing
        // comma before the closing bracket.
        if (i)
            out += ",\n";
        std::string n = std::to_string(i);
        // The moduli vary the values from record to record. Record 22 gets mana 22 % 17 = 5,
        // target "selected_tile" and element "slash" (22 % 5 = 2), and amount "2d6+1" (22 % 7 =
        // 1).
        out +=
            "  {\n    \"id\": \"ability_" + n + "\",\n    \"name\": \"Ability " + n +
            "\",\n    \"description\": \"Deals damage to everything in a small area around the target.\",\n"
            "    \"tags\": [\"spell\", \"area\"],\n    \"costs\": {\"action_points\": 2, \"mana\": " +
            std::to_string(i % 17) +
            ", \"cooldown\": 1},\n    \"begin_phase\": [{\"wait\": {\"duration_seconds\": 0.25}}],\n"
            "    \"complete_phase\": [\n      {\"damage\": {\"target\": \"" +
            targets[i % 5] + "\", \"amount\": \"2d6+" + std::to_string(i % 7) + "\", \"damage_type\": \"" +
            elements[i % 5] +
            "\", \"hit_rules\": {\"can_miss\": true, \"can_crit\": false, \"base_accuracy\": 90}}},\n"
            "      {\"push\": {\"target\": \"affected_entities\", \"distance\": 2}},\n"
            "      {\"projectile\": {\"projectile\": \"arrow\", \"on_hit\": [{\"heal\": {\"target\": "
            "\"caster\", "
            "\"amount\": 3}}], \"on_expire\": []}}\n    ],\n    \"ai_weight\": 1.5\n  }";
    }
    out += "\n]\n";
    return out;
}

// Built on the first call and kept until exit. The benchmarks call it before their loops, so
// generating the text is not timed and all of them work on the same bytes.
const std::string& file() {
    static const std::string text = make_file(1 << 20);
    return text;
}

} // namespace bench_data

static void BM_ParseAndRead(benchmark::State& state) {
    const std::string& text = bench_data::file();
    for (auto _ : state) {
        // Document and result are both local to the iteration, so the time includes destroying
        // them as well as building them.
        auto doc = engine::json::parse(text);
        auto set = engine::json::read_one_or_many<bench_data::Ability>(doc->root(), "AbilitySet");
        if (!set)
            state.SkipWithError(set.error().to_string().c_str());
        benchmark::DoNotOptimize(set);
    }
    // Uses the real text length, which is slightly over 1 MiB, so the reported throughput is
    // exact.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

static void BM_ReadOnly(benchmark::State& state) {
    const std::string& text = bench_data::file();
    // Parsed once, outside the timing, and kept alive for the whole loop, so the loop measures
    // only the conversion from document to Ability records.
    auto doc = engine::json::parse(text);
    for (auto _ : state) {
        auto set = engine::json::read_one_or_many<bench_data::Ability>(doc->root(), "AbilitySet");
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

// The other half of BM_ParseAndRead: parsing and freeing the document, with no typed read.
static void BM_ParseOnly(benchmark::State& state) {
    const std::string& text = bench_data::file();
    for (auto _ : state) {
        auto doc = engine::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The baseline builds a nlohmann document and converts nothing, so BM_ParseOnly is its direct
// counterpart.
static void BM_NlohmannParse(benchmark::State& state) {
    const std::string& text = bench_data::file();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
