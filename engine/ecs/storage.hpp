#pragma once
// Sparse-set component storage: dense values, dense entities and a sparse index per entity slot,
// with per-slot added and changed ticks.
#include "engine/ecs/core.hpp"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace engine::ecs {

class ComponentStorage {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;
    virtual ~ComponentStorage() = default;

    std::size_t size() const { return entities.size(); }
    bool empty() const { return entities.empty(); }
    std::uint32_t find(Entity e) const {
        if (e.index >= sparse.size()) return npos;
        std::uint32_t d = sparse[e.index];
        if (d == 0) return npos;
        --d;
        return entities[d] == e ? d : npos;
    }
    bool contains(Entity e) const { return find(e) != npos; }
    virtual void* value_ptr(std::uint32_t dense) = 0;
    // Removes the slot (swap with the last one).
    virtual void erase(std::uint32_t dense) = 0;

    // True when both storages hold the same entities at the same dense slots, so a query can
    // address one by the other's index. Cached against both storages' layout versions.
    bool aligned_with(const ComponentStorage& other) const {
        if (&other == this) return true;
        if (other.entities.size() != entities.size()) return false;
        if (align_cache_.other == &other && align_cache_.mine == layout_version && align_cache_.theirs == other.layout_version)
            return align_cache_.aligned;
        bool same = entities.empty() ||
                    std::memcmp(entities.data(), other.entities.data(), entities.size() * sizeof(Entity)) == 0;
        align_cache_ = {&other, layout_version, other.layout_version, same};
        return same;
    }

    std::vector<std::uint32_t> sparse; // entity index -> dense + 1
    std::vector<Entity> entities;
    std::vector<Tick> added;
    std::vector<Tick> changed;
    struct AlignCache {
        const ComponentStorage* other = nullptr;
        std::uint64_t mine = 0, theirs = 0;
        bool aligned = false;
    };
    mutable AlignCache align_cache_;
    std::uint64_t layout_version = 0; // bumped whenever the entity order changes

protected:
    void link(Entity e, Tick tick) {
        if (e.index >= sparse.size()) sparse.resize(std::size_t(e.index) + 1 + sparse.size() / 2, 0);
        sparse[e.index] = std::uint32_t(entities.size()) + 1;
        entities.push_back(e);
        ++layout_version;
        added.push_back(tick);
        changed.push_back(tick);
    }
    void unlink(std::uint32_t d) {
        Entity gone = entities[d];
        ++layout_version;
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
class TypedStorage final : public ComponentStorage {
public:
    void* value_ptr(std::uint32_t dense) override { return &values[dense]; }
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
