#pragma once
// Load states the asset server reports for an asset, its direct dependencies and all of its
// dependencies recursively.
#include <memory>
#include <string>

namespace engine::asset {

// Why a load failed. The text names the path and the reason, ready for a log line.
struct AssetLoadError {
    enum class Kind {
        InvalidPath,       // refused by the path checks (absolute, escaping, malformed)
        NotFound,          // no source holds the path
        Read,              // the source holds it but reading failed
        NoLoader,          // no loader for the requested type or the file's extension
        UnregisteredType,  // the asset type was never registered with the server
        Loader,            // the loader returned an error
        MissingLabel,      // the file loaded but produced no sub-asset with the requested label
    };
    Kind kind = Kind::Loader;
    std::string path;     // as requested
    std::string message;  // the full text

    const std::string& to_string() const { return message; }
};

enum class LoadStateKind { NotLoaded, Loading, Loaded, Failed };

class LoadState {
public:
    LoadState() = default;
    static LoadState not_loaded() { return LoadState(LoadStateKind::NotLoaded, nullptr); }
    static LoadState loading() { return LoadState(LoadStateKind::Loading, nullptr); }
    static LoadState loaded() { return LoadState(LoadStateKind::Loaded, nullptr); }
    static LoadState failed(std::shared_ptr<const AssetLoadError> error) {
        return LoadState(LoadStateKind::Failed, std::move(error));
    }

    LoadStateKind kind() const { return kind_; }
    bool is_not_loaded() const { return kind_ == LoadStateKind::NotLoaded; }
    bool is_loading() const { return kind_ == LoadStateKind::Loading; }
    bool is_loaded() const { return kind_ == LoadStateKind::Loaded; }
    bool is_failed() const { return kind_ == LoadStateKind::Failed; }
    // Present only for a failed state.
    const AssetLoadError* error() const { return error_.get(); }
    const std::shared_ptr<const AssetLoadError>& shared_error() const { return error_; }

    // "NotLoaded", "Loading", "Loaded" or "Failed(<error text>)".
    std::string to_string() const;

    friend bool operator==(const LoadState& a, const LoadState& b) {
        return a.kind_ == b.kind_ && a.error_ == b.error_;
    }

private:
    LoadState(LoadStateKind kind, std::shared_ptr<const AssetLoadError> error) : kind_(kind), error_(std::move(error)) {}
    LoadStateKind kind_ = LoadStateKind::NotLoaded;
    std::shared_ptr<const AssetLoadError> error_;
};

// The three states of one asset, in the order callers usually consult them.
struct LoadStates {
    LoadState own;
    LoadState dependencies;            // direct dependencies only
    LoadState recursive_dependencies;  // every dependency, however deep

    bool is_loaded_with_dependencies() const {
        return own.is_loaded() && dependencies.is_loaded() && recursive_dependencies.is_loaded();
    }
    // The first of own, dependencies, recursive dependencies that is not loaded; loaded if none.
    const LoadState& first_not_loaded() const {
        if (!own.is_loaded()) return own;
        if (!dependencies.is_loaded()) return dependencies;
        return recursive_dependencies;
    }
};

} // namespace engine::asset
