#pragma once
// The embedded file set: (path, bytes) entries compiled into the program by the build step of
// embed.cmake. The bytes are the program's own read-only data and are never copied.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::asset {

class EmbeddedAssets {
public:
    struct Entry {
        std::string_view path;
        std::span<const std::uint8_t> bytes;
    };

    // Adds or replaces an entry. The path is used as given: relative, '/'-separated, matched exactly.
    void insert_asset(std::string_view path, std::span<const std::uint8_t> bytes);
    std::optional<std::span<const std::uint8_t>> get(std::string_view path) const;
    bool contains(std::string_view path) const { return get(path).has_value(); }
    // Entries in insertion order.
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<std::string>> owned_paths_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

} // namespace engine::asset
