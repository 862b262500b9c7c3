#pragma once
// Messages the asset stores and the server send.
#include "engine/asset/ids.hpp"
#include "engine/asset/load_state.hpp"

#include <memory>
#include <string>

namespace engine::asset {

enum class AssetEventKind {
    Added,                   // a value for the id entered the store
    Modified,                // the stored value was replaced or changed through get_mut
    Removed,                 // the value left the store
    Unused,                  // the last strong handle of the id was dropped
    LoadedWithDependencies,  // the asset and all of its dependencies have loaded
};

template <class T>
struct AssetEvent {
    AssetEventKind kind;
    AssetId<T> id;

    static AssetEvent added(AssetId<T> id) { return {AssetEventKind::Added, id}; }
    static AssetEvent modified(AssetId<T> id) { return {AssetEventKind::Modified, id}; }
    static AssetEvent removed(AssetId<T> id) { return {AssetEventKind::Removed, id}; }
    static AssetEvent unused(AssetId<T> id) { return {AssetEventKind::Unused, id}; }
    static AssetEvent loaded_with_dependencies(AssetId<T> id) { return {AssetEventKind::LoadedWithDependencies, id}; }

    bool is_added(AssetId<T> other) const { return kind == AssetEventKind::Added && id == other; }
    bool is_modified(AssetId<T> other) const { return kind == AssetEventKind::Modified && id == other; }
    bool is_removed(AssetId<T> other) const { return kind == AssetEventKind::Removed && id == other; }
    bool is_unused(AssetId<T> other) const { return kind == AssetEventKind::Unused && id == other; }
    bool is_loaded_with_dependencies(AssetId<T> other) const {
        return kind == AssetEventKind::LoadedWithDependencies && id == other;
    }
    friend bool operator==(const AssetEvent&, const AssetEvent&) = default;
};

// A failed load of an asset of type T.
template <class T>
struct AssetLoadFailedEvent {
    AssetId<T> id;
    std::string path;  // as requested
    std::shared_ptr<const AssetLoadError> error;

    const std::string& error_text() const { return error->message; }
};

// Every failed load, whatever its type: one place to log or count failures.
struct UntypedAssetLoadFailedEvent {
    UntypedAssetId id;
    std::string path;
    std::shared_ptr<const AssetLoadError> error;

    const std::string& error_text() const { return error->message; }
};

std::string_view to_string(AssetEventKind kind);

} // namespace engine::asset
