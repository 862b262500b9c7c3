/*
 * Keeps tiles in two parallel arrays, keys and used flags, whose length is zero or a power of two,
 * so that a mask turns a hash into a home slot. Insert, lookup and erase walk from the home slot
 * towards the next free one, wrapping at the end. Those walks end only because a free slot
 * remains, which insert ensures by growing the table before it passes two thirds full. Inserting
 * may rebuild the table and erasing may shift tiles, so iterators must not be kept across either.
 */
#pragma once
// A set of tiles in one flat open-addressed table: fields of view are rebuilt many times a second
// and compared whole, which a node-per-tile set makes slow.
#include "engine/math/vec.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace duskmere::world::interaction::navigation {

struct TileHash {
    std::size_t operator()(const engine::math::IVec2& t) const noexcept {
        // The casts to 32 bits keep a negative y from spreading its sign over the x half. The
        // mixing then brings x into the low bits, the ones the mask keeps; without it tiles
        // differing only in x would share a home slot.
        std::uint64_t k = (std::uint64_t(std::uint32_t(t.x)) << 32) | std::uint32_t(t.y);
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    }
};

class TileSet {
  public:
    using value_type = engine::math::IVec2;

    class const_iterator {
      public:
        using value_type = engine::math::IVec2;
        using difference_type = std::ptrdiff_t;
        using reference = const engine::math::IVec2&;
        using pointer = const engine::math::IVec2*;
        using iterator_category = std::forward_iterator_tag;
        const_iterator() = default;
        const_iterator(const TileSet* set, std::size_t at) : set_(set), at_(at) { skip(); }
        reference operator*() const { return set_->keys_[at_]; }
        pointer operator->() const { return &set_->keys_[at_]; }
        const_iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

      private:
        // Stops at a used slot or at the table's length, which is the position end() holds.
        void skip() {
            while (set_ && at_ < set_->used_.size() && !set_->used_[at_])
                ++at_;
        }
        const TileSet* set_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;

    TileSet() = default;
    TileSet(std::initializer_list<engine::math::IVec2> tiles) {
        reserve(tiles.size());
        for (const auto& t : tiles)
            insert(t);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        keys_.clear();
        used_.clear();
        size_ = 0;
    }
    // Room for `n` tiles without growing.
    void reserve(std::size_t n) {
        std::size_t cap = 8;
        // Matches the load limit in insert: 10 tiles need 10 + 5 + 1 = 16 slots, and the tenth
        // insert then tests 30 > 32 and does not grow.
        while (cap < n + n / 2 + 1)
            cap <<= 1;
        if (cap > used_.size())
            rehash(cap);
    }

    // True when the tile was not in the set yet.
    bool insert(engine::math::IVec2 tile) {
        // With 8 slots the sixth tile gives 18 > 16 and doubles the table. The test comes before
        // the search, so a tile already present can trigger growth too.
        if ((size_ + 1) * 3 > used_.size() * 2)
            rehash(used_.empty() ? 8 : used_.size() * 2);
        const std::size_t mask = used_.size() - 1;
        for (std::size_t i = TileHash{}(tile)&mask;; i = (i + 1) & mask) {
            if (!used_[i]) {
                used_[i] = 1;
                keys_[i] = tile;
                ++size_;
                return true;
            }
            if (keys_[i] == tile)
                return false;
        }
    }
    bool contains(engine::math::IVec2 tile) const {
        if (size_ == 0)
            return false;
        const std::size_t mask = used_.size() - 1;
        for (std::size_t i = TileHash{}(tile)&mask;; i = (i + 1) & mask) {
            if (!used_[i])
                return false;
            if (keys_[i] == tile)
                return true;
        }
    }
    std::size_t count(engine::math::IVec2 tile) const { return contains(tile) ? 1 : 0; }
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    std::size_t erase(engine::math::IVec2 tile) {
        if (size_ == 0)
            return 0;
        const std::size_t mask = used_.size() - 1;
        std::size_t i = TileHash{}(tile)&mask;
        while (true) {
            if (!used_[i])
                return 0;
            if (keys_[i] == tile)
                break;
            i = (i + 1) & mask;
        }
        std::size_t hole = i;
        for (std::size_t j = (hole + 1) & mask; used_[j]; j = (j + 1) & mask) {
            // With 8 slots and the hole at 6, a tile in slot 0 stays if its home is 7 but moves if
            // its home is 6, since a lookup from 6 would stop at the hole.
            const std::size_t home = TileHash{}(keys_[j]) & mask;
            // Move j into the hole when its home does not lie cyclically in (hole, j].
            const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!stays) {
                keys_[hole] = keys_[j];
                hole = j;
            }
        }
        used_[hole] = 0;
        --size_;
        return 1;
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, used_.size()); }

    friend bool operator==(const TileSet& a, const TileSet& b) {
        if (a.size_ != b.size_)
            return false;
        // Slot order depends on capacity and insertion history, so membership is tested instead;
        // with equal sizes and no duplicates one direction is enough.
        for (const auto& t : a)
            if (!b.contains(t))
                return false;
        return true;
    }

  private:
    void rehash(std::size_t cap) {
        std::vector<engine::math::IVec2> keys(cap);
        std::vector<std::uint8_t> used(cap, 0);
        // The old table moves into the locals because insert fills the members, and it counts
        // size_ up again from zero.
        keys.swap(keys_);
        used.swap(used_);
        size_ = 0;
        for (std::size_t i = 0; i < used.size(); ++i)
            if (used[i])
                insert(keys[i]);
    }

    std::vector<engine::math::IVec2> keys_;
    std::vector<std::uint8_t> used_;
    std::size_t size_ = 0;
};

} // namespace duskmere::world::interaction::navigation
