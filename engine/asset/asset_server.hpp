#pragma once
// The asset server: turns paths into handles at once and loads the files on a small worker pool.
//
//     Handle<Image> logo = server.load<Image>("splash_logo.png");   // same path, same handle
//
// Finished loads are not visible straight away: update() — run once per frame at a fixed point
// by the asset plugin — hands them to the stores, so every system of a frame sees the same set of
// loaded assets. The server is a cheap shared reference; copies talk to the same server, and its
// operations may be called from any thread (loaders call it through their LoadContext).
#include "engine/asset/asset_path.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/load_state.hpp"
#include "engine/asset/loader.hpp"
#include "engine/asset/sources.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine::asset {

struct AssetServerSettings {
    // A null default source reads the folder `assets` beside the program.
    AssetSources sources;
    // Load threads; 0 sizes the pool from the machine.
    unsigned worker_threads = 0;
};

class AssetServer {
public:
    AssetServer();
    explicit AssetServer(AssetServerSettings settings);

    // Makes T loadable; the store of T must share the returned provider (Assets<T>(provider)).
    template <class T>
    std::shared_ptr<detail::AssetProvider> register_asset() {
        return register_asset_erased(type_key<T>());
    }
    template <class T>
    bool is_asset_registered() const {
        return is_registered(type_key<T>());
    }

    // A later loader for the same extension wins over an earlier one.
    template <AssetLoader L>
    void register_loader(L loader) {
        register_loader_erased(erase_loader(std::move(loader)));
    }

    // Starts loading `path` as a T, or returns the handle of the load already made for the same
    // path and type. Never fails here: a refused path, a missing loader or a missing file shows
    // as a failed load state and a load-failed message.
    template <class T>
    Handle<T> load(std::string_view path) const {
        return Handle<T>(detail::server_load(*state_, type_key<T>(), path, AssetPath::parse(path)));
    }
    template <class T>
    Handle<T> load(const AssetPath& path) const {
        return Handle<T>(detail::server_load(*state_, type_key<T>(), path.to_string(), path));
    }
    // The handle of an earlier load of the path as T, if its asset is still alive.
    template <class T>
    std::optional<Handle<T>> get_handle(std::string_view path) const {
        auto strong = find_handle(type_key<T>(), path);
        if (!strong) return std::nullopt;
        return Handle<T>(std::move(strong));
    }

    // Nothing when the server has no record of the id (added in code, or released).
    std::optional<LoadStates> get_load_states(UntypedAssetId id) const;
    // NotLoaded when the server has no record of the id.
    LoadState get_load_state(UntypedAssetId id) const;
    LoadState get_dependency_load_state(UntypedAssetId id) const;
    LoadState get_recursive_dependency_load_state(UntypedAssetId id) const;
    bool is_loaded_with_dependencies(UntypedAssetId id) const;
    std::optional<AssetPath> get_path(UntypedAssetId id) const;

    template <class T>
    std::optional<LoadStates> get_load_states(const Handle<T>& h) const {
        return get_load_states(UntypedAssetId(h.id()));
    }
    template <class T>
    LoadState get_load_state(const Handle<T>& h) const {
        return get_load_state(UntypedAssetId(h.id()));
    }
    template <class T>
    bool is_loaded_with_dependencies(const Handle<T>& h) const {
        return is_loaded_with_dependencies(UntypedAssetId(h.id()));
    }

    // Reads every asset loaded from `path` (any type) again. The old value stays in its store
    // until the new one replaces it (a Modified event); a failed re-read keeps the old value and
    // only reports the failure. False when nothing was loaded from the path.
    bool reload(std::string_view path) const;

    // Loads queued or running on the workers.
    std::size_t pending_loads() const;
    // Blocks until the workers are idle (tests, tools, benchmarks); false on timeout.
    bool wait_for_pending_loads(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    std::size_t worker_count() const;

    // The publish point: applies dropped handles and finished loads to the load records and queues
    // them for the stores (each store applies its part in Assets<T>::apply_queued). Returns the
    // failures reported since the last call. Main thread only.
    std::vector<UntypedAssetLoadFailedEvent> update() const;

    const AssetSources& sources() const;

private:
    std::shared_ptr<detail::AssetProvider> register_asset_erased(TypeKey type);
    bool is_registered(TypeKey type) const;
    void register_loader_erased(detail::ErasedLoader loader);
    std::shared_ptr<detail::StrongHandle> find_handle(TypeKey type, std::string_view path) const;

    std::shared_ptr<detail::ServerState> state_;
};

} // namespace engine::asset
