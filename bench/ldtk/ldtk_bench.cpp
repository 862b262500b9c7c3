// Reading the shipped level project, against the bare JSON parse of the same text as baseline:
// the ratio is what building the level index, layers, tiles and entities costs on top.
#include "engine/json/value.hpp"
#include "engine/ldtk/project.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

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

// A tileset carrying 50,000 tile custom-data entries. The baseline keeps each entry as text (what
// the file holds, copied out by tile id); the parsed case is the loader, which reads every entry as
// JSON. The ratio of the two times is what parsing the entries costs; "held_MiB" is the memory the
// result holds once loaded.
namespace {

constexpr int CUSTOM_ENTRIES = 50000;

const std::string& custom_data_text() {
    static const std::string text = [] {
        std::string entries;
        for (int i = 0; i < CUSTOM_ENTRIES; ++i) {
            if (i)
                entries += ",\n";
            entries += R"({"tileId": )" + std::to_string(i) + R"(, "data": "{\"animation\": {\"frames\": [)" +
                       std::to_string(i % 97) + ", " + std::to_string(i % 89) + ", " +
                       std::to_string(i % 83) +
                       R"(], \"frame_secs\": 0.15}, \"tags\": [\"water\", \"shore\"]}"})";
        }
        return R"({"jsonVersion": "1.5.3", "externalLevels": false, "worlds": [],
  "defs": {"layers": [], "tilesets": [{"uid": 1, "identifier": "big", "relPath": null, "pxWid": 8, "pxHei": 8,
    "tileGridSize": 8, "customData": [)" +
               entries + R"(]}]},
  "levels": [{"identifier": "only", "iid": "l", "pxWid": 8, "pxHei": 8, "layerInstances": []}]})";
    }();
    return text;
}

// Bytes the allocator has handed out and not had back.
std::size_t bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <class Load> void report_held(benchmark::State& state, Load load) {
    const std::size_t before = bytes_in_use();
    auto result = load();
    const std::size_t after = bytes_in_use();
    benchmark::DoNotOptimize(result);
    state.counters["held_MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
}

// The project's own document and the entries as text by tile id.
struct TextForm {
    engine::json::Document document;
    std::unordered_map<std::int32_t, std::string> data;
};

TextForm load_as_text(const std::string& text) {
    TextForm out{*engine::json::parse(text), {}};
    for (const auto& entry :
         out.document.root().find("defs")->find("tilesets")->items()[0].find("customData")->items())
        out.data.emplace(static_cast<std::int32_t>(entry.find("tileId")->as_uint()),
                         std::string(entry.find("data")->as_string()));
    return out;
}

void BM_CustomDataAsTextBaseline(benchmark::State& state) {
    const auto& text = custom_data_text();
    for (auto _ : state) {
        auto loaded = load_as_text(text);
        benchmark::DoNotOptimize(loaded);
    }
    report_held(state, [&] { return load_as_text(text); });
}
BENCHMARK(BM_CustomDataAsTextBaseline)->Unit(benchmark::kMillisecond);

void BM_CustomDataParsed(benchmark::State& state) {
    const auto& text = custom_data_text();
    const auto path = *engine::asset::AssetPath::parse("maps/big.ldtk");
    for (auto _ : state) {
        auto project = engine::ldtk::parse_project(text, path);
        if (!project || project->tilesets[0].custom_data.size() != CUSTOM_ENTRIES)
            state.SkipWithError("the custom data did not read");
        benchmark::DoNotOptimize(project);
    }
    report_held(state, [&] { return engine::ldtk::parse_project(text, path); });
}
BENCHMARK(BM_CustomDataParsed)->Unit(benchmark::kMillisecond);

} // namespace
