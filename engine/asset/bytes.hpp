#pragma once
// The bytes of a file: either borrowed from the program's read-only data (embedded files, read in
// place) or owned (read from disk). Cheap to copy.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace engine::asset {

class AssetBytes {
public:
    AssetBytes() = default;
    // The caller guarantees the bytes outlive every copy (static data).
    static AssetBytes borrowed(std::span<const std::uint8_t> bytes) {
        AssetBytes b;
        b.view_ = bytes;
        return b;
    }
    static AssetBytes owned(std::vector<std::uint8_t> bytes) {
        AssetBytes b;
        b.owned_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        b.view_ = std::span<const std::uint8_t>(*b.owned_);
        return b;
    }

    std::span<const std::uint8_t> span() const { return view_; }
    const std::uint8_t* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::string_view text() const { return {reinterpret_cast<const char*>(view_.data()), view_.size()}; }
    // True when the bytes live in the program image rather than on the heap.
    bool is_borrowed() const { return !owned_ && !view_.empty(); }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> owned_;
    std::span<const std::uint8_t> view_;
};

} // namespace engine::asset
