// Loading a game's worth of small files: 2,000 JSON-like data files and 200 PNG sheets of
// 64 x 64 pixels, read from disk (page cache) and decoded.
//
// BM_PlainLoop is the baseline: read and decode every file in a loop on one thread.
// BM_AssetServer loads the same files through a fresh asset server (its worker pool, handles,
// load records and the publish into the stores included) and reports its speed-up over the
// baseline measured in the same run; the argument is the number of load threads.
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace engine::asset;

namespace {

// The plain loop's check and the server loop's exit condition both rely on these totals, so the
// fixture must write exactly this many files.
constexpr int json_files = 2000;
constexpr int png_files = 200;

// What the data loader makes of a file: enough work to stand for a light JSON read.
struct DataFile {
    std::size_t strings = 0;
    std::size_t numbers = 0;
    double sum = 0;
};

// Makes one pass that counts strings and numbers and adds the numbers up. A fixture file gives 7
// strings, keys included, and 24 numbers. Only nesting depth is checked, not JSON grammar.
std::expected<DataFile, std::string> scan_json_like(std::string_view text) {
    DataFile out;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
        else if (c == '"') {
            // Jumping to the closing quote keeps digits and brackets inside strings out of the
            // counts, such as the 12 in "item_12". The fixture writes no escaped quotes, so the
            // next quote is the closing one.
            auto end = text.find('"', i + 1);
            if (end == std::string_view::npos) return std::unexpected(std::string("unterminated string"));
            ++out.strings;
            i = end;
        } else if ((c >= '0' && c <= '9') || c == '-') {
            std::size_t j = i + 1;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
            // `strtod` needs a terminated string, which a slice of the view isn't, hence the copy.
            out.sum += std::strtod(std::string(text.substr(i, j - i)).c_str(), nullptr);
            ++out.numbers;
            // Stops on the number's last character because the loop adds one: for "417" at i = 5,
            // j ends at 8 and i becomes 7.
            i = j - 1;
        }
        // Checked at every character so that a closing bracket before its opener fails, even if
        // the depth returns to 0 later.
        if (depth < 0) return std::unexpected(std::string("unbalanced brackets"));
    }
    if (depth != 0) return std::unexpected(std::string("unbalanced brackets"));
    return out;
}

// Runs the same scan as the plain loop, so the two benchmarks differ in how files are read and
// delivered, not in parsing.
struct DataLoader {
    using Asset = DataFile;
    // The two-part extension matches names like item_0000.data.json.
    std::vector<std::string> extensions() const { return {"data.json"}; }
    std::expected<DataFile, std::string> load(Reader& reader, LoadContext&) const {
        auto bytes = reader.read_all();
        if (!bytes) return std::unexpected(bytes.error());
        return scan_json_like(bytes->text());
    }
};

struct Fixture {
    fs::path root;
    std::vector<std::string> json_paths;
    std::vector<std::string> png_paths;

    Fixture() {
        // The process id keeps benchmark runs at the same time from sharing, or deleting, each
        // other's directory.
        root = fs::temp_directory_path() / fmt::format("duskmere_asset_bench_{}", ::getpid());
        fs::create_directories(root / "data");
        fs::create_directories(root / "sheets");
        // One fixed-seed generator feeds the JSON numbers and then the pixel noise, so changing
        // the JSON loop also changes the images.
        std::mt19937 rng(42);
        for (int i = 0; i < json_files; ++i) {
            std::string path = fmt::format("data/item_{:04}.data.json", i);
            std::string text = fmt::format("{{\"id\": \"item_{}\", \"name\": \"Item {}\", \"stats\": [", i, i);
            for (int k = 0; k < 24; ++k) text += fmt::format("{}{}", k ? ", " : "", rng() % 1000);
            text += fmt::format("], \"description\": \"{}\"}}\n", std::string(120, 'x'));
            std::ofstream(root / path, std::ios::binary) << text;
            json_paths.push_back(path);
        }
        for (int i = 0; i < png_files; ++i) {
            std::string path = fmt::format("sheets/sheet_{:03}.png", i);
            // Blocky pixel art with some noise, so the files compress like real sheets.
            std::vector<std::uint8_t> pixels(64 * 64 * 4);
            // Colour is constant over 8 x 8 blocks, and the XOR touches only the two lowest bits.
            // For i = 0, x = 8, y = 0, c = 1 the base is 74 and the noise gives 72 to 75. Alpha is
            // 255 throughout.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int c = 0; c < 4; ++c)
                        pixels[(y * 64 + x) * 4 + c] =
                            c == 3 ? 255 : std::uint8_t(((x / 8 + y / 8 + i) * 37 * (c + 1)) ^ (rng() % 4));
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = 64;
            image.height = 64;
            image.format = PNG_FORMAT_RGBA;
            // A row stride of 0 tells libpng that the rows are tightly packed; RGBA needs no
            // colour map, so that is null.
            png_image_write_to_file(&image, (root / path).c_str(), 0, pixels.data(), 0, nullptr);
            png_paths.push_back(path);
        }
    }
    ~Fixture() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    // Built on first use and shared by both benchmarks. Each fetches it before its timed loop, so
    // writing the files isn't measured; the directory is removed at program exit.
    static Fixture f;
    return f;
}

// Stays 0 if the baseline hasn't run, for instance when filtered out, and the speed-up counter is
// then omitted.
double plain_loop_seconds = 0;  // per iteration, from BM_PlainLoop

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t buffer[16384];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

void BM_PlainLoop(benchmark::State& state) {
    auto& fx = fixture();
    double total = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        // Timed by hand besides the library's own clock, because the average has to be handed to
        // `BM_AssetServer`.
        auto start = std::chrono::steady_clock::now();
        std::vector<DataFile> data;
        std::vector<Image> images;
        for (const auto& p : fx.json_paths) {
            auto bytes = read_file(fx.root / p);
            auto parsed = scan_json_like({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
            if (parsed) data.push_back(*parsed);
        }
        for (const auto& p : fx.png_paths) {
            auto image = decode_png(read_file(fx.root / p));
            if (image) images.push_back(std::move(*image));
        }
        // Files that fail to parse or decode are left out above, so a short count marks the run as
        // failed instead of reporting a time for less work.
        if (data.size() != json_files || images.size() != png_files) state.SkipWithError("plain loop lost files");
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(images.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    // The library may call this function several times with different iteration counts; the last
    // call's average is the one that stays.
    plain_loop_seconds = total / double(iterations);
    state.counters["files"] = json_files + png_files;
}

void BM_AssetServer(benchmark::State& state) {
    auto& fx = fixture();
    double total = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        // Server construction, registration and thread start-up fall inside the timed part, as
        // every iteration begins with a fresh server.
        auto start = std::chrono::steady_clock::now();
        AssetSources sources;
        sources.default_source = std::make_shared<FileAssetReader>(fx.root);
        AssetServer server(AssetServerSettings{sources, unsigned(state.range(0))});
        // Stores and loaders are registered before the first `load` call, so each request finds
        // its asset type and loader in place.
        Assets<DataFile> data(server.register_asset<DataFile>());
        Assets<Image> images(server.register_asset<Image>());
        server.register_loader(DataLoader{});
        server.register_loader(ImageLoader{});
        std::vector<Handle<DataFile>> data_handles;
        std::vector<Handle<Image>> image_handles;
        data_handles.reserve(json_files);
        image_handles.reserve(png_files);
        for (const auto& p : fx.json_paths) data_handles.push_back(server.load<DataFile>(p));
        for (const auto& p : fx.png_paths) image_handles.push_back(server.load<Image>(p));
        // Frames of at most a millisecond that publish whatever has arrived, until all has.
        while (data.len() + images.len() < json_files + png_files) {
            server.wait_for_pending_loads(std::chrono::milliseconds(1));
            // Leaving on a failure is essential: a failed file never reaches a store, so the count
            // would stay below 2,200 and the loop would not end.
            if (!server.update().empty()) {
                state.SkipWithError("a load failed");
                break;
            }
            data.apply_queued();
            images.apply_queued();
            // Events are drained on each pass and thrown away, so they don't pile up over the
            // load.
            data.take_events();
            images.take_events();
        }
        // The clock is read before any teardown, as in the plain loop, so the speed-up compares
        // loading alone.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
        state.PauseTiming();  // tearing down the server and stores is not part of loading
        data_handles.clear();
        image_handles.clear();
        state.ResumeTiming();
    }
    double per_iteration = total / double(iterations);
    state.counters["threads"] = double(state.range(0));
    // Above 1 means the server was faster: 0.4 s for the plain loop against 0.1 s here gives 4.
    if (plain_loop_seconds > 0) state.counters["speedup_vs_plain_loop"] = plain_loop_seconds / per_iteration;
}

} // namespace

// Registered first because the server benchmark needs its result. Real time is used since work on
// the load threads wouldn't show in the main thread's CPU time.
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_AssetServer)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
