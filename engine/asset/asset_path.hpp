#pragma once
// Asset paths: "folder/file.ext", optionally "source://folder/file.ext" and "...#label" (the
// first '#' starts the label, so file and folder names cannot contain one).
// Parsing normalises the path ("a/./b/../c" is "a/c", '\' counts as '/') and refuses what could
// reach outside the asset root: absolute paths, drive letters and ".." above the root. Loaders
// and manifests hand us paths from data files, so this check is the safety boundary.
#include "engine/log/log.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::asset {

class AssetPath {
public:
    AssetPath() = default;

    // The error text says what is wrong with the path and quotes it.
    static std::expected<AssetPath, std::string> parse(std::string_view text);

    // Source name, "" for the default source.
    const std::string& source() const { return source_; }
    // Normalised path inside the source, never empty, never starting with '/'.
    const std::string& path() const { return path_; }
    // Label of a sub-asset, "" when the path names the file's own asset.
    const std::string& label() const { return label_; }
    bool has_label() const { return !label_.empty(); }

    AssetPath without_label() const;
    AssetPath with_label(std::string label) const;

    // The folder part of the path ("sprites/static" for "sprites/static/images.manifest.json"),
    // nothing when the file lies at the root.
    std::optional<std::string_view> parent() const;
    std::string_view file_name() const;
    // Every dot-separated ending of the file name, longest first:
    // "bow.ability.json" gives "ability.json", "json".
    std::vector<std::string_view> extensions() const;

    // Resolves `relative` against this file's folder (an asset that names its neighbours, such as
    // a level project naming "../spritesheets/x.png"). A leading '/' means the source root. The
    // result keeps this path's source and passes the same safety checks as parse().
    std::expected<AssetPath, std::string> resolve(std::string_view relative) const;

    // "source://path#label" with the parts that are present.
    std::string to_string() const;

    friend bool operator==(const AssetPath&, const AssetPath&) = default;
    friend auto operator<=>(const AssetPath&, const AssetPath&) = default;

private:
    std::string source_;
    std::string path_;
    std::string label_;
};

using log::printable;

} // namespace engine::asset

template <>
struct std::hash<engine::asset::AssetPath> {
    std::size_t operator()(const engine::asset::AssetPath& p) const noexcept {
        std::size_t h = std::hash<std::string>{}(p.source());
        h = h * 31 + std::hash<std::string>{}(p.path());
        return h * 31 + std::hash<std::string>{}(p.label());
    }
};
