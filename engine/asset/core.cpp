/*
 * Turns asset ids, load states and event kinds into short text. An id's text wraps that of its
 * index: type name `Mesh`, index 3 and generation 2 give `Mesh(3v2)`.
 */
#include "engine/asset/ids.hpp"
#include "engine/asset/load_state.hpp"

#include <fmt/format.h>

namespace engine::asset {

std::string to_string(AssetIndex index) {
    if (!index.is_valid()) return "invalid";
    return fmt::format("{}v{}", index.index, index.generation);
}

std::string to_string(const UntypedAssetId& id) {
    return fmt::format("{}({})", id.type ? id.type->name : std::string_view("?"), to_string(id.index));
}

std::string LoadState::to_string() const {
    switch (kind_) {
    case LoadStateKind::NotLoaded: return "NotLoaded";
    case LoadStateKind::Loading: return "Loading";
    case LoadStateKind::Loaded: return "Loaded";
    // A failed state that carries no error record prints `Failed()`, since `error_` may be null.
    case LoadStateKind::Failed: return fmt::format("Failed({})", error_ ? error_->message : std::string());
    }
    // Reached only when `kind_` holds none of the values listed above.
    return "NotLoaded";
}

} // namespace engine::asset

#include "engine/asset/events.hpp"

namespace engine::asset {

std::string_view to_string(AssetEventKind kind) {
    switch (kind) {
    case AssetEventKind::Added: return "Added";
    case AssetEventKind::Modified: return "Modified";
    case AssetEventKind::Removed: return "Removed";
    case AssetEventKind::Unused: return "Unused";
    case AssetEventKind::LoadedWithDependencies: return "LoadedWithDependencies";
    }
    return "?";
}

} // namespace engine::asset
