// Reading the shipped level project, against the bare JSON parse of the same text as baseline:
// the ratio is what building the level index, layers, tiles and entities costs on top.
#include "engine/json/value.hpp"
#include "engine/ldtk/project.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string& shipped_text() {
    static const std::string text = [] {
        std::ifstream file(std::string(DUSKMERE_SOURCE_DIR) + "/assets/maps/duskmere.ldtk", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }();
    return text;
}

void BM_JsonParseBaseline(benchmark::State& state) {
    const auto& text = shipped_text();
    for (auto _ : state) {
        auto doc = engine::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseBaseline)->Unit(benchmark::kMillisecond);

void BM_ParseProject(benchmark::State& state) {
    const auto& text = shipped_text();
    const auto path = *engine::asset::AssetPath::parse("maps/duskmere.ldtk");
    for (auto _ : state) {
        auto project = engine::ldtk::parse_project(text, path);
        if (!project) state.SkipWithError(project.error().c_str());
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseProject)->Unit(benchmark::kMillisecond);

} // namespace
