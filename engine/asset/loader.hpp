#pragma once
// Asset loaders. A loader is a value type with
//
//     using Asset = MyAsset;
//     std::vector<std::string> extensions() const;        // e.g. {"ability.json"}
//     std::expected<MyAsset, E> load(Reader& reader, LoadContext& context) const;
//
// where E is std::string or any error with a text rendering (to_string(), message(), what() or
// fmt formatting). The loader value is copied into the server, so it must be copyable. The server runs load() on a worker thread, at the same time as other loads, so
// it must touch no shared state beyond what the context offers. It reads the file through the
// reader, may request dependencies and may add labelled sub-assets ("path#label").
#include "engine/asset/asset_path.hpp"
#include "engine/asset/bytes.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/type_key.hpp"

#include <fmt/format.h>

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine::asset {

class AssetReader;
class LoadContext;

namespace detail {
class ServerState;
// Implemented by the server (asset_server.cpp).
// `parsed` is the requested text after AssetPath::parse (or resolve); a refusal gives a handle
// whose load has failed with it.
std::shared_ptr<StrongHandle> server_load(ServerState& server, TypeKey type, std::string_view requested,
                                          const std::expected<AssetPath, std::string>& parsed);
std::shared_ptr<StrongHandle> context_labeled_handle(ServerState& server, TypeKey type, const AssetPath& path,
                                                     UntypedAssetId root);
bool context_type_registered(ServerState& server, TypeKey type);

struct LabeledAsset {
    std::string label;
    UntypedHandle handle;
    std::unique_ptr<ErasedAsset> value;
};
} // namespace detail

// The bytes of the file being loaded.
class Reader {
public:
    Reader(const AssetReader* source, AssetPath path) : source_(source), path_(std::move(path)) {}
    // Reads the whole file (once; later calls return the same bytes). The error text names the
    // path and why it could not be read.
    std::expected<AssetBytes, std::string> read_all();
    const AssetPath& path() const { return path_; }

    // What went wrong when reading, if it did: tells a missing file from a loader's refusal.
    bool read_failed() const { return read_failed_; }
    bool not_found() const { return not_found_; }

private:
    const AssetReader* source_;
    AssetPath path_;
    std::optional<std::expected<AssetBytes, std::string>> result_;
    bool read_failed_ = false;
    bool not_found_ = false;
};

class LoadContext {
public:
    LoadContext(detail::ServerState& server, AssetPath path, UntypedAssetId id)
        : server_(&server), path_(std::move(path)), id_(id) {}

    // Path of the file being loaded (without label).
    const AssetPath& path() const { return path_; }

    // Adds a sub-asset reachable as "path#label". Adding the same label twice keeps the later
    // value in the earlier one's place.
    template <class U>
    Handle<U> add_labeled_asset(std::string label, U value) {
        if (label.empty()) {
            fail("a labelled sub-asset needs a non-empty label");
            return {};
        }
        if (!detail::context_type_registered(*server_, type_key<U>())) {
            fail(fmt::format("sub-asset \"{}\" has type {}, which is not registered as an asset type", label,
                             type_name<U>()));
            return {};
        }
        AssetPath labeled = path_.with_label(label);
        auto strong = detail::context_labeled_handle(*server_, type_key<U>(), labeled, id_);
        Handle<U> handle(strong);
        auto box = std::make_unique<detail::AssetBox<U>>(std::move(value));
        for (auto& existing : labeled_) {
            if (existing.label == label && existing.handle.type() == type_key<U>()) {
                existing.value = std::move(box);
                return handle;
            }
        }
        labeled_.push_back({std::move(label), UntypedHandle(std::move(strong)), std::move(box)});
        return handle;
    }
    bool has_labeled_asset(std::string_view label) const {
        for (const auto& l : labeled_)
            if (l.label == label) return true;
        return false;
    }

    // Requests another asset this one depends on; its load state counts towards this asset's
    // dependency states. The path is relative to the source root.
    template <class U>
    Handle<U> load(std::string_view path) {
        return depend_on<U>(path, AssetPath::parse(path));
    }
    template <class U>
    Handle<U> load(const AssetPath& path) {
        return depend_on<U>(path.to_string(), path);
    }
    // A dependency named relative to this file's folder ("../sheets/a.png"). A path that would
    // leave the asset root gives a handle whose load has failed with the refusal.
    template <class U>
    Handle<U> load_relative(std::string_view relative) {
        return depend_on<U>(relative, path_.resolve(relative));
    }

    // Fails the whole load with this text once the loader returns, whatever it returns.
    void fail(std::string message) {
        if (!error_) error_ = std::move(message);
    }

private:
    template <class U>
    Handle<U> depend_on(std::string_view requested, const std::expected<AssetPath, std::string>& parsed) {
        Handle<U> handle(detail::server_load(*server_, type_key<U>(), requested, parsed));
        dependencies_.push_back(handle.untyped());
        return handle;
    }

    friend class detail::ServerState;
    using Labeled = detail::LabeledAsset;
    detail::ServerState* server_;
    AssetPath path_;
    UntypedAssetId id_;
    std::vector<Labeled> labeled_;
    std::vector<UntypedHandle> dependencies_;
    std::optional<std::string> error_;
};

namespace detail {

template <class E>
std::string error_text(const E& error) {
    if constexpr (std::is_convertible_v<const E&, std::string_view>) {
        return std::string(std::string_view(error));
    } else if constexpr (requires { { error.to_string() } -> std::convertible_to<std::string_view>; }) {
        return std::string(std::string_view(error.to_string()));
    } else if constexpr (requires { { error.message() } -> std::convertible_to<std::string_view>; }) {
        return std::string(std::string_view(error.message()));
    } else if constexpr (requires { { error.what() } -> std::convertible_to<std::string_view>; }) {
        return std::string(error.what());
    } else {
        return fmt::format("{}", error);
    }
}

struct ErasedLoader {
    std::string name;
    TypeKey asset_type = nullptr;
    std::vector<std::string> extensions;
    std::function<std::expected<std::unique_ptr<ErasedAsset>, std::string>(Reader&, LoadContext&)> load;
};

} // namespace detail

template <class L>
concept AssetLoader = requires(const L& loader, Reader& reader, LoadContext& context) {
    typename L::Asset;
    { loader.extensions() };
    { loader.load(reader, context).has_value() } -> std::convertible_to<bool>;
};

template <AssetLoader L>
detail::ErasedLoader erase_loader(L loader) {
    using A = typename L::Asset;
    detail::ErasedLoader erased;
    erased.name = std::string(type_name<L>());
    erased.asset_type = type_key<A>();
    for (const auto& ext : loader.extensions()) erased.extensions.emplace_back(std::string_view(ext));
    erased.load = [loader = std::move(loader)](Reader& reader, LoadContext& context)
        -> std::expected<std::unique_ptr<detail::ErasedAsset>, std::string> {
        auto result = loader.load(reader, context);
        if (!result) return std::unexpected(detail::error_text(result.error()));
        return std::make_unique<detail::AssetBox<A>>(A(std::move(*result)));
    };
    return erased;
}

} // namespace engine::asset
