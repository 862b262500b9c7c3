#pragma once
// Shared fixtures of the asset tests: a temporary asset folder, small text-based asset types and
// a bench that steps the server and the stores the way the asset plugin does once per frame.
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace asset_test {

namespace fs = std::filesystem;
using namespace engine::asset;

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("duskmere_asset_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const std::string& relative, const std::string& text) const {
        fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    fs::path path_;
};

struct TextAsset {
    std::string text;
};

// "txt" files: the whole file is the text. A file starting with "fail:" is refused with the
// rest as the error; "throw" makes the loader throw.
struct TextLoader {
    using Asset = TextAsset;
    std::vector<std::string> exts{"txt"};
    std::vector<std::string> extensions() const { return exts; }
    std::expected<TextAsset, std::string> load(Reader& reader, LoadContext&) const {
        auto bytes = reader.read_all();
        if (!bytes) return std::unexpected(bytes.error());
        std::string text(bytes->text());
        if (text.starts_with("fail:")) return std::unexpected(text.substr(5));
        if (text == "throw") throw std::runtime_error("loader blew up");
        return TextAsset{text};
    }
};

// An "idx" file: one line per entry. "label=text" adds a labelled TextAsset, "dep=path" loads a
// dependency (relative to the asset root), "rel=path" one relative to the file's folder.
struct TextIndex {
    std::vector<Handle<TextAsset>> entries;
    std::vector<Handle<TextAsset>> dependencies;
};
struct TextIndexLoader {
    using Asset = TextIndex;
    std::vector<std::string> extensions() const { return {"idx"}; }
    std::expected<TextIndex, std::string> load(Reader& reader, LoadContext& context) const {
        auto bytes = reader.read_all();
        if (!bytes) return std::unexpected(bytes.error());
        TextIndex index;
        std::string_view text = bytes->text();
        while (!text.empty()) {
            auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            auto eq = line.find('=');
            if (eq == std::string_view::npos) continue;
            std::string key(line.substr(0, eq));
            std::string value(line.substr(eq + 1));
            if (key == "dep") index.dependencies.push_back(context.load<TextAsset>(value));
            else if (key == "rel") index.dependencies.push_back(context.load_relative<TextAsset>(value));
            else index.entries.push_back(context.add_labeled_asset(key, TextAsset{value}));
        }
        return index;
    }
};

template <class T>
std::vector<AssetEventKind> kinds_for(const std::vector<AssetEvent<T>>& events, AssetId<T> id) {
    std::vector<AssetEventKind> out;
    for (const auto& e : events)
        if (e.id == id) out.push_back(e.kind);
    return out;
}

// The server plus the stores of the test types, stepped like frames.
struct Bench {
    explicit Bench(AssetSources sources, unsigned workers = 2)
        : server(AssetServerSettings{std::move(sources), workers}),
          texts(server.register_asset<TextAsset>()),
          indexes(server.register_asset<TextIndex>()) {
        server.register_loader(TextLoader{});
        server.register_loader(TextIndexLoader{});
    }
    static AssetSources disk(const fs::path& root) {
        AssetSources s;
        s.default_source = std::make_shared<FileAssetReader>(root);
        return s;
    }

    // One frame's publish point, after waiting for the workers so tests are deterministic.
    void step() {
        ASSERT_TRUE(server.wait_for_pending_loads(std::chrono::seconds(10)));
        auto f = server.update();
        failures.insert(failures.end(), f.begin(), f.end());
        texts.apply_queued();
        indexes.apply_queued();
        for (auto& e : texts.take_events()) text_events.push_back(e);
        for (auto& e : indexes.take_events()) index_events.push_back(e);
        for (auto& e : texts.take_failed()) text_failed.push_back(e);
        for (auto& e : indexes.take_failed()) index_failed.push_back(e);
    }
    // Enough frames for loads that start further loads to settle.
    void settle(int frames = 4) {
        for (int i = 0; i < frames; ++i) step();
    }

    AssetServer server;
    Assets<TextAsset> texts;
    Assets<TextIndex> indexes;
    std::vector<UntypedAssetLoadFailedEvent> failures;
    std::vector<AssetEvent<TextAsset>> text_events;
    std::vector<AssetEvent<TextIndex>> index_events;
    std::vector<AssetLoadFailedEvent<TextAsset>> text_failed;
    std::vector<AssetLoadFailedEvent<TextIndex>> index_failed;
};

} // namespace asset_test
