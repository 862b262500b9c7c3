/*
 * Turns an asset path into bytes, from an in-memory table, a folder on disk, or one reader with
 * another behind it. AssetSources::find picks the reader by source name, and its read gives the
 * bytes or an error whose not_found flag separates absence from failure. FallbackAssetReader
 * relies on that flag to decide whether to go on. The disk reader checks file kind, real location
 * and size before it reads contents, and guards its cached root with a mutex because reads come
 * from worker threads.
 */
#include "engine/asset/sources.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif

namespace engine::asset {

void EmbeddedAssets::insert_asset(std::string_view path, std::span<const std::uint8_t> bytes) {
    // A path inserted again keeps its entry and takes the later bytes. Only the span is stored, so
    // the caller must keep the bytes themselves alive.
    if (auto it = index_.find(path); it != index_.end()) {
        entries_[it->second].bytes = bytes;
        return;
    }
    // Generated tables pass static strings, but a caller may not; keep our own copy of the key.
    owned_paths_.push_back(std::make_unique<std::string>(path));
    // The view points into a heap-allocated string, so it stays valid when owned_paths_ grows.
    // Strings held directly in the vector could move their characters.
    std::string_view key = *owned_paths_.back();
    // The size before the push is the index the new entry gets, so this line has to precede the
    // push_back.
    index_.emplace(key, entries_.size());
    entries_.push_back({key, bytes});
}

std::optional<std::span<const std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].bytes;
}

std::expected<AssetBytes, AssetReadError> EmbeddedAssetReader::read(std::string_view path) const {
    if (auto bytes = files_->get(path)) return AssetBytes::borrowed(*bytes);
    return std::unexpected(AssetReadError{true, "not among the embedded files"});
}

std::optional<std::filesystem::path> FileAssetReader::real_root() const {
    std::lock_guard lock(root_mutex_);
    // A resolved root is kept for the reader's lifetime; a failure is not stored.
    if (real_root_) return real_root_;
    std::error_code ec;
    auto real = std::filesystem::canonical(root_, ec);
    if (ec) return std::nullopt; // not there (yet): asked again next time
    real_root_ = std::move(real);
    return real_root_;
}

namespace {

// Whether `file` lies inside `folder`; both are real paths (no links, dots or doubled separators).
bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    // Compares whole path components, not text: /game/assets2/a.png is not inside /game/assets,
    // though the string prefix matches. The folder itself does not count as inside either.
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

std::string too_large(const std::string& shown, std::uint64_t size) {
    return fmt::format("{} is too large for an asset file: {} bytes, and at most {} MiB are read", shown, size,
                       MAX_ASSET_FILE_BYTES / (1024 * 1024));
}

#if defined(__unix__)
std::unexpected<AssetReadError> read_error(int fd, const std::string& shown) {
    // Saved first, because close() may overwrite errno. The helper also closes the descriptor, so
    // callers must return at once.
    int err = errno;
    ::close(fd);
    return std::unexpected(AssetReadError{false, fmt::format("error reading {}: {}", shown, std::strerror(err))});
}
#endif

} // namespace

std::expected<AssetBytes, AssetReadError> FileAssetReader::read(std::string_view path) const {
    // The join is purely textual: an absolute path would replace the root and ".." would climb out
    // of it, so the real location is checked before any contents are read.
    std::filesystem::path file = root_ / std::filesystem::path(path);
    std::string shown = file.string();
    // A modder's folder is untrusted: a link inside it may point anywhere, and only what really
    // lies below the root is read.
    auto outside = [&] {
        return std::unexpected(AssetReadError{false, fmt::format("{} leads outside the asset folder", shown)});
    };
#if defined(__unix__)
    // Without O_NONBLOCK, opening a FIFO waits for a writer forever, and the loading thread (and
    // the program's exit, which waits for it) with it. Only regular files are read anyway.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        // ENOTDIR means a parent in the path is a file, as in "a.png/b". It counts as missing,
        // like ENOENT, while a permission error does not.
        if (err == ENOENT || err == ENOTDIR) return std::unexpected(AssetReadError{true, fmt::format("no file {}", shown)});
        return std::unexpected(AssetReadError{false, fmt::format("cannot open {}: {}", shown, std::strerror(err))});
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the answer describes the opened file even if the name
    // has since been replaced.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return std::unexpected(AssetReadError{false, folder ? fmt::format("{} is a folder", shown)
                                                            : fmt::format("{} is not a regular file", shown)});
    }
    {
        // The real path of what was opened, not of the text: links are resolved by the kernel.
        std::error_code ec;
        auto real = std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
        // Where /proc is unavailable, the path is resolved by name instead. This call resets ec,
        // so the test below sees only the final outcome, and an unresolved root is refused too.
        if (ec) real = std::filesystem::canonical(file, ec);
        auto root = real_root();
        if (ec || !root || !lies_inside(real, *root)) {
            ::close(fd);
            return outside();
        }
    }
    // Checked before the buffer is allocated. A file of exactly 256 MiB still passes.
    if (static_cast<std::uint64_t>(info.st_size) > MAX_ASSET_FILE_BYTES) {
        ::close(fd);
        return std::unexpected(AssetReadError{false, too_large(shown, static_cast<std::uint64_t>(info.st_size))});
    }
    // One buffer of the size the file had when opened; growth since then is read on behind it.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A 10000-byte file fills the buffer, then one probe returns 0 and ends the loop. An empty
        // file goes straight to the probe.
        if (filled == bytes.size()) {
            // Probe for more before growing, so that a file read to its end is never copied.
            std::uint8_t more[4096];
            ssize_t n = ::read(fd, more, sizeof more);
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return read_error(fd, shown);
            if (n == 0) break;
            // The size check above saw only the opening size, so growth is held to the same limit
            // here.
            if (filled + static_cast<std::size_t>(n) > MAX_ASSET_FILE_BYTES) {
                ::close(fd);
                return std::unexpected(AssetReadError{false, too_large(shown, filled + static_cast<std::size_t>(n))});
            }
            bytes.insert(bytes.end(), more, more + n);
            // Keeps filled equal to bytes.size(), so the next round probes again.
            filled += static_cast<std::size_t>(n);
            continue;
        }
        ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return read_error(fd, shown);
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts the zero-filled tail left when the file shrank after its size was taken.
    bytes.resize(filled);
    return AssetBytes::owned(std::move(bytes));
#else
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return std::unexpected(AssetReadError{true, fmt::format("no file {}", shown)});
    if (!std::filesystem::is_regular_file(status))
        return std::unexpected(AssetReadError{false, fmt::format("{} is not a regular file", shown)});
    auto real = std::filesystem::canonical(file, ec);
    auto root = real_root();
    if (ec || !root || !lies_inside(real, *root)) return outside();
    // Opens the resolved path that was just checked, not the original text with its links.
    std::FILE* f = std::fopen(real.string().c_str(), "rb");
    if (!f) return std::unexpected(AssetReadError{false, fmt::format("cannot open {}: {}", shown, std::strerror(errno))});
    auto size = std::filesystem::file_size(real, ec);
    // The size is only a hint for reserving memory. If it cannot be had, reading goes on and the
    // loop enforces the limit.
    if (!ec && size > MAX_ASSET_FILE_BYTES) {
        std::fclose(f);
        return std::unexpected(AssetReadError{false, too_large(shown, size)});
    }
    std::vector<std::uint8_t> bytes;
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t buffer[16384];
    bool failed = false;
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (bytes.size() + n > MAX_ASSET_FILE_BYTES) {
            std::fclose(f);
            return std::unexpected(AssetReadError{false, too_large(shown, bytes.size() + n)});
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
        // A short count means end of file or an error, and only ferror tells which. A file of
        // exactly 16384 bytes takes a second read that returns 0.
        if (n < sizeof buffer) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    std::fclose(f);
    if (failed) return std::unexpected(AssetReadError{false, fmt::format("error reading {}", shown)});
    return AssetBytes::owned(std::move(bytes));
#endif
}

std::expected<AssetBytes, AssetReadError> FallbackAssetReader::read(std::string_view path) const {
    auto first = first_->read(path);
    if (first || !first.error().not_found) return first;
    auto second = fallback_->read(path);
    if (second || !second.error().not_found) return second;
    // Both reasons are joined into one message, and not_found stays true so that this reader can
    // itself stand first in another fallback.
    return std::unexpected(AssetReadError{true, fmt::format("{}, and {}", first.error().message, second.error().message)});
}

const AssetReader* AssetSources::find(std::string_view source) const {
    // An empty name means the default source; an unknown one gives nullptr. The pointer is
    // borrowed from this struct's shared ownership.
    if (source.empty()) return default_source.get();
    auto it = named.find(source);
    return it == named.end() ? nullptr : it->second.get();
}

std::filesystem::path executable_folder() {
#if defined(__linux__)
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
#elif defined(_WIN32)
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    // Zero means failure, and a result equal to the buffer size means the path was cut off.
    if (n > 0 && n < 32768) return std::filesystem::path(buffer).parent_path();
#endif
    return std::filesystem::current_path();
}

} // namespace engine::asset
