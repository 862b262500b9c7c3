#pragma once
// Component storage. By default a component lives in a table: every entity with the same set of
// table components shares one, with a dense column per component, an entity column and per-row
// added and changed ticks. A component may opt into a sparse set instead
//   static constexpr auto storage = StorageType::SparseSet;
// which makes adding and removing it cheap (no row moves between tables) at the price of a lookup
// per entity when a query asks for it. Markers that come and go every few frames suit it.
#include "engine/ecs/core.hpp"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::ecs {

enum class StorageType : std::uint8_t { Table, SparseSet };

template <class T>
constexpr StorageType storage_of() {
    if constexpr (requires { T::storage; })
        return T::storage;
    else
        return StorageType::Table;
}

using TableId = std::uint32_t;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// Ticks older than this (relative to the world's tick) are pulled up to it, checked every
// kCheckTickThreshold ticks, so that a 32-bit tick can wrap without old changes looking new.
inline constexpr Tick kCheckTickThreshold = 518'400'000u;
inline constexpr Tick kMaxChangeAge = 0xFFFFFFFFu - (2u * kCheckTickThreshold - 1u);

// Stored ticks are at most kMaxChangeAge + kCheckTickThreshold old when a system runs, so a system
// whose last run lies this far back sees every one of them as new: where a first run starts, and
// the oldest a system's last run is allowed to become.
inline constexpr Tick kSystemMaxAge = kMaxChangeAge + kCheckTickThreshold;

inline void clamp_tick(Tick& tick, Tick now, Tick max_age = kMaxChangeAge) {
    if (Tick(now - tick) > max_age) tick = Tick(now - max_age);
}

namespace detail {
// Memory for the world's large arrays (columns, entity records). From 2 MiB on it is aligned to
// and advised for huge pages: random access and walks over big worlds otherwise spend much of
// their time in TLB misses, and more so the fuller the heap is.
void* allocate_array(std::size_t bytes, std::size_t align);
void free_array(void* p, std::size_t bytes, std::size_t align);

template <class T>
struct ArrayAllocator {
    using value_type = T;
    ArrayAllocator() = default;
    template <class U>
    ArrayAllocator(const ArrayAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_array(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) { free_array(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const ArrayAllocator<U>&) const {
        return true;
    }
};
template <class T>
using ArrayVector = std::vector<T, ArrayAllocator<T>>;
} // namespace detail

// How a column handles its values without knowing their type.
struct ColumnOps {
    std::uint32_t size = 0;
    std::uint32_t align = 0;
    // Values that memcpy may move and that need no destructor: rows move without a call.
    bool trivial = false;
    // Move-constructs n values from src into dst (raw memory) and destroys the sources.
    void (*relocate)(void* dst, void* src, std::uint32_t n) = nullptr;
    void (*destroy)(void* p, std::uint32_t n) = nullptr;
};

template <class T>
const ColumnOps& column_ops() {
    static constexpr ColumnOps ops{
        std::uint32_t(sizeof(T)),
        std::uint32_t(alignof(T)),
        std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        [](void* dst, void* src, std::uint32_t n) {
            T* d = static_cast<T*>(dst);
            T* s = static_cast<T*>(src);
            for (std::uint32_t i = 0; i < n; ++i) {
                ::new (static_cast<void*>(d + i)) T(std::move(s[i]));
                s[i].~T();
            }
        },
        [](void* p, std::uint32_t n) {
            T* v = static_cast<T*>(p);
            for (std::uint32_t i = 0; i < n; ++i) v[i].~T();
        },
    };
    return ops;
}

// One component's values in one table, with their ticks; rows match the table's entity column.
// Values, added ticks and changed ticks sit in one cache-line aligned block, each array starting
// on a line of its own, so that a walk streams three aligned arrays whatever the heap looks like.
class Column {
public:
    explicit Column(const ColumnOps& ops) : ops_(&ops), value_size_(ops.size), trivial_(ops.trivial) {}
    ~Column();
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    std::uint32_t size() const { return size_; }
    std::uint32_t capacity() const { return capacity_; }
    // Room for at least `n` rows (grows geometrically).
    void reserve(std::uint32_t n) {
        if (n > capacity_) grow(n);
    }
    template <class T>
    [[gnu::always_inline]] T* values() const {
        return std::launder(reinterpret_cast<T*>(data_));
    }
    void* value_at(std::uint32_t row) const { return data_ + std::size_t(row) * value_size_; }
    [[gnu::always_inline]] Tick* added() const { return added_; }
    [[gnu::always_inline]] Tick* changed() const { return changed_; }

    // Appends a value with both ticks at `tick`.
    template <class T, class V>
    void push(V&& v, Tick tick) {
        if (size_ == capacity_) [[unlikely]] {
            T value(std::forward<V>(v)); // the argument may live in this column
            grow(size_ + 1);
            place<T>(std::move(value), tick);
        } else {
            place<T>(std::forward<V>(v), tick);
        }
    }
    // Drops the value at `row`; the last row takes its place.
    void swap_remove(std::uint32_t row) {
        const std::uint32_t last = size_ - 1;
        if (trivial_) {
            if (row != last) copy_value(value_at(row), value_at(last));
        } else {
            ops_->destroy(value_at(row), 1);
            if (row != last) ops_->relocate(value_at(row), value_at(last), 1);
        }
        added_[row] = added_[last];
        changed_[row] = changed_[last];
        size_ = last;
    }
    // Moves the value at `row` with its ticks to the end of `dst` (a column of the same
    // component); the last row takes its place here.
    void move_row(std::uint32_t row, Column& dst) {
        if (dst.size_ == dst.capacity_) [[unlikely]]
            dst.grow(dst.size_ + 1);
        const std::uint32_t last = size_ - 1;
        void* to = dst.value_at(dst.size_);
        if (trivial_) {
            copy_value(to, value_at(row));
            if (row != last) copy_value(value_at(row), value_at(last));
        } else {
            ops_->relocate(to, value_at(row), 1);
            if (row != last) ops_->relocate(value_at(row), value_at(last), 1);
        }
        dst.added_[dst.size_] = added_[row];
        dst.changed_[dst.size_] = changed_[row];
        ++dst.size_;
        added_[row] = added_[last];
        changed_[row] = changed_[last];
        size_ = last;
    }
    void clamp_ticks(Tick now) {
        for (std::uint32_t i = 0; i < size_; ++i) {
            clamp_tick(added_[i], now);
            clamp_tick(changed_[i], now);
        }
    }

private:
    void grow(std::uint32_t at_least);
    // Constructs the value in the row past the end, which has room. The arrays are read before
    // the value is written: a store through the column's memory could otherwise be taken to
    // change them.
    template <class T, class V>
    void place(V&& v, Tick tick) {
        const std::uint32_t row = size_;
        Tick* added = added_;
        Tick* changed = changed_;
        ::new (static_cast<void*>(reinterpret_cast<T*>(data_) + row)) T(std::forward<V>(v));
        added[row] = tick;
        changed[row] = tick;
        size_ = row + 1;
    }
    void copy_value(void* dst, const void* src) const {
        switch (value_size_) { // the common sizes as fixed copies the compiler turns into moves
        case 4: std::memcpy(dst, src, 4); break;
        case 8: std::memcpy(dst, src, 8); break;
        case 12: std::memcpy(dst, src, 12); break;
        case 16: std::memcpy(dst, src, 16); break;
        default: std::memcpy(dst, src, value_size_); break;
        }
    }

    const ColumnOps* ops_;
    // Copies of the ops' size and triviality: row moves test them without a load through ops_.
    std::uint32_t value_size_;
    bool trivial_;
    std::byte* data_ = nullptr;
    Tick* added_ = nullptr;
    Tick* changed_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

template <class T>
class Messages;

// Entities sharing one set of table components.
struct Table {
    TableId id = 0;
    std::vector<std::uint32_t> components;       // component indices, ascending
    std::vector<std::unique_ptr<Column>> columns; // parallel to `components`
    // The world's removal list of each component, parallel to `components` (a despawn writes to
    // each without looking it up).
    std::vector<Messages<Entity>*> removed;
    detail::ArrayVector<Entity> entities;
    bool disabled = false; // holds Disabled: hidden from queries that do not name it
    bool hooked = false;   // a component here has hooks or relationship upkeep
    // Whether a component here has lifecycle observers, as of observer epoch `observed_epoch`.
    bool observed = false;
    std::uint32_t observed_epoch = kNoIndex;
    // Cached moves: the table reached by inserting a bundle (keyed by the bundle's type index)
    // or by removing one component (keyed by the component index).
    std::vector<std::pair<std::uint32_t, TableId>> add_edges;
    std::vector<std::pair<std::uint32_t, TableId>> remove_edges;

    [[gnu::always_inline]] std::uint32_t size() const { return std::uint32_t(entities.size()); }
    // Room for `rows` rows in the entity column and every component column.
    void reserve(std::uint32_t rows) {
        entities.reserve(rows);
        for (auto& c : columns) c->reserve(rows);
    }
    bool has(std::uint32_t component) const;
    Column* column(std::uint32_t component) const;
};

// Sparse-set storage: dense values and entities, a sparse index per entity slot, per-slot ticks.
class SparseSet {
public:
    virtual ~SparseSet() = default;

    std::size_t size() const { return entities.size(); }
    bool empty() const { return entities.empty(); }
    std::uint32_t find(Entity e) const {
        if (e.index >= sparse.size()) return kNoIndex;
        std::uint32_t d = sparse[e.index];
        if (d == 0) return kNoIndex;
        --d;
        return entities[d] == e ? d : kNoIndex;
    }
    bool contains(Entity e) const { return find(e) != kNoIndex; }
    // Removes the slot (the last one takes its place).
    virtual void erase(std::uint32_t dense) = 0;
    void clamp_ticks(Tick now) {
        for (auto& t : added) clamp_tick(t, now);
        for (auto& t : changed) clamp_tick(t, now);
    }

    detail::ArrayVector<std::uint32_t> sparse; // entity index -> dense + 1
    std::vector<Entity> entities;
    std::vector<Tick> added;
    std::vector<Tick> changed;

protected:
    void link(Entity e, Tick tick) {
        if (e.index >= sparse.size()) sparse.resize(std::size_t(e.index) + 1 + sparse.size() / 2, 0);
        sparse[e.index] = std::uint32_t(entities.size()) + 1;
        entities.push_back(e);
        added.push_back(tick);
        changed.push_back(tick);
    }
    void unlink(std::uint32_t d) {
        Entity gone = entities[d];
        std::uint32_t last = std::uint32_t(entities.size()) - 1;
        if (d != last) {
            entities[d] = entities[last];
            added[d] = added[last];
            changed[d] = changed[last];
            sparse[entities[d].index] = d + 1;
        }
        entities.pop_back();
        added.pop_back();
        changed.pop_back();
        sparse[gone.index] = 0;
    }
};

template <class T>
class TypedSparseSet final : public SparseSet {
public:
    void erase(std::uint32_t d) override {
        std::uint32_t last = std::uint32_t(values.size()) - 1;
        if (d != last) values[d] = std::move(values[last]);
        values.pop_back();
        unlink(d);
    }
    template <class V>
    void push(Entity e, V&& v, Tick tick) {
        values.push_back(std::forward<V>(v));
        link(e, tick);
    }
    std::vector<T> values;
};

} // namespace engine::ecs
