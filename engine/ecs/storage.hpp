#pragma once
// Component storage. By default a component lives in a table: every entity with the same set of
// table components shares one, with a dense column per component, an entity column and per-row
// added and changed ticks. A component may opt into a sparse set instead
//   static constexpr auto storage = StorageType::SparseSet;
// which makes adding and removing it cheap (no row moves between tables) at the price of a lookup
// per entity when a query asks for it. Markers that come and go every few frames suit it.
#include "engine/ecs/core.hpp"

#include <memory>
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

// One component's values in one table, with their ticks; rows match the table's entity column.
class Column {
public:
    virtual ~Column() = default;
    // Drops the value at `row`; the last row takes its place.
    virtual void swap_remove(std::uint32_t row) = 0;
    // Moves the value at `row` with its ticks to the end of `dst` (a column of the same
    // component); the last row takes its place here.
    virtual void move_row(std::uint32_t row, Column& dst) = 0;
    void clamp_ticks(Tick now) {
        for (auto& t : added) clamp_tick(t, now);
        for (auto& t : changed) clamp_tick(t, now);
    }

    std::vector<Tick> added;
    std::vector<Tick> changed;

protected:
    void swap_remove_ticks(std::uint32_t row) {
        added[row] = added.back();
        changed[row] = changed.back();
        added.pop_back();
        changed.pop_back();
    }
};

template <class T>
class TypedColumn final : public Column {
public:
    void swap_remove(std::uint32_t row) override {
        if (std::size_t(row) + 1 != values.size()) values[row] = std::move(values.back());
        values.pop_back();
        swap_remove_ticks(row);
    }
    void move_row(std::uint32_t row, Column& dst) override {
        auto& to = static_cast<TypedColumn&>(dst);
        to.values.push_back(std::move(values[row]));
        to.added.push_back(added[row]);
        to.changed.push_back(changed[row]);
        swap_remove(row);
    }
    template <class V>
    void push(V&& v, Tick tick) {
        values.push_back(std::forward<V>(v));
        added.push_back(tick);
        changed.push_back(tick);
    }

    std::vector<T> values;
};

// Entities sharing one set of table components.
struct Table {
    TableId id = 0;
    std::vector<std::uint32_t> components;       // component indices, ascending
    std::vector<std::unique_ptr<Column>> columns; // parallel to `components`
    std::vector<Entity> entities;
    bool disabled = false; // holds Disabled: hidden from queries that do not name it
    bool hooked = false;   // a component here has hooks or relationship upkeep
    // Whether a component here has lifecycle observers, as of observer epoch `observed_epoch`.
    bool observed = false;
    std::uint32_t observed_epoch = kNoIndex;
    // Cached moves: the table reached by inserting a bundle (keyed by the bundle's type index)
    // or by removing one component (keyed by the component index).
    std::vector<std::pair<std::uint32_t, TableId>> add_edges;
    std::vector<std::pair<std::uint32_t, TableId>> remove_edges;

    std::uint32_t size() const { return std::uint32_t(entities.size()); }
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

    std::vector<std::uint32_t> sparse; // entity index -> dense + 1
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
