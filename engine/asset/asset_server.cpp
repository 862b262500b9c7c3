/*
 * Keeps a record for each requested pair of path and type and moves it through loading, loaded or
 * failed. A request finds or makes the record under mutex_ and queues a job; run_job then reads
 * and decodes on a worker without that lock and leaves a CompletedLoad in completed_. A job's
 * result reaches the records only when update() applies it, pushes StoreOps to the providers and
 * recomputes dependency states. Dropped handles come back from the providers through process_drops
 * to remove_record. The AssetServer methods at the end forward to the shared ServerState.
 */
#include "engine/asset/asset_server.hpp"

#include "engine/asset/worker_pool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace engine::asset {

// The first call does the read and stores its outcome, bytes or error, in result_; later calls
// return that outcome without touching the source again. The two flags stay set so that run_job
// can tell a read problem from a decoding problem after the loader has returned.
std::expected<AssetBytes, std::string> Reader::read_all() {
    if (!result_) {
        if (!source_) {
            read_failed_ = not_found_ = true;
            result_ = std::unexpected(fmt::format("there is no asset source named \"{}\"", path_.source()));
        } else if (auto bytes = source_->read(path_.path())) {
            result_ = std::move(*bytes);
        } else {
            read_failed_ = true;
            not_found_ = bytes.error().not_found;
            result_ = std::unexpected(std::move(bytes.error().message));
        }
    }
    return *result_;
}

namespace detail {

namespace {

// The type is part of the key, so one file requested as two types gets two records, two handles
// and two loads.
struct PathKey {
    TypeKey type = nullptr;
    std::string text;
    friend bool operator==(const PathKey&, const PathKey&) = default;
};

// The shift only spreads the type's bits before mixing. Keys that collide are still told apart by
// operator==, which compares both members.
struct PathKeyHash {
    std::size_t operator()(const PathKey& k) const noexcept {
        return std::hash<std::string>{}(k.text) ^ (std::hash<const void*>{}(k.type) << 1);
    }
};

// Compares without regard to case, so "PNG" matches "png". The four-iterator form of std::equal
// also rejects different lengths, and the casts are needed because std::tolower is undefined for
// negative char values.
bool same_extension(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool handles_extension(const ErasedLoader& loader, std::string_view ext) {
    return std::any_of(loader.extensions.begin(), loader.extensions.end(),
                       [&](const std::string& e) { return same_extension(e, ext); });
}

std::shared_ptr<const AssetLoadError> make_error(AssetLoadError::Kind kind, std::string path, std::string message) {
    return std::make_shared<const AssetLoadError>(AssetLoadError{kind, std::move(path), std::move(message)});
}

} // namespace

// What the server knows about one requested asset. Fields are read and written with
// ServerState::mutex_ held; jobs get copies of what they need instead of a reference to the
// record.
struct Record {
    UntypedAssetId id;
    std::string requested;
    // Empty only for a refused path, in which case requested is the text shown in failure
    // messages.
    std::optional<AssetPath> path;
    PathKey key;
    // The state of the asset's own load, without regard to its dependencies. recompute derives
    // deps (direct dependencies) and rec (the whole tree below) from the own states of other
    // records.
    LoadState own = LoadState::loading();
    LoadState deps = LoadState::loading();
    LoadState rec = LoadState::loading();
    // Chosen at request time and kept for reloads. It stays null for refused paths, unregistered
    // types, missing loaders and labelled sub-assets, and reload skips such records.
    std::shared_ptr<const ErasedLoader> loader;
    // Raised by each start_job. A result carrying an older number is ignored, so with a reload
    // during the first load, result 1 is dropped and only result 2 is applied.
    std::uint64_t load_generation = 0;
    // Set once when the record is made and kept across reloads; update sorts finished loads by it.
    std::uint64_t sequence = 0;
    bool job_in_flight = false;
    // Labelled sub-assets: the record of their file, and a handle keeping that file's load
    // alive until it finishes.
    UntypedAssetId root;
    UntypedHandle root_handle;
    // Files: sub-asset records requested before the file loaded, and the sub-assets it made,
    // which stay alive as long as the file does.
    std::vector<UntypedAssetId> waiting_labels;
    std::vector<UntypedHandle> labeled;
    // These handles keep the dependencies alive. They may name the same asset twice, while
    // dependencies holds each id once.
    std::vector<UntypedHandle> dependency_handles;
    std::vector<UntypedAssetId> dependencies;
    // The reverse of dependencies: if A lists B there, B lists A here. Code that changes one side
    // has to change the other, as apply_completed and remove_record do.
    std::vector<UntypedAssetId> dependants;
};

// The outcome of one job on its way from a worker to update(). Either value or error is set, and
// the handles in it keep sub-assets and dependencies alive until the result has been dealt with.
struct CompletedLoad {
    UntypedAssetId id;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;  // the record's request order
    std::unique_ptr<ErasedAsset> value;
    std::shared_ptr<const AssetLoadError> error;
    std::vector<LabeledAsset> labeled;
    std::vector<UntypedHandle> dependencies;
};

class ServerState {
public:
    // Only settings.sources is moved from, so worker_threads can still be read in the body.
    explicit ServerState(AssetServerSettings settings) : sources_(std::move(settings.sources)) {
        if (!sources_.default_source)
            sources_.default_source = std::make_shared<FileAssetReader>(executable_folder() / "assets");
        // Created after the sources are settled, because jobs read them without a lock.
        pool_ = std::make_unique<WorkerPool>(settings.worker_threads);
    }
    ~ServerState() {
        // Stop the workers before the records they report to go away. The pool stays reachable
        // while they finish: a running load may still request its dependencies.
        pool_->stop();
        pool_.reset();
    }

    // Registration is tracked apart from providers_, since a failed load of an unregistered type
    // also creates a provider for its handle.
    std::shared_ptr<AssetProvider> register_asset(TypeKey type) {
        std::lock_guard lock(mutex_);
        registered_.insert(type);
        return provider_for(type);
    }
    bool is_registered(TypeKey type) {
        std::lock_guard lock(mutex_);
        return registered_.contains(type);
    }
    // Loaders are shared and immutable, so a running job keeps its loader without holding the
    // lock. Records made earlier keep the loader they chose; a new one affects later requests
    // only.
    void register_loader(ErasedLoader loader) {
        std::lock_guard lock(mutex_);
        loaders_.push_back(std::make_shared<const ErasedLoader>(std::move(loader)));
    }

    std::shared_ptr<StrongHandle> load(TypeKey type, std::string_view requested,
                                       const std::expected<AssetPath, std::string>& parsed) {
        std::lock_guard lock(mutex_);
        return load_locked(type, requested, parsed);
    }

    // Gives a sub-asset its handle while its file is still being loaded. If someone already asked
    // for the label, that record is reused, so the waiting handle is the one that receives the
    // value.
    std::shared_ptr<StrongHandle> labeled_handle(TypeKey type, const AssetPath& path, UntypedAssetId root) {
        std::lock_guard lock(mutex_);
        PathKey key{type, path.to_string()};
        if (auto existing = live_handle(key)) return existing;
        auto strong = new_record(type, key, key.text, path);
        records_.at(strong->id).root = root;
        return strong;
    }

    // Looks up without starting a load. Text that does not parse gives null, even if an earlier
    // load of it left a failed record.
    std::shared_ptr<StrongHandle> find_handle(TypeKey type, std::string_view text) {
        auto parsed = AssetPath::parse(text);
        if (!parsed) return nullptr;
        std::lock_guard lock(mutex_);
        return live_handle(PathKey{type, parsed->to_string()});
    }

    // All three states are copied under one lock, so they belong to the same moment.
    std::optional<LoadStates> load_states(UntypedAssetId id) {
        std::lock_guard lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end()) return std::nullopt;
        return LoadStates{it->second.own, it->second.deps, it->second.rec};
    }

    std::optional<AssetPath> path_of(UntypedAssetId id) {
        std::lock_guard lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end()) return std::nullopt;
        return it->second.path;
    }

    // Matches on the path text alone, so the file is read again for each type it was loaded as.
    // Labelled paths are refused because a sub-asset has no job of its own; its file has to be
    // reloaded.
    bool reload(std::string_view text) {
        auto parsed = AssetPath::parse(text);
        if (!parsed || parsed->has_label()) return false;
        std::string key_text = parsed->to_string();
        std::lock_guard lock(mutex_);
        bool any = false;
        for (auto& [key, id] : by_path_) {
            if (key.text != key_text) continue;
            auto it = records_.find(id);
            if (it == records_.end() || !it->second.loader) continue;
            Record& rec = it->second;
            any = true;
            // A failed record has no old value to keep, so it goes back to loading, and refresh
            // lets its dependants leave the failed state too. A loaded record keeps its state,
            // which is how apply_completed recognises a re-read.
            if (rec.own.is_failed()) {
                rec.own = rec.deps = rec.rec = LoadState::loading();
                refresh(rec.id);
            }
            start_job(rec);
        }
        return any;
    }

    std::size_t pending() const { return pool_->pending(); }
    // Waits without mutex_, because running loads may need that lock to request their
    // dependencies. Idle workers mean the results are queued; they still need update() to become
    // visible.
    bool wait(std::chrono::milliseconds timeout) const { return pool_->wait_idle(timeout); }
    std::size_t workers() const { return pool_->thread_count(); }
    const AssetSources& sources() const { return sources_; }

    // Order matters here: drops are handled first so that results for released records find
    // nothing to apply to, and again afterwards for handles let go in the meantime.
    std::vector<UntypedAssetLoadFailedEvent> update() {
        std::vector<CompletedLoad> completed;
        {
            // Swapping the list out keeps this lock short, so workers can go on delivering results
            // while the batch is applied. Those results wait for the next update.
            std::lock_guard lock(completed_mutex_);
            completed.swap(completed_);
        }
        // Handles released while applying; they die after the lock is let go.
        std::vector<UntypedHandle> garbage;
        std::vector<UntypedAssetLoadFailedEvent> failures;
        {
            std::lock_guard lock(mutex_);
            process_drops();
            // Publish in request order rather than finishing order, as far as one frame allows.
            std::stable_sort(completed.begin(), completed.end(),
                             [](const CompletedLoad& a, const CompletedLoad& b) { return a.sequence < b.sequence; });
            // With finished loads of sequence 7, 3 and 5, the order applied is 3, 5, 7.
            for (auto& c : completed) apply_completed(c, garbage);
            process_drops();
            // Includes failures found directly in load(), such as a refused path, as well as those
            // from finished jobs.
            failures.swap(failures_);
        }
        garbage.clear();
        // Values of superseded loads and leftover handles are destroyed here, outside mutex_.
        completed.clear();
        return failures;
    }

    // Runs on a worker thread without mutex_, since the loader can request further assets through
    // its context. It works on copies and never looks at the record, which may be gone or reloaded
    // by the time the job ends.
    void run_job(UntypedAssetId id, std::uint64_t generation, std::uint64_t sequence, AssetPath path,
                 std::shared_ptr<const ErasedLoader> loader, const AssetReader* source) {
        Reader reader(source, path);
        LoadContext context(*this, path, id);
        CompletedLoad done;
        done.id = id;
        done.generation = generation;
        done.sequence = sequence;
        std::string error;
        // Exceptions are turned into ordinary load errors here, so a throwing loader ends as a
        // failed asset with a message.
        try {
            auto result = loader->load(reader, context);
            // An error noted in the context fails the load even if the loader returned a value;
            // that value is then discarded.
            if (!result) error = std::move(result.error());
            else if (context.error_) error = *context.error_;
            else done.value = std::move(*result);
        } catch (const std::exception& e) {
            error = fmt::format("the loader {} threw: {}", loader->name, e.what());
        } catch (...) {
            error = fmt::format("the loader {} threw an exception", loader->name);
        }
        // The reader's flags take precedence in choosing the kind: a loader that fails after a
        // failed read is reported as NotFound or Read, and as Loader only when reading went well
        // or was never tried.
        if (!done.value) {
            auto kind = AssetLoadError::Kind::Loader;
            if (reader.read_failed())
                kind = reader.not_found() ? AssetLoadError::Kind::NotFound : AssetLoadError::Kind::Read;
            done.error = make_error(kind, path.to_string(), fmt::format("Failed to load \"{}\": {}", path.to_string(), error));
        }
        // Moved over on failure as well, so the handles are released from update() and not on the
        // worker.
        done.labeled = std::move(context.labeled_);
        done.dependencies = std::move(context.dependencies_);
        std::lock_guard lock(completed_mutex_);
        completed_.push_back(std::move(done));
    }

private:
    // Creates the provider on first use. Callers hold mutex_ and must not be iterating providers_,
    // since this can insert into it.
    std::shared_ptr<AssetProvider> provider_for(TypeKey type) {
        auto& slot = providers_[type];
        if (!slot) slot = std::make_shared<AssetProvider>(type);
        return slot;
    }

    // Null tells the callers to make a new record. by_path_ alone does not prove that an asset is
    // alive, because a dropped one keeps its entry until process_drops runs, so the provider is
    // asked for the handle.
    std::shared_ptr<StrongHandle> live_handle(const PathKey& key) {
        auto it = by_path_.find(key);
        if (it == by_path_.end()) return nullptr;
        return provider_for(key.type)->strong_handle(it->second.index);
    }

    // The caller must hold the returned handle, as the record itself stores only the id. An entry
    // left in by_path_ by a dropped asset is overwritten here, and remove_record allows for that.
    std::shared_ptr<StrongHandle> new_record(TypeKey type, const PathKey& key, std::string_view requested,
                                             std::optional<AssetPath> path) {
        auto strong = provider_for(type)->create_handle(path, true);
        Record rec;
        rec.id = strong->id;
        rec.requested = std::string(requested);
        rec.path = std::move(path);
        rec.key = key;
        rec.sequence = next_sequence_++;
        by_path_[key] = rec.id;
        records_[rec.id] = std::move(rec);
        return strong;
    }

    // Sets all three states to the same error, queues a Failed op for the store and a failure for
    // the next update() to return. It does not touch dependants; apply_completed follows it with
    // refresh for the file.
    void fail(Record& rec, std::shared_ptr<const AssetLoadError> error) {
        rec.own = rec.deps = rec.rec = LoadState::failed(error);
        StoreOp op;
        op.kind = StoreOp::Kind::Failed;
        op.index = rec.id.index;
        op.path = rec.path;
        op.error = error;
        provider_for(rec.id.type)->push(std::move(op));
        failures_.push_back({rec.id, rec.path ? rec.path->to_string() : rec.requested, std::move(error)});
    }

    // The order of the path's extensions counts before the order of registration: an older loader
    // matching the first extension beats a newer one matching only the second. Among loaders for
    // the same extension, the reverse walk finds the newest.
    std::shared_ptr<const ErasedLoader> loader_for_type(TypeKey type, const AssetPath& path) const {
        std::vector<std::shared_ptr<const ErasedLoader>> candidates;
        for (const auto& l : loaders_)
            if (l->asset_type == type) candidates.push_back(l);
        for (std::string_view ext : path.extensions())
            for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
                if (handles_extension(**it, ext)) return *it;
        // A type with a single loader takes any file name ("entities.json" for a loader of
        // "entities.json" files); with several, the extension has to decide.
        if (candidates.size() == 1) return candidates.front();
        return nullptr;
    }

    // Used for labelled paths, where the requested type is that of the sub-asset and says nothing
    // about the file's own type. Loaders of all types are therefore considered, and an extension
    // has to match.
    std::shared_ptr<const ErasedLoader> loader_for_extension(const AssetPath& path) const {
        for (std::string_view ext : path.extensions())
            for (auto it = loaders_.rbegin(); it != loaders_.rend(); ++it)
                if (handles_extension(**it, ext)) return *it;
        return nullptr;
    }

    // Joins the extensions for the error message, for instance "png, jpg". An empty result tells
    // load_locked that no extension is known for the type.
    std::string loader_list(TypeKey type) const {
        std::string out;
        for (const auto& l : loaders_) {
            if (l->asset_type != type) continue;
            for (const auto& e : l->extensions) out += (out.empty() ? "" : ", ") + e;
        }
        return out;
    }

    // The body of load() for callers already holding mutex_. load_label_locked calls back into it
    // for the file, and std::mutex cannot be locked twice by one thread. That recursion ends after
    // one step because the file's path has no label.
    std::shared_ptr<StrongHandle> load_locked(TypeKey type, std::string_view requested,
                                              const std::expected<AssetPath, std::string>& parsed) {
        if (!parsed) {
            // Refused paths get a record too, so asking again gives the same failed handle.
            PathKey key{type, "\x01refused:" + std::string(requested)};
            if (auto existing = live_handle(key)) return existing;
            auto strong = new_record(type, key, requested, std::nullopt);
            fail(records_.at(strong->id), make_error(AssetLoadError::Kind::InvalidPath, std::string(requested), parsed.error()));
            return strong;
        }
        const AssetPath& path = *parsed;
        PathKey key{type, path.to_string()};
        if (auto existing = live_handle(key)) return existing;
        if (path.has_label()) return load_label_locked(type, path, key);

        auto strong = new_record(type, key, key.text, path);
        Record& rec = records_.at(strong->id);
        // The record exists before this check, so the caller gets a handle whose state explains
        // the failure. While that handle lives, asking again returns it without repeating the
        // checks.
        if (!registered_.contains(type)) {
            fail(rec, make_error(AssetLoadError::Kind::UnregisteredType, key.text,
                                 fmt::format("Cannot load \"{}\": {} is not registered as an asset type", key.text,
                                             type->name)));
            return strong;
        }
        rec.loader = loader_for_type(type, path);
        if (!rec.loader) {
            std::string known = loader_list(type);
            fail(rec, make_error(AssetLoadError::Kind::NoLoader, key.text,
                                 known.empty()
                                     ? fmt::format("Cannot load \"{}\": no asset loader produces {}", key.text, type->name)
                                     : fmt::format("Cannot load \"{}\": no asset loader of {} takes this file name "
                                                   "(known extensions: {})",
                                                   key.text, type->name, known)));
            return strong;
        }
        start_job(rec);
        return strong;
    }

    // Requests a sub-asset by way of its file: for a label in a file not yet loaded, it makes the
    // label's record, loads the file, and leaves the label in the file's waiting_labels for
    // apply_completed to settle.
    std::shared_ptr<StrongHandle> load_label_locked(TypeKey type, const AssetPath& path, const PathKey& key) {
        auto strong = new_record(type, key, key.text, path);
        AssetPath file = path.without_label();
        auto loader = loader_for_extension(file);
        if (!loader) {
            fail(records_.at(strong->id),
                 make_error(AssetLoadError::Kind::NoLoader, key.text,
                            fmt::format("Cannot load \"{}\": no asset loader takes the file \"{}\"", key.text,
                                        file.to_string())));
            return strong;
        }
        // The file itself loads as its loader's type; the label is one of the assets it adds.
        auto file_handle = load_locked(loader->asset_type, file.to_string(), file);
        Record& label = records_.at(strong->id);
        Record& root = records_.at(file_handle->id);
        label.root = root.id;
        // A failed file passes its own error on, so the label reports the actual cause. A file
        // that is loading, or being read again, may still produce the label, so in those cases the
        // label waits.
        if (root.own.is_failed()) {
            fail(label, root.own.shared_error());
        } else if (root.own.is_loaded() && !root.job_in_flight) {
            // The file has loaded and its live sub-assets were found above, so it has no such label.
            fail(label, make_error(AssetLoadError::Kind::MissingLabel, key.text,
                                   fmt::format("Failed to load \"{}\": \"{}\" has no sub-asset labelled \"{}\"",
                                               key.text, file.to_string(), path.label())));
        } else {
            // Without this handle the file could be released while only the label is wanted, and
            // its result would then be ignored.
            label.root_handle = UntypedHandle(std::move(file_handle));
            root.waiting_labels.push_back(label.id);
        }
        return strong;
    }

    // Needs a record with a path. Everything the job uses is captured by value; source may be
    // null, which Reader reports as an error, and otherwise points at something kept by sources_,
    // which is not changed after construction and outlives the workers.
    void start_job(Record& rec) {
        ++rec.load_generation;
        rec.job_in_flight = true;
        const AssetReader* source = sources_.find(rec.path->source());
        pool_->submit([this, id = rec.id, generation = rec.load_generation, sequence = rec.sequence, path = *rec.path,
                       loader = rec.loader, source]() mutable {
            run_job(id, generation, sequence, std::move(path), std::move(loader), source);
        });
    }

    // Brings one job's result into the records with mutex_ held. Replaced handles go to garbage
    // instead of being destroyed here, so they are released after update() has let the lock go.
    void apply_completed(CompletedLoad& c, std::vector<UntypedHandle>& garbage) {
        auto it = records_.find(c.id);
        if (it == records_.end() || it->second.load_generation != c.generation) return;  // released or superseded
        Record& rec = it->second;
        rec.job_in_flight = false;

        if (c.error) {
            // Only a re-read can fail while own is loaded.
            if (rec.own.is_loaded()) {
                // A failed re-read: the old value stays; only report.
                StoreOp op;
                op.kind = StoreOp::Kind::Failed;
                op.index = rec.id.index;
                op.path = rec.path;
                op.error = c.error;
                provider_for(rec.id.type)->push(std::move(op));
                failures_.push_back({rec.id, rec.path->to_string(), c.error});
                return;
            }
            fail(rec, c.error);
            // The waiting labels get the same error as the file. Their file handles are given up,
            // since there is no longer a load to keep alive.
            for (UntypedAssetId label_id : std::exchange(rec.waiting_labels, {})) {
                auto lit = records_.find(label_id);
                if (lit == records_.end()) continue;
                garbage.push_back(std::move(lit->second.root_handle));
                lit->second.root_handle = {};
                fail(lit->second, c.error);
            }
            refresh(rec.id);
            return;
        }

        // Sub-assets go first, so they are in their stores when the file's own events go out.
        std::vector<UntypedHandle> labeled;
        std::vector<UntypedAssetId> labeled_ids;
        for (auto& l : c.labeled) {
            auto lit = records_.find(l.handle.id());
            if (lit == records_.end()) continue;
            Record& lr = lit->second;
            lr.root = rec.id;
            // The file is about to hold this sub-asset's handle. If the sub-asset kept holding the
            // file's, the two would keep each other alive forever.
            garbage.push_back(std::move(lr.root_handle));
            lr.root_handle = {};
            StoreOp op;
            op.kind = StoreOp::Kind::Insert;
            op.index = lr.id.index;
            op.value = std::move(l.value);
            op.path = lr.path;
            provider_for(lr.id.type)->push(std::move(op));
            lr.own = LoadState::loaded();
            labeled.push_back(l.handle);
            labeled_ids.push_back(lr.id);
        }
        // Whoever still waits for a label the file did not produce gets a MissingLabel failure.
        // With "a" and "b" waiting and only "a" made, "a" is skipped here and "b" fails.
        for (UntypedAssetId label_id : std::exchange(rec.waiting_labels, {})) {
            if (std::find(labeled_ids.begin(), labeled_ids.end(), label_id) != labeled_ids.end()) continue;
            auto lit = records_.find(label_id);
            if (lit == records_.end()) continue;
            Record& lr = lit->second;
            garbage.push_back(std::move(lr.root_handle));
            lr.root_handle = {};
            fail(lr, make_error(AssetLoadError::Kind::MissingLabel, lr.requested,
                                fmt::format("Failed to load \"{}\": \"{}\" has no sub-asset labelled \"{}\"",
                                            lr.requested, rec.path->to_string(), lr.path ? lr.path->label() : "")));
        }
        // On a reload this lets go of the previous set of sub-assets. Those produced again are
        // already held through the new list, so their ids and handles survive.
        for (auto& h : rec.labeled) garbage.push_back(std::move(h));
        rec.labeled = std::move(labeled);

        // The old links are removed before the new ones are added; otherwise a dependency dropped
        // by the reload would go on listing this asset as a dependant.
        for (UntypedAssetId dep : rec.dependencies) {
            auto dit = records_.find(dep);
            if (dit != records_.end()) std::erase(dit->second.dependants, rec.id);
        }
        rec.dependencies.clear();
        for (auto& h : rec.dependency_handles) garbage.push_back(std::move(h));
        rec.dependency_handles = std::move(c.dependencies);
        for (const UntypedHandle& h : rec.dependency_handles) {
            // A texture used twice arrives as two handles but becomes one link, so recompute
            // visits it once and dependants has no duplicates.
            if (std::find(rec.dependencies.begin(), rec.dependencies.end(), h.id()) != rec.dependencies.end()) continue;
            rec.dependencies.push_back(h.id());
            auto dit = records_.find(h.id());
            if (dit != records_.end()) dit->second.dependants.push_back(rec.id);
        }

        StoreOp op;
        op.kind = StoreOp::Kind::Insert;
        op.index = rec.id.index;
        op.value = std::move(c.value);
        op.path = rec.path;
        // The value is queued before refresh can queue LoadedWithDependencies, so the store
        // receives the two in that order.
        provider_for(rec.id.type)->push(std::move(op));
        rec.own = LoadState::loaded();

        // Sub-asset records have no dependencies of their own, so they become complete at once,
        // ahead of the file.
        for (UntypedAssetId id : labeled_ids) refresh(id);
        refresh(rec.id);
    }

    // Recomputes the dependency states of `changed` and of everything that depends on it.
    void refresh(UntypedAssetId changed) {
        auto it = records_.find(changed);
        if (it == records_.end()) return;
        if (it->second.dependants.empty()) {  // the common case: nothing waits on this asset
            recompute(changed);
            return;
        }
        std::vector<UntypedAssetId> affected{changed};
        std::unordered_set<UntypedAssetId> seen{changed};
        for (std::size_t i = 0; i < affected.size(); ++i) {
            auto at = records_.find(affected[i]);
            if (at == records_.end()) continue;
            for (UntypedAssetId d : at->second.dependants)
                if (seen.insert(d).second) affected.push_back(d);
        }
        for (UntypedAssetId id : affected) recompute(id);
    }

    // Derives deps and rec from scratch and announces completion only when the record was not
    // complete before. A reload of a complete asset therefore queues a new Insert but no second
    // LoadedWithDependencies.
    void recompute(UntypedAssetId id) {
        auto it = records_.find(id);
        if (it == records_.end()) return;
        Record& r = it->second;
        bool was_complete = r.own.is_loaded() && r.deps.is_loaded() && r.rec.is_loaded();
        if (!r.own.is_loaded()) {
            // Nothing of a file that failed will ever load; saying so keeps waiters from waiting.
            r.deps = r.rec = r.own;
            return;
        }
        if (r.dependencies.empty()) {
            r.deps = r.rec = LoadState::loaded();
            if (!was_complete) push_loaded_with_dependencies(r);
            return;
        }
        LoadState direct = LoadState::loaded();
        bool direct_pending = false;
        // A failure outranks loading: with one dependency loading and the next failed, the result
        // is failed. Among several failures the first in order supplies the error.
        for (UntypedAssetId dep : r.dependencies) {
            auto dit = records_.find(dep);
            const LoadState* state = dit == records_.end() ? nullptr : &dit->second.own;
            if (state && state->is_failed()) {
                direct = *state;
                break;
            }
            if (!state || !state->is_loaded()) direct_pending = true;
        }
        if (!direct.is_failed() && direct_pending) direct = LoadState::loading();

        // Depth first in declaration order, so the first failure reported is a stable one.
        LoadState recursive = LoadState::loaded();
        bool recursive_pending = false;
        // Starting with the asset itself in visited ends cycles: two loaded assets that depend on
        // each other both come out as loaded.
        std::unordered_set<UntypedAssetId> visited{id};
        // Pushed in reverse so that the first dependency is on top of the stack. For dependencies
        // x, y where x needs z, the visits run x, z, y.
        std::vector<UntypedAssetId> stack(r.dependencies.rbegin(), r.dependencies.rend());
        while (!stack.empty()) {
            UntypedAssetId next = stack.back();
            stack.pop_back();
            if (!visited.insert(next).second) continue;
            auto dit = records_.find(next);
            if (dit == records_.end()) {
                recursive_pending = true;
                continue;
            }
            const Record& d = dit->second;
            if (d.own.is_failed()) {
                recursive = d.own;
                break;
            }
            if (!d.own.is_loaded()) recursive_pending = true;
            for (auto dep = d.dependencies.rbegin(); dep != d.dependencies.rend(); ++dep) stack.push_back(*dep);
        }
        if (!recursive.is_failed() && recursive_pending) recursive = LoadState::loading();

        r.deps = direct;
        r.rec = recursive;
        if (!was_complete && direct.is_loaded() && recursive.is_loaded()) push_loaded_with_dependencies(r);
    }

    void push_loaded_with_dependencies(const Record& r) {
        StoreOp op;
        op.kind = StoreOp::Kind::LoadedWithDependencies;
        op.index = r.id.index;
        provider_for(r.id.type)->push(std::move(op));
    }

    // Removing a record can release the last handle to others, such as a file's sub-assets, so the
    // passes repeat until one finds no drops. The loop iterates providers_, so nothing called from
    // it may add a provider.
    void process_drops() {
        for (bool any = true; any;) {
            any = false;
            for (auto& [type, provider] : providers_) {
                for (AssetIndex index : provider->take_server_drops()) {
                    any = true;
                    remove_record(UntypedAssetId(type, index));
                }
            }
        }
    }

    // The record is moved out before erasing, so the handles it holds are released at the end,
    // after the maps have been brought up to date.
    void remove_record(UntypedAssetId id) {
        auto it = records_.find(id);
        if (it == records_.end()) return;
        Record rec = std::move(it->second);
        records_.erase(it);
        // The path may already belong to a newer record, made after this asset was dropped but
        // before the drop was processed. Only an entry still naming this id is erased.
        if (auto pit = by_path_.find(rec.key); pit != by_path_.end() && pit->second == id) by_path_.erase(pit);
        for (UntypedAssetId dep : rec.dependencies) {
            auto dit = records_.find(dep);
            if (dit != records_.end()) std::erase(dit->second.dependants, id);
        }
        // Only sub-assets have a valid root. Taking the id off the file's waiting list leaves no
        // entry behind for a released label.
        if (rec.root.is_valid()) {
            auto rit = records_.find(rec.root);
            if (rit != records_.end()) std::erase(rit->second.waiting_labels, id);
        }
        // `rec` dies here with the handles it held; their drops are picked up by process_drops.
    }

    AssetSources sources_;
    // Guards the records, loaders, providers and other members down to next_sequence_. sources_ is
    // left out because it is fixed after construction.
    std::mutex mutex_;
    std::unordered_map<TypeKey, std::shared_ptr<AssetProvider>> providers_;
    std::unordered_set<TypeKey> registered_;
    // Kept in order of registration; the reverse searches depend on that to let later loaders win.
    std::vector<std::shared_ptr<const ErasedLoader>> loaders_;
    std::unordered_map<UntypedAssetId, Record> records_;
    std::unordered_map<PathKey, UntypedAssetId, PathKeyHash> by_path_;
    std::vector<UntypedAssetLoadFailedEvent> failures_;
    std::uint64_t next_sequence_ = 1;

    // Separate from mutex_ so that a worker handing in a result does not wait for requests or for
    // update(). The code here never holds both at once.
    std::mutex completed_mutex_;
    std::vector<CompletedLoad> completed_;

    std::unique_ptr<WorkerPool> pool_;
};

// This function and the two after it are plain entry points for code that sees ServerState only as
// a declared name, such as the load templates in the header.
std::shared_ptr<StrongHandle> server_load(ServerState& server, TypeKey type, std::string_view requested,
                                          const std::expected<AssetPath, std::string>& parsed) {
    return server.load(type, requested, parsed);
}

std::shared_ptr<StrongHandle> context_labeled_handle(ServerState& server, TypeKey type, const AssetPath& path,
                                                     UntypedAssetId root) {
    return server.labeled_handle(type, path, root);
}

bool context_type_registered(ServerState& server, TypeKey type) { return server.is_registered(type); }

} // namespace detail

AssetServer::AssetServer() : AssetServer(AssetServerSettings{}) {}
AssetServer::AssetServer(AssetServerSettings settings)
    : state_(std::make_shared<detail::ServerState>(std::move(settings))) {}

std::shared_ptr<detail::AssetProvider> AssetServer::register_asset_erased(TypeKey type) {
    return state_->register_asset(type);
}
bool AssetServer::is_registered(TypeKey type) const { return state_->is_registered(type); }
void AssetServer::register_loader_erased(detail::ErasedLoader loader) { state_->register_loader(std::move(loader)); }
std::shared_ptr<detail::StrongHandle> AssetServer::find_handle(TypeKey type, std::string_view path) const {
    return state_->find_handle(type, path);
}

std::optional<LoadStates> AssetServer::get_load_states(UntypedAssetId id) const { return state_->load_states(id); }
// Each of these getters takes its own lock, so two calls in a row may see different moments. Use
// get_load_states when the values have to agree.
LoadState AssetServer::get_load_state(UntypedAssetId id) const {
    auto s = state_->load_states(id);
    return s ? s->own : LoadState::not_loaded();
}
LoadState AssetServer::get_dependency_load_state(UntypedAssetId id) const {
    auto s = state_->load_states(id);
    return s ? s->dependencies : LoadState::not_loaded();
}
LoadState AssetServer::get_recursive_dependency_load_state(UntypedAssetId id) const {
    auto s = state_->load_states(id);
    return s ? s->recursive_dependencies : LoadState::not_loaded();
}
// An id without a record counts as not loaded with dependencies.
bool AssetServer::is_loaded_with_dependencies(UntypedAssetId id) const {
    auto s = state_->load_states(id);
    return s && s->is_loaded_with_dependencies();
}
std::optional<AssetPath> AssetServer::get_path(UntypedAssetId id) const { return state_->path_of(id); }
bool AssetServer::reload(std::string_view path) const { return state_->reload(path); }
std::size_t AssetServer::pending_loads() const { return state_->pending(); }
bool AssetServer::wait_for_pending_loads(std::chrono::milliseconds timeout) const { return state_->wait(timeout); }
std::size_t AssetServer::worker_count() const { return state_->workers(); }
// Can be const because the state is changed through the shared pointer; all copies of the server
// draw from the same list, so a failure is returned by one call only.
std::vector<UntypedAssetLoadFailedEvent> AssetServer::update() const { return state_->update(); }
const AssetSources& AssetServer::sources() const { return state_->sources(); }

} // namespace engine::asset
