// The asset server through its public operations, with the stores stepped as the plugin does.
#include "engine/asset/worker_pool.hpp"
#include <sys/stat.h>
#include "test_support.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace asset_test;

namespace {

// Asks the embedded files first and the disk folder root for what they do not hold. files is moved
// because the reader takes over this reference.
AssetSources embedded_then_disk(std::shared_ptr<EmbeddedAssets> files, const fs::path& root) {
    AssetSources s;
    s.default_source = std::make_shared<FallbackAssetReader>(std::make_shared<EmbeddedAssetReader>(std::move(files)),
                                                             std::make_shared<FileAssetReader>(root));
    return s;
}

// The span borrows the text, so the characters must outlive the readers that use it; callers pass
// static constexpr views of string literals.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(AssetServer, SamePathAndTypeGiveTheSameHandle) {
    TempDir dir;
    dir.write("notes/a.txt", "alpha");
    Bench bench(Bench::disk(dir.path()));
    auto first = bench.server.load<TextAsset>("notes/a.txt");
    // This spelling shortens to notes/a.txt as text alone: no folder x exists in the temporary
    // directory.
    auto again = bench.server.load<TextAsset>("notes/./x/../a.txt");
    EXPECT_TRUE(first.is_strong());
    EXPECT_EQ(first, again);
    EXPECT_EQ(bench.server.get_handle<TextAsset>("notes/a.txt"), first);
    EXPECT_NE(bench.server.load<TextAsset>("notes/b.txt"), first);
    // Another type is another asset, even for the same file.
    EXPECT_NE(UntypedAssetId(bench.server.load<TextIndex>("notes/a.txt").id()), UntypedAssetId(first.id()));

    bench.settle();
    ASSERT_NE(bench.texts.get(first), nullptr);
    EXPECT_EQ(bench.texts.get(first)->text, "alpha");
    EXPECT_EQ(bench.server.load<TextAsset>("notes/a.txt"), first);
    EXPECT_EQ(first.path()->to_string(), "notes/a.txt");
}

TEST(AssetServer, EmbeddedCopyWinsAndDiskServesTheRest) {
    TempDir dir;
    // splash.txt exists in both places with different text, so the loaded text tells which copy
    // was used. sheets/icons.txt is on disk alone.
    dir.write("splash.txt", "disk splash");
    dir.write("sheets/icons.txt", "disk icons");
    static constexpr std::string_view embedded_splash = "embedded splash";
    auto files = std::make_shared<EmbeddedAssets>();
    files->insert_asset("splash.txt", bytes_of(embedded_splash));
    Bench bench(embedded_then_disk(files, dir.path()));

    auto splash = bench.server.load<TextAsset>("splash.txt");
    auto icons = bench.server.load<TextAsset>("sheets/icons.txt");
    auto missing = bench.server.load<TextAsset>("sheets/missing.txt");
    bench.settle();
    EXPECT_EQ(bench.texts.get(splash)->text, "embedded splash");
    EXPECT_EQ(bench.texts.get(icons)->text, "disk icons");

    auto state = bench.server.get_load_state(missing);
    ASSERT_TRUE(state.is_failed());
    // A miss in both readers comes out as one NotFound error carrying both explanations.
    EXPECT_EQ(state.error()->kind, AssetLoadError::Kind::NotFound);
    const std::string& text = state.error()->to_string();
    // Readable: names the path and both places that were searched.
    EXPECT_NE(text.find("sheets/missing.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("embedded"), std::string::npos) << text;
    EXPECT_NE(text.find(dir.path().string()), std::string::npos) << text;
    // The failure is also reported as an event, under the id of the handle that load returned.
    ASSERT_EQ(bench.text_failed.size(), 1u);
    EXPECT_EQ(bench.text_failed[0].id, missing.id());
    EXPECT_EQ(bench.text_failed[0].path, "sheets/missing.txt");
}

TEST(AssetServer, EmbeddedOnlyFileLoadsWithoutAnAssetsFolder) {
    static constexpr std::string_view logo = "logo";
    auto files = std::make_shared<EmbeddedAssets>();
    files->insert_asset("splash_logo.txt", bytes_of(logo));
    // The disk folder does not exist, and that must not disturb building the server or loads
    // answered from the embedded files. A path that falls through to disk fails by itself.
    Bench bench(embedded_then_disk(files, "/nonexistent/duskmere/assets"));
    auto h = bench.server.load<TextAsset>("splash_logo.txt");
    auto disk_only = bench.server.load<TextAsset>("spritesheets/icons.txt");
    bench.settle();
    EXPECT_EQ(bench.texts.get(h)->text, "logo");
    EXPECT_TRUE(bench.server.get_load_state(disk_only).is_failed());
}

TEST(AssetServer, ReadsOnlyTheRequestedFileOnce) {
    // Records every path the server asks its source for.
    struct RecordingReader final : AssetReader {
        explicit RecordingReader(fs::path root) : disk(std::move(root)) {}
        std::expected<AssetBytes, AssetReadError> read(std::string_view path) const override {
            // Workers may call read at the same time, so the lock guards the list. It is also held
            // during the disk read, so reads run one at a time here. read is const, hence the
            // mutable members.
            std::lock_guard lock(mutex);
            reads.emplace_back(path);
            return disk.read(path);
        }
        FileAssetReader disk;
        mutable std::mutex mutex;
        mutable std::vector<std::string> reads;
    };
    TempDir dir;
    dir.write("a.txt", "a");
    // This file is there to be noticed if asked for: a request for it would appear in the recorded
    // list.
    dir.write("a.txt.meta", "(settings nobody asked for)");
    dir.write("set.idx", "one=1\ntwo=2\n");
    auto reader = std::make_shared<RecordingReader>(dir.path());
    AssetSources sources;
    sources.default_source = reader;
    Bench bench(sources);
    auto a = bench.server.load<TextAsset>("a.txt");
    auto one = bench.server.load<TextAsset>("set.idx#one");
    auto two = bench.server.load<TextAsset>("set.idx#two");
    // Two labels and the whole index are three requests against one file, which must be read a
    // single time.
    auto set = bench.server.load<TextIndex>("set.idx");
    bench.settle();
    EXPECT_TRUE(bench.texts.contains(a) && bench.texts.contains(one) && bench.texts.contains(two));
    auto reads = reader->reads;
    // The order in which workers reach the reader is not fixed, so the list is sorted before
    // comparing.
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::string>{"a.txt", "set.idx"}));
}

TEST(AssetServer, PathsOutsideTheRootAreRefusedAndNeverRead) {
    TempDir dir;
    dir.write("root/inside.txt", "inside");
    // The file really exists one level above the served root, so a failure has to come from the
    // path check and not from a missing file.
    dir.write("secret.txt", "must not be read");
    Bench bench(Bench::disk(dir.path() / "root"));
    // In turn: a direct climb out of the root, one that appears after shortening
    // (a/../../secret.txt becomes ../secret.txt), an absolute path, a drive letter and a name with
    // a colon.
    const std::string refused[] = {"../secret.txt", "a/../../secret.txt", (dir.path() / "secret.txt").string(),
                                   "C:\\secret.txt", "x.txt:stream"};
    std::vector<Handle<TextAsset>> handles;
    for (const auto& path : refused) handles.push_back(bench.server.load<TextAsset>(path));
    bench.settle();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        auto state = bench.server.get_load_state(handles[i]);
        ASSERT_TRUE(state.is_failed()) << refused[i];
        EXPECT_EQ(state.error()->kind, AssetLoadError::Kind::InvalidPath) << refused[i];
        EXPECT_NE(state.error()->to_string().find("Refused asset path"), std::string::npos);
        EXPECT_EQ(bench.texts.get(handles[i]), nullptr);
    }
    EXPECT_EQ(bench.texts.len(), 0u);
    EXPECT_EQ(bench.failures.size(), handles.size());
    // Asking again for a refused path answers with the same failed handle.
    EXPECT_EQ(bench.server.load<TextAsset>("../secret.txt"), handles[0]);
}

TEST(AssetServer, DiskReadsOnlyRegularFilesReallyInsideTheRoot) {
    TempDir dir;
    dir.write("root/sheets/inside.txt", "inside");
    dir.write("secret.txt", "must not be read");
    dir.write("elsewhere/other.txt", "must not be read either");
    const fs::path root = dir.path() / "root";
    // The names of all three links lie inside the root while the targets of two lie outside, so a
    // check on the path text alone would let those two pass.
    fs::create_symlink(dir.path() / "secret.txt", root / "link_out.txt");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "linked_folder");
    fs::create_symlink(root / "sheets" / "inside.txt", root / "link_in.txt");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it that way would hang the test.
    ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
    // The .txt in the folder's name gets a text loader chosen for it, so the refusal is due to the
    // kind of entry.
    fs::create_directory(root / "folder.txt");

    Bench bench(Bench::disk(root));
    struct Case {
        const char* path;
        const char* error; // nullptr: loads
    };
    const Case cases[] = {
        {"link_in.txt", nullptr}, // a link that stays inside is fine
        {"link_out.txt", "leads outside the asset folder"},
        {"linked_folder/other.txt", "leads outside the asset folder"},
        {"pipe.txt", "is not a regular file"}, // opening it must not wait for a writer
        {"folder.txt", "is a folder"},
    };
    std::vector<Handle<TextAsset>> handles;
    for (const Case& c : cases) handles.push_back(bench.server.load<TextAsset>(c.path));
    bench.settle();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const Case& c = cases[i];
        auto state = bench.server.get_load_state(handles[i]);
        if (!c.error) {
            ASSERT_NE(bench.texts.get(handles[i]), nullptr) << c.path;
            EXPECT_EQ(bench.texts.get(handles[i])->text, "inside");
            continue;
        }
        ASSERT_TRUE(state.is_failed()) << c.path;
        EXPECT_NE(state.error()->to_string().find(c.error), std::string::npos) << state.error()->to_string();
    }
}

// The size is checked before anything is read, so a sparse file stands in for a huge one.
TEST(AssetServer, DiskRefusesFilesOverTheSizeCap) {
    TempDir dir;
    dir.write("huge.bin", "");
    // One byte over the limit is the smallest size refused: 256 MiB is 268435456, and one more
    // gives the 268435457 in the message. resize_file extends the empty file without writing data.
    fs::resize_file(dir.path() / "huge.bin", MAX_ASSET_FILE_BYTES + 1);
    dir.write("small.bin", "small");
    FileAssetReader disk(dir.path());
    auto huge = disk.read("huge.bin");
    ASSERT_FALSE(huge.has_value());
    EXPECT_FALSE(huge.error().not_found);
    EXPECT_NE(huge.error().message.find("huge.bin is too large for an asset file: 268435457 bytes, and at most 256 "
                                        "MiB are read"),
              std::string::npos)
        << huge.error().message;
    auto small = disk.read("small.bin");
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->text(), "small");
}

TEST(AssetServer, LoaderChosenByTypeOrLongestExtension) {
    // Each loader of this type returns its own tag, so the value in the store names the loader
    // that ran.
    struct Tagged {
        std::string loader;
    };
    struct PlainJson {
        using Asset = Tagged;
        std::vector<std::string> extensions() const { return {"json"}; }
        std::expected<Tagged, std::string> load(Reader&, LoadContext&) const { return Tagged{"json"}; }
    };
    struct AbilityJson {
        using Asset = Tagged;
        std::vector<std::string> extensions() const { return {"ability.json"}; }
        std::expected<Tagged, std::string> load(Reader&, LoadContext&) const { return Tagged{"ability.json"}; }
    };
    struct Manifest {
        std::string name;
    };
    struct EntitiesManifest {
        using Asset = Manifest;
        std::vector<std::string> extensions() const { return {"entities.json"}; }
        std::expected<Manifest, std::string> load(Reader& r, LoadContext&) const {
            return Manifest{std::string(r.path().file_name())};
        }
    };
    // The folder stays empty: the loaders below return a tag or the path's file name and do not
    // read any content.
    TempDir dir;
    Bench bench(Bench::disk(dir.path()));
    Assets<Tagged> tagged(bench.server.register_asset<Tagged>());
    Assets<Manifest> manifests(bench.server.register_asset<Manifest>());
    struct Orphan {};
    Assets<Orphan> orphans(bench.server.register_asset<Orphan>());
    // Registration order must not matter: the longer extension wins either way.
    bench.server.register_loader(AbilityJson{});
    bench.server.register_loader(PlainJson{});
    bench.server.register_loader(EntitiesManifest{});

    auto ability = bench.server.load<Tagged>("abilities/bow.ability.json");
    auto plain = bench.server.load<Tagged>("credits.json");
    // The upper-case spelling has to find the same loader as abilities/bow.ability.json, so
    // extensions are compared without regard to case.
    auto upper = bench.server.load<Tagged>("X.ABILITY.JSON");
    // By type: the single loader of Manifest takes "entities.json", which has no extension
    // "entities.json" of its own.
    auto manifest = bench.server.load<Manifest>("entities/entities.json");
    // No loader at all for the type or the extension: a failed load, not a load that never ends.
    auto no_type_loader = bench.server.load<Orphan>("x.json");
    // Tagged has two loaders, so the type alone cannot settle it, and yaml matches neither. For
    // the labelled path below, TextAsset is the type of the part and not of the file, so the
    // extension csv has to decide and no loader claims it.
    auto wrong_ext = bench.server.load<Tagged>("notes.yaml");
    auto labelled_no_loader = bench.server.load<TextAsset>("table.csv#row");

    // tagged and manifests are local stores that bench does not know, so the steps are done by
    // hand: wait for the workers, let update publish, then apply each queue.
    ASSERT_TRUE(bench.server.wait_for_pending_loads());
    bench.server.update();
    tagged.apply_queued();
    manifests.apply_queued();
    EXPECT_EQ(tagged.get(ability)->loader, "ability.json");
    EXPECT_EQ(tagged.get(plain)->loader, "json");
    EXPECT_EQ(tagged.get(upper)->loader, "ability.json");
    EXPECT_EQ(manifests.get(manifest)->name, "entities.json");
    for (UntypedAssetId id : {UntypedAssetId(no_type_loader.id()), UntypedAssetId(wrong_ext.id()),
                              UntypedAssetId(labelled_no_loader.id())}) {
        auto state = bench.server.get_load_state(id);
        ASSERT_TRUE(state.is_failed()) << to_string(id);
        EXPECT_EQ(state.error()->kind, AssetLoadError::Kind::NoLoader) << state.error()->to_string();
    }
    EXPECT_NE(bench.server.get_load_state(wrong_ext).error()->to_string().find("ability.json"), std::string::npos);
}

TEST(AssetServer, LoaderErrorsAndExceptionsBecomeFailedLoads) {
    TempDir dir;
    // The text loader of the tests acts on these contents: "fail:" returns the rest as its error
    // and "throw" raises an exception. Both must end as a failed load, since an exception leaving
    // a worker thread would end the process.
    dir.write("bad.txt", "fail:unexpected token at line 3");
    dir.write("boom.txt", "throw");
    Bench bench(Bench::disk(dir.path()));
    auto bad = bench.server.load<TextAsset>("bad.txt");
    auto boom = bench.server.load<TextAsset>("boom.txt");
    bench.settle();
    auto bad_state = bench.server.get_load_state(bad);
    ASSERT_TRUE(bad_state.is_failed());
    EXPECT_EQ(bad_state.error()->kind, AssetLoadError::Kind::Loader);
    EXPECT_EQ(bad_state.error()->to_string(), "Failed to load \"bad.txt\": unexpected token at line 3");
    auto boom_state = bench.server.get_load_state(boom);
    ASSERT_TRUE(boom_state.is_failed());
    EXPECT_NE(boom_state.error()->to_string().find("loader blew up"), std::string::npos);
    // A failed asset's dependency states are failed too, so nothing waits on it forever.
    auto states = *bench.server.get_load_states(bad);
    EXPECT_TRUE(states.dependencies.is_failed());
    EXPECT_TRUE(states.recursive_dependencies.is_failed());
    EXPECT_EQ(bench.texts.len(), 0u);
    EXPECT_TRUE(bench.text_events.empty());
}

TEST(AssetServer, OneCompletedLoadSendsAddedThenLoadedWithDependencies) {
    TempDir dir;
    dir.write("a.txt", "a");
    Bench bench(Bench::disk(dir.path()));
    auto h = bench.server.load<TextAsset>("a.txt");
    EXPECT_TRUE(bench.server.get_load_state(h).is_loading());
    // Nothing is published before the publish point, however fast the worker is.
    ASSERT_TRUE(bench.server.wait_for_pending_loads());
    // The worker is done, but update has not run, so the store is empty and the state still says
    // loading.
    EXPECT_EQ(bench.texts.get(h), nullptr);
    EXPECT_TRUE(bench.server.get_load_state(h).is_loading());
    bench.step();
    // a.txt has no dependencies, so both events come from a single step, with Added first.
    EXPECT_EQ(kinds_for(bench.text_events, h.id()),
              (std::vector{AssetEventKind::Added, AssetEventKind::LoadedWithDependencies}));
    EXPECT_TRUE(bench.server.is_loaded_with_dependencies(h));
    bench.settle();
    EXPECT_EQ(bench.text_events.size(), 2u);  // and nothing more later
}

TEST(AssetServer, LabelledSubAssetsAreReachableByPathAndShareHandles) {
    TempDir dir;
    dir.write("defs/core.idx", "firebolt=Firebolt\nfrost=Frost\nfirebolt=Firebolt v2\n");
    Bench bench(Bench::disk(dir.path()));
    // A label asked for before its file has loaded waits for the file.
    auto early = bench.server.load<TextAsset>("defs/core.idx#frost");
    auto index = bench.server.load<TextIndex>("defs/core.idx");
    auto absent = bench.server.load<TextAsset>("defs/core.idx#nothing");
    bench.settle();

    const TextIndex* loaded = bench.indexes.get(index);
    ASSERT_NE(loaded, nullptr);
    // Every line adds an entry, so there are three entries for two distinct sub-assets: 0 and 2
    // hold the same handle.
    ASSERT_EQ(loaded->entries.size(), 3u);
    EXPECT_EQ(loaded->entries[1], early);
    EXPECT_EQ(bench.texts.get(early)->text, "Frost");
    // The same label twice: one sub-asset holding the later value.
    EXPECT_EQ(loaded->entries[0], loaded->entries[2]);
    auto firebolt = bench.server.load<TextAsset>("defs/core.idx#firebolt");
    EXPECT_EQ(firebolt, loaded->entries[0]);
    EXPECT_EQ(bench.texts.get(firebolt)->text, "Firebolt v2");
    EXPECT_EQ(firebolt.path()->to_string(), "defs/core.idx#firebolt");
    EXPECT_EQ(bench.texts.len(), 2u);

    auto missing_state = bench.server.get_load_state(absent);
    ASSERT_TRUE(missing_state.is_failed());
    EXPECT_EQ(missing_state.error()->kind, AssetLoadError::Kind::MissingLabel);
    EXPECT_NE(missing_state.error()->to_string().find("nothing"), std::string::npos);
    // Asked after the file has loaded, a label it does not have fails at once.
    auto late = bench.server.load<TextAsset>("defs/core.idx#late");
    // No settle in between: the file's labels are known, so the answer is ready when load returns.
    EXPECT_TRUE(bench.server.get_load_state(late).is_failed());

    // Sub-assets are in their store, with their events, when the file's own events go out.
    EXPECT_EQ(kinds_for(bench.text_events, early.id()),
              (std::vector{AssetEventKind::Added, AssetEventKind::LoadedWithDependencies}));
}

TEST(AssetServer, LabelOfAFileThatFailsFailsWithIt) {
    TempDir dir;
    Bench bench(Bench::disk(dir.path()));
    auto label = bench.server.load<TextAsset>("gone.idx#x");
    bench.settle();
    auto state = bench.server.get_load_state(label);
    ASSERT_TRUE(state.is_failed());
    // The label takes over the file's own error; MissingLabel would be wrong, as the file was not
    // there to say which labels it has.
    EXPECT_EQ(state.error()->kind, AssetLoadError::Kind::NotFound);
    EXPECT_NE(state.error()->to_string().find("gone.idx"), std::string::npos);
}

TEST(AssetServer, DependencyFailurePropagatesToTheRecursiveState) {
    TempDir dir;
    // top depends on mid, mid depends on leaf (missing); other depends on a missing file directly.
    dir.write("mid.idx", "dep=leaf.txt\n");
    dir.write("other.idx", "dep=absent.txt\n");
    // Both lines name ok.txt, one of them by a detour, and must end in one handle.
    dir.write("fine.idx", "dep=ok.txt\nrel=sub/../ok.txt\n");
    dir.write("ok.txt", "ok");
    Bench bench(Bench::disk(dir.path()));
    // The index loader's own dependencies are texts; this one depends on an index, for two levels.
    struct DepAsIndex {
        using Asset = TextIndex;
        std::vector<std::string> extensions() const { return {"chain"}; }
        std::expected<TextIndex, std::string> load(Reader&, LoadContext& c) const {
            TextIndex i;
            // The returned handle is dropped; the context records the dependency by itself, so i
            // needs no list of its own.
            c.load<TextIndex>("mid.idx");
            return i;
        }
    };
    bench.server.register_loader(DepAsIndex{});
    dir.write("top.chain", "");
    auto top = bench.server.load<TextIndex>("top.chain");
    auto other = bench.server.load<TextIndex>("other.idx");
    auto fine = bench.server.load<TextIndex>("fine.idx");
    bench.settle();

    // Three states are kept apart: the asset's own, its direct dependencies, and everything below
    // them. For top the first two are loaded because mid.idx itself arrived, and the third failed
    // because of leaf.txt.
    auto top_states = *bench.server.get_load_states(top);
    EXPECT_TRUE(top_states.own.is_loaded());
    EXPECT_TRUE(top_states.dependencies.is_loaded());  // mid itself loaded
    ASSERT_TRUE(top_states.recursive_dependencies.is_failed());
    EXPECT_NE(top_states.recursive_dependencies.error()->to_string().find("leaf.txt"), std::string::npos);
    EXPECT_EQ(top_states.first_not_loaded().kind(), LoadStateKind::Failed);

    auto other_states = *bench.server.get_load_states(other);
    EXPECT_TRUE(other_states.own.is_loaded());
    // A missing direct dependency shows in both dependency states, but the asset's value is still
    // usable.
    EXPECT_TRUE(other_states.dependencies.is_failed());
    EXPECT_TRUE(other_states.recursive_dependencies.is_failed());
    EXPECT_TRUE(bench.indexes.contains(other));  // the asset itself is there

    EXPECT_TRUE(bench.server.is_loaded_with_dependencies(fine));
    EXPECT_EQ(bench.indexes.get(fine)->dependencies[0], bench.indexes.get(fine)->dependencies[1]);
    auto kinds = kinds_for(bench.index_events, top.id());
    // Added goes out once the value is stored; LoadedWithDependencies is withheld because the
    // chain below failed.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), AssetEventKind::LoadedWithDependencies), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), AssetEventKind::Added), 1);
}

TEST(AssetServer, LoadedWithDependenciesWaitsForTheLastDependency) {
    // A loader that holds its load until the test opens the gate.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    struct GatedLoader {
        using Asset = TextAsset;
        // Shared ownership lets the test and the loader on the worker use the same gate, and load
        // can wait on it although it is const.
        std::shared_ptr<Gate> gate;
        std::vector<std::string> extensions() const { return {"gated"}; }
        std::expected<TextAsset, std::string> load(Reader&, LoadContext&) const {
            std::unique_lock lock(gate->mutex);
            // The predicate covers spurious wake-ups and a gate opened before the loader got here.
            gate->cv.wait(lock, [&] { return gate->open; });
            return TextAsset{"late"};
        }
    };
    TempDir dir;
    dir.write("parent.idx", "dep=child.gated\n");
    Bench bench(Bench::disk(dir.path()));
    bench.server.register_loader(GatedLoader{gate});
    auto parent = bench.server.load<TextIndex>("parent.idx");
    // The child cannot finish yet, so waiting for all loads would not return. The steps are made
    // by hand until the parent is in its store, for at most 10000 rounds of about 1 ms.
    for (int i = 0; i < 10000 && !bench.indexes.contains(parent); ++i) {
        bench.server.update();
        bench.indexes.apply_queued();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(bench.indexes.contains(parent));
    auto waiting = *bench.server.get_load_states(parent);
    EXPECT_TRUE(waiting.own.is_loaded());
    EXPECT_TRUE(waiting.dependencies.is_loading());
    EXPECT_TRUE(waiting.recursive_dependencies.is_loading());
    // take_events empties the store's event list, so the later check sees just what came after the
    // gate opened.
    EXPECT_EQ(kinds_for(bench.indexes.take_events(), parent.id()), (std::vector{AssetEventKind::Added}));

    {
        // open is changed under the mutex: otherwise the change could fall between the loader's
        // check and its wait, and the notification would be lost.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
    bench.settle();
    EXPECT_EQ(kinds_for(bench.index_events, parent.id()), (std::vector{AssetEventKind::LoadedWithDependencies}));
    EXPECT_TRUE(bench.server.is_loaded_with_dependencies(parent));
}

TEST(AssetServer, DependencyOutsideTheRootFailsTheDependantsState) {
    TempDir dir;
    // From root/maps, two steps up lead to outside.txt next to root, a file that exists but may
    // not be reached.
    dir.write("root/maps/level.idx", "rel=../../outside.txt\n");
    dir.write("outside.txt", "secret");
    Bench bench(Bench::disk(dir.path() / "root"));
    auto level = bench.server.load<TextIndex>("maps/level.idx");
    bench.settle();
    auto states = *bench.server.get_load_states(level);
    ASSERT_TRUE(states.dependencies.is_failed());
    EXPECT_EQ(states.dependencies.error()->kind, AssetLoadError::Kind::InvalidPath);
    for (const auto& t : bench.texts) EXPECT_NE(t.value.text, "secret");
}

TEST(AssetServer, ReleasingTheLastStrongHandleRemovesTheAsset) {
    TempDir dir;
    dir.write("a.txt", "a");
    Bench bench(Bench::disk(dir.path()));
    auto h = bench.server.load<TextAsset>("a.txt");
    auto copy = h;
    // Two strong handles and one weak: the weak one can find the asset but does not keep it alive.
    auto weak = h.clone_weak();
    bench.settle();
    ASSERT_TRUE(bench.texts.contains(weak));
    AssetId<TextAsset> id = h.id();

    h = {};
    bench.step();
    EXPECT_TRUE(bench.texts.contains(weak)) << "a copy still holds it";
    copy = {};
    bench.step();
    EXPECT_FALSE(bench.texts.contains(weak));
    EXPECT_EQ(bench.texts.get(weak), nullptr);
    auto kinds = kinds_for(bench.text_events, id);
    // Unused reports that the last strong handle went, Removed that the value left the store.
    EXPECT_EQ(kinds, (std::vector{AssetEventKind::Added, AssetEventKind::LoadedWithDependencies,
                                  AssetEventKind::Unused, AssetEventKind::Removed}));
    // The server drops its record too, so neither the state lookup nor the path lookup finds
    // anything.
    EXPECT_FALSE(bench.server.get_load_states(weak.id()).has_value());
    EXPECT_FALSE(bench.server.get_handle<TextAsset>("a.txt"));

    // Asking again loads it anew under a new id; the old weak id never resolves to it.
    auto fresh = bench.server.load<TextAsset>("a.txt");
    bench.settle();
    EXPECT_NE(fresh.id(), id);
    EXPECT_TRUE(bench.texts.contains(fresh));
    EXPECT_FALSE(bench.texts.contains(weak));
}

TEST(AssetServer, HandleDroppedWhileLoadingNeverPublishes) {
    TempDir dir;
    dir.write("a.txt", "a");
    Bench bench(Bench::disk(dir.path()));
    AssetId<TextAsset> id;
    {
        auto h = bench.server.load<TextAsset>("a.txt");
        // The id outlives the handle, which ends with this block while the load may be queued,
        // running or done.
        id = h.id();
    }
    bench.settle();
    EXPECT_EQ(bench.texts.len(), 0u);
    // Nothing was stored under this id, so there is neither Added nor Removed.
    EXPECT_EQ(kinds_for(bench.text_events, id), (std::vector{AssetEventKind::Unused}));
}

TEST(AssetServer, FileKeepsItsSubAssetsAndDependenciesAlive) {
    TempDir dir;
    dir.write("set.idx", "one=1\ndep=two.txt\n");
    dir.write("two.txt", "2");
    Bench bench(Bench::disk(dir.path()));
    auto set = bench.server.load<TextIndex>("set.idx");
    bench.settle();
    // Weak copies observe the assets without keeping them alive; strong ones would make the last
    // checks fail.
    auto one = bench.indexes.get(set)->entries[0].clone_weak();
    auto two = bench.indexes.get(set)->dependencies[0].clone_weak();
    // Drop the index's own copies: the server still holds them for the file.
    bench.indexes.get_mut(set)->entries.clear();
    bench.indexes.get_mut(set)->dependencies.clear();
    bench.settle();
    EXPECT_TRUE(bench.texts.contains(one));
    EXPECT_TRUE(bench.texts.contains(two));
    // Releasing the file's last strong handle starts a chain: removing the file lets go of the
    // handles the server held for it, and then one and two go as well.
    set = {};
    bench.settle();
    EXPECT_EQ(bench.indexes.len(), 0u);
    EXPECT_FALSE(bench.texts.contains(one));
    EXPECT_FALSE(bench.texts.contains(two));
}

TEST(AssetServer, ReloadReplacesTheValueAndKeepsItOnAFailedRead) {
    TempDir dir;
    dir.write("a.txt", "first");
    Bench bench(Bench::disk(dir.path()));
    auto h = bench.server.load<TextAsset>("a.txt");
    bench.settle();
    dir.write("a.txt", "second");
    EXPECT_TRUE(bench.server.reload("a.txt"));
    bench.settle();
    EXPECT_EQ(bench.texts.get(h)->text, "second");
    // A successful reload adds a single Modified; Added and LoadedWithDependencies are not
    // repeated.
    EXPECT_EQ(kinds_for(bench.text_events, h.id()),
              (std::vector{AssetEventKind::Added, AssetEventKind::LoadedWithDependencies, AssetEventKind::Modified}));

    dir.write("a.txt", "fail:broken on disk");
    EXPECT_TRUE(bench.server.reload("a.txt"));
    bench.settle();
    // The failed reload leaves the value and the loaded state as they were, so the failure shows
    // in the failure event instead.
    EXPECT_EQ(bench.texts.get(h)->text, "second");
    EXPECT_TRUE(bench.server.get_load_state(h).is_loaded());
    ASSERT_EQ(bench.text_failed.size(), 1u);
    EXPECT_NE(bench.text_failed[0].error_text().find("broken on disk"), std::string::npos);
    // There is no asset under this path to reload, and the false result says so.
    EXPECT_FALSE(bench.server.reload("never_loaded.txt"));
}

TEST(AssetServer, UnregisteredTypeFailsWithAClearError) {
    struct Unregistered {};
    TempDir dir;
    Bench bench(Bench::disk(dir.path()));
    // The handle is still given out; the error arrives through the load state, like that of other
    // failed loads.
    auto h = bench.server.load<Unregistered>("x.txt");
    bench.settle();
    auto state = bench.server.get_load_state(h);
    ASSERT_TRUE(state.is_failed());
    EXPECT_EQ(state.error()->kind, AssetLoadError::Kind::UnregisteredType);
    EXPECT_NE(state.error()->to_string().find("Unregistered"), std::string::npos) << state.error()->to_string();
}

TEST(AssetServer, ManyConcurrentLoadsAllArriveOnce) {
    TempDir dir;
    // Padding to three digits makes text order equal number order: 002 comes before 010, while 2
    // would come after 10.
    for (int i = 0; i < 200; ++i) dir.write(fmt::format("many/{:03}.txt", i), std::to_string(i));
    Bench bench(Bench::disk(dir.path()), 4);
    std::vector<Handle<TextAsset>> handles;
    for (int i = 0; i < 200; ++i) handles.push_back(bench.server.load<TextAsset>(fmt::format("many/{:03}.txt", i)));
    // Publish while the workers are still busy, as a real frame loop would.
    for (int frame = 0; frame < 1000 && bench.texts.len() < 200; ++frame) {
        bench.server.update();
        bench.texts.apply_queued();
        for (auto& e : bench.texts.take_events()) bench.text_events.push_back(e);
    }
    bench.settle();
    ASSERT_EQ(bench.texts.len(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(bench.texts.get(handles[i])->text, std::to_string(i));
    auto added = std::count_if(bench.text_events.begin(), bench.text_events.end(),
                               [](const auto& e) { return e.kind == AssetEventKind::Added; });
    EXPECT_EQ(added, 200);
    // Store order follows the paths, not the order the workers finished in.
    int expected = 0;
    for (const auto& entry : bench.texts) EXPECT_EQ(entry.value.text, std::to_string(expected++));
}

// A loader still running at shutdown may ask for dependencies; the stopping pool drops them
// instead of running them against a server that is going away.
TEST(WorkerPool, JobsSubmittedOnceStoppingAreDropped) {
    engine::asset::WorkerPool pool(1);
    std::atomic<int> ran{0};
    pool.submit([&] { ++ran; });
    // The first job must be finished before stop, so that the later count of 1 can come from it
    // alone.
    ASSERT_TRUE(pool.wait_idle(std::chrono::seconds(10)));
    pool.stop();
    pool.submit([&] { ++ran; });
    // The late job is dropped without being counted as pending, so nothing is left waiting for it.
    EXPECT_EQ(pool.pending(), 0u);
    // A second stop has to be harmless and must not run the dropped job.
    pool.stop();
    EXPECT_EQ(ran.load(), 1);
}

TEST(AssetServer, DroppingTheServerWhileALoaderRequestsDependenciesIsSafe) {
    TempDir dir;
    std::string index;
    // 20 files of 200 lines give up to 4000 dependency requests a round, enough to keep loaders
    // busy while the server goes away. None of the d files exist.
    for (int i = 0; i < 200; ++i) index += "dep=d" + std::to_string(i) + ".txt\n";
    for (int n = 0; n < 20; ++n) dir.write("i" + std::to_string(n) + ".idx", index);
    for (int round = 0; round < 5; ++round) {
        Bench bench(Bench::disk(dir.path()), 2);
        // The returned handle is dropped at once and nothing waits, so the block ends and destroys
        // bench while loads may still be queued or running. Success means that no round crashes or
        // hangs; the five rounds vary the timing.
        for (int n = 0; n < 20; ++n) bench.server.load<TextIndex>("i" + std::to_string(n) + ".idx");
    }
}
