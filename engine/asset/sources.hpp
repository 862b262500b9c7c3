#pragma once
// Asset sources: where the bytes of a path come from. The default source of the game reads the
// embedded file set first and falls back to the `assets` folder beside the program.
#include "engine/asset/bytes.hpp"
#include "engine/asset/embedded_assets.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace engine::asset {

struct AssetReadError {
    bool not_found = false;  // no such file, as opposed to a file that could not be read
    std::string message;
};

class AssetReader {
public:
    virtual ~AssetReader() = default;
    // `path` is a normalised asset path (see AssetPath). Called from worker threads.
    virtual std::expected<AssetBytes, AssetReadError> read(std::string_view path) const = 0;
};

// Serves the entries of an embedded file set; the set must outlive the reader.
class EmbeddedAssetReader final : public AssetReader {
public:
    explicit EmbeddedAssetReader(std::shared_ptr<const EmbeddedAssets> files) : files_(std::move(files)) {}
    std::expected<AssetBytes, AssetReadError> read(std::string_view path) const override;

private:
    std::shared_ptr<const EmbeddedAssets> files_;
};

// The largest file the disk reader reads. Every asset is held in memory whole, and the game's own
// files stay far below this; a larger file is refused rather than read.
inline constexpr std::uint64_t MAX_ASSET_FILE_BYTES = std::uint64_t{256} * 1024 * 1024;

// Reads files below a folder on disk; files over MAX_ASSET_FILE_BYTES are refused.
class FileAssetReader final : public AssetReader {
public:
    explicit FileAssetReader(std::filesystem::path root) : root_(std::move(root)) {}
    std::expected<AssetBytes, AssetReadError> read(std::string_view path) const override;
    const std::filesystem::path& root() const { return root_; }

private:
    // The root with its links resolved, found on first need (the folder may appear later).
    std::optional<std::filesystem::path> real_root() const;

    std::filesystem::path root_;
    mutable std::mutex root_mutex_;
    mutable std::optional<std::filesystem::path> real_root_;
};

// Tries `first`; a path it does not hold goes to `fallback`. A read error of `first` for a path
// it does hold is final: the fallback copy is not a silent substitute.
class FallbackAssetReader final : public AssetReader {
public:
    FallbackAssetReader(std::shared_ptr<const AssetReader> first, std::shared_ptr<const AssetReader> fallback)
        : first_(std::move(first)), fallback_(std::move(fallback)) {}
    std::expected<AssetBytes, AssetReadError> read(std::string_view path) const override;

private:
    std::shared_ptr<const AssetReader> first_;
    std::shared_ptr<const AssetReader> fallback_;
};

// The default source plus named ones ("name://path").
struct AssetSources {
    std::shared_ptr<const AssetReader> default_source;
    std::map<std::string, std::shared_ptr<const AssetReader>, std::less<>> named;

    const AssetReader* find(std::string_view source) const;
};

// The folder of the running program (the `assets` folder lies beside it). Falls back to the
// current directory when the platform does not tell.
std::filesystem::path executable_folder();

} // namespace engine::asset
