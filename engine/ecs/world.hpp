#pragma once
// The world: entities, their components in sparse sets, resources, messages, lifecycle hooks and
// observers. Structural changes made outside a system take effect at once; commands that hooks and
// observers queue are applied right after the operation that caused them.
#include "engine/ecs/command_queue.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/core.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/storage.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::ecs {

class SystemBase;
class World;

struct ComponentInfo {
    std::string_view name;
    std::uint32_t index = 0;
    Hook on_add = nullptr, on_insert = nullptr, on_replace = nullptr, on_remove = nullptr, on_despawn = nullptr;
    // Relationship upkeep, installed for relationship sources and targets.
    Hook link_on_insert = nullptr, link_on_replace = nullptr, link_on_despawn = nullptr;
    std::uint32_t add_event = 0, insert_event = 0, replace_event = 0, remove_event = 0;
    bool immutable = false;
};

// What an observer receives: the event, the entity it targets (PLACEHOLDER when none) and the
// propagation switch for events that bubble up the hierarchy.
struct TriggerContext {
    const void* event = nullptr;
    Entity target = Entity::PLACEHOLDER;
    Entity original_target = Entity::PLACEHOLDER;
    bool propagate = false;
    std::uint32_t event_type = 0;
};

// Resolves the next entity of a bubbling event (the parent in the hierarchy).
using PropagationStep = Entity (*)(const World&, Entity);

struct ObserverId {
    std::uint64_t value = 0;
    bool operator==(const ObserverId&) const = default;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities
    Entity spawn_empty();
    template <class... Cs>
    Entity spawn(Cs&&... cs) {
        Entity e = spawn_empty();
        if constexpr (sizeof...(Cs) > 0) insert(e, std::forward<Cs>(cs)...);
        return e;
    }
    bool contains(Entity e) const {
        return e.index < metas_.size() && metas_[e.index].alive && metas_[e.index].generation == e.generation;
    }
    // Despawns the entity; with a Children list the children go too. False when it was not alive.
    bool despawn(Entity e);
    std::size_t entity_count() const { return alive_count_; }
    // Every live entity, in index order.
    std::vector<Entity> entities() const;
    const std::vector<std::uint32_t>* components_of(Entity e) const {
        return contains(e) ? &metas_[e.index].components : nullptr;
    }

    template <class... Cs>
    bool insert(Entity e, Cs&&... cs);
    template <class T>
    bool remove(Entity e) {
        return remove_by_index(e, type_index<T>());
    }
    bool remove_by_index(Entity e, std::uint32_t component);
    template <class T>
    bool has(Entity e) const {
        auto* s = storage(type_index<T>());
        return s && s->contains(e);
    }
    template <class T>
    const T* get(Entity e) const {
        auto* s = typed_storage<T>();
        if (!s) return nullptr;
        auto d = s->find(e);
        return d == ComponentStorage::npos ? nullptr : &s->values[d];
    }
    // Mutable access marks the component changed at the world's current tick.
    template <class T>
    T* get_mut(Entity e) {
        static_assert(!is_immutable<T>(), "immutable components change only by re-insertion");
        auto* s = typed_storage<T>();
        if (!s) return nullptr;
        auto d = s->find(e);
        if (d == ComponentStorage::npos) return nullptr;
        s->changed[d] = change_tick_;
        return &s->values[d];
    }

    // ---- resources
    template <class T>
    void insert_resource(T value);
    template <class T>
    void init_resource() {
        if (!has_resource<T>()) insert_resource(T{});
    }
    template <class T>
    bool has_resource() const {
        auto i = type_index<T>();
        return i < resources_.size() && resources_[i].ptr;
    }
    template <class T>
    T* get_resource() {
        auto i = type_index<T>();
        return i < resources_.size() ? static_cast<T*>(resources_[i].ptr) : nullptr;
    }
    template <class T>
    const T* get_resource() const {
        auto i = type_index<T>();
        return i < resources_.size() ? static_cast<const T*>(resources_[i].ptr) : nullptr;
    }
    // Read access; a missing resource is a programming error and stops the program.
    template <class T>
    T& resource() {
        if (auto* r = get_resource<T>()) return *r;
        missing_resource(type_name<T>());
    }
    // Write access, marking the resource changed.
    template <class T>
    T& resource_mut() {
        auto& r = resource<T>();
        resources_[type_index<T>()].ticks.changed = change_tick_;
        return r;
    }
    template <class T>
    std::optional<T> remove_resource();
    struct ResourceTicks {
        Tick added = 0, changed = 0;
    };
    ResourceTicks* resource_ticks(std::uint32_t index) {
        return index < resources_.size() && resources_[index].ptr ? &resources_[index].ticks : nullptr;
    }

    // ---- messages
    template <class T>
    void add_message();
    template <class T>
    void write_message(T message) {
        if (auto* m = get_resource<Messages<T>>())
            m->write(std::move(message));
        else
            message_not_initialized(type_name<T>());
    }
    // Rotates every registered message queue and the removed-component lists.
    void update_messages();
    Messages<Entity>& removed_components(std::uint32_t component);

    // ---- events and observers
    template <class E>
    void trigger(const E& event) {
        trigger_raw(type_index<E>(), &event, Entity::PLACEHOLDER, propagation_of<E>());
    }
    template <class E>
    void trigger_targets(const E& event, Entity target) {
        trigger_raw(type_index<E>(), &event, target, propagation_of<E>());
    }
    void trigger_raw(std::uint32_t event_type, const void* event, Entity target, PropagationStep step);
    ObserverId add_observer_system(std::uint32_t event_type, std::unique_ptr<SystemBase> system,
                                   Entity watched = Entity::PLACEHOLDER);
    // An observer removed while a trigger runs (its entity despawned by another observer, or by
    // itself) does not run again, not even later in the same trigger, and its state is freed only
    // when the outermost trigger ends, so a running observer never loses its own state.
    void remove_observer(ObserverId id);
    std::size_t observer_count() const;

    // ---- ticks
    Tick change_tick() const { return change_tick_; }
    // Returns the tick a system run uses; the world's tick moves past it.
    Tick increment_change_tick() { return change_tick_++; }

    // ---- deferred work from hooks and observers
    CommandQueue& deferred() { return deferred_; }
    // Applies deferred work in a loop, not by recursion: what a command defers runs right after
    // it, before the commands that were already waiting, however long the chain (a deep
    // hierarchy despawns level by level without growing the stack).
    void flush();

    // ---- storages
    ComponentStorage* storage(std::uint32_t index) const {
        return index < storages_.size() ? storages_[index].get() : nullptr;
    }
    template <class T>
    TypedStorage<T>* typed_storage() const {
        return static_cast<TypedStorage<T>*>(storage(type_index<T>()));
    }
    template <class T>
    TypedStorage<T>& storage_for();
    const ComponentInfo* component_info(std::uint32_t index) const {
        return index < infos_.size() && infos_[index] ? infos_[index].get() : nullptr;
    }
    std::string_view component_name(std::uint32_t index) const {
        auto* info = component_info(index);
        return info ? info->name : std::string_view("<unknown>");
    }

    // Guards a structural operation: deferred work is applied when the outermost one ends.
    struct OpScope {
        explicit OpScope(World& w) : world(w) { ++world.op_depth_; }
        ~OpScope() {
            if (--world.op_depth_ == 0) world.flush();
        }
        World& world;
    };

    // Cached one-shot systems, keyed by the function's identity.
    std::unordered_map<const void*, std::unique_ptr<SystemBase>>& cached_systems() { return cached_systems_; }

    // Events that declare `static constexpr bool auto_propagate = true;` bubble up ChildOf.
    template <class E>
    static PropagationStep propagation_of() {
        if constexpr (requires { E::auto_propagate; }) {
            return E::auto_propagate ? &parent_in_hierarchy : nullptr;
        } else {
            return nullptr;
        }
    }
    static Entity parent_in_hierarchy(const World& world, Entity e);

    // Slot-wise walk over all entities (dead slots give PLACEHOLDER); used by queries with no
    // component to drive them.
    std::size_t entity_slots() const { return metas_.size(); }
    Entity entity_at_slot(std::size_t i) const {
        const auto& m = metas_[i];
        return m.alive ? Entity{std::uint32_t(i), m.generation} : Entity::PLACEHOLDER;
    }

private:
    struct Meta {
        std::uint32_t generation = 0;
        bool alive = false;
        std::vector<std::uint32_t> components;
    };
    struct ResourceSlot {
        void* ptr = nullptr;
        void (*deleter)(void*) = nullptr;
        ResourceTicks ticks;
    };
    struct ObserverEntry {
        ObserverId id;
        Entity watched;
        std::unique_ptr<SystemBase> system;
    };

    template <class T>
    ComponentInfo& info_for();
    template <class C, class V>
    bool write_one(Entity e, V&& value, Tick tick);
    template <class T>
    void insert_required(Entity e, Tick tick, std::vector<std::uint32_t>& added);
    void trigger_add(std::uint32_t component, Entity e);
    void trigger_insert(std::uint32_t component, Entity e);
    void trigger_replace(std::uint32_t component, Entity e);
    void trigger_remove(std::uint32_t component, Entity e);
    void run_observers(TriggerContext& ctx);
    void ensure_resource_slot(std::uint32_t i) {
        if (i >= resources_.size()) resources_.resize(std::size_t(i) + 1);
    }
    [[noreturn]] static void missing_resource(std::string_view name);
    static void message_not_initialized(std::string_view name);

    std::vector<Meta> metas_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
    std::vector<std::unique_ptr<ComponentStorage>> storages_;
    std::vector<std::unique_ptr<ComponentInfo>> infos_;
    std::vector<ResourceSlot> resources_;
    std::vector<void (*)(World&)> message_updaters_;
    std::vector<std::uint32_t> registered_messages_;
    std::vector<std::unique_ptr<Messages<Entity>>> removed_;
    std::unordered_map<std::uint32_t, std::vector<ObserverEntry>> observers_;
    std::unordered_map<Entity, std::vector<ObserverId>> entity_observers_;
    std::uint64_t next_observer_ = 1;
    std::unordered_map<const void*, std::unique_ptr<SystemBase>> cached_systems_;
    std::vector<std::unique_ptr<SystemBase>> retired_; // observers removed during a trigger
    int trigger_depth_ = 0;
    CommandQueue deferred_;
    Tick change_tick_ = 1;
    int op_depth_ = 0;
};

// Limited world access handed to component hooks: component values and resources may be read and
// changed; structural changes go through commands() and are applied right after the operation.
class Commands;
class DeferredWorld {
public:
    explicit DeferredWorld(World& w) : world_(w) {}
    template <class T>
    const T* get(Entity e) const {
        return world_.get<T>(e);
    }
    template <class T>
    T* get_mut(Entity e) {
        return world_.get_mut<T>(e);
    }
    template <class T>
    T* get_resource() {
        return world_.get_resource<T>();
    }
    bool contains(Entity e) const { return world_.contains(e); }
    Commands commands();
    // Escape hatch for engine code; no structural changes through it.
    World& world() { return world_; }

private:
    World& world_;
};

// ---------------------------------------------------------------- template implementations

namespace detail {
template <class T>
void relationship_source_on_insert(DeferredWorld& w, HookContext ctx);
template <class T>
void relationship_source_on_replace(DeferredWorld& w, HookContext ctx);
template <class T>
void relationship_target_on_replace(DeferredWorld& w, HookContext ctx);
template <class T>
void relationship_target_on_insert(DeferredWorld& w, HookContext ctx);
template <class T>
void relationship_target_on_despawn(DeferredWorld& w, HookContext ctx);
} // namespace detail

template <class T>
ComponentInfo& World::info_for() {
    auto i = type_index<T>();
    if (i >= infos_.size()) infos_.resize(std::size_t(i) + 1);
    if (!infos_[i]) {
        auto info = std::make_unique<ComponentInfo>();
        info->name = type_name<T>();
        info->index = i;
        if constexpr (requires { &T::on_add; }) info->on_add = &T::on_add;
        if constexpr (requires { &T::on_insert; }) info->on_insert = &T::on_insert;
        if constexpr (requires { &T::on_replace; }) info->on_replace = &T::on_replace;
        if constexpr (requires { &T::on_remove; }) info->on_remove = &T::on_remove;
        if constexpr (requires { &T::on_despawn; }) info->on_despawn = &T::on_despawn;
        if constexpr (RelationshipSource<T>) {
            info->link_on_insert = &detail::relationship_source_on_insert<T>;
            info->link_on_replace = &detail::relationship_source_on_replace<T>;
        }
        if constexpr (RelationshipTarget<T>) {
            info->link_on_insert = &detail::relationship_target_on_insert<T>;
            info->link_on_replace = &detail::relationship_target_on_replace<T>;
            info->link_on_despawn = &detail::relationship_target_on_despawn<T>;
        }
        info->add_event = type_index<OnAdd<T>>();
        info->insert_event = type_index<OnInsert<T>>();
        info->replace_event = type_index<OnReplace<T>>();
        info->remove_event = type_index<OnRemove<T>>();
        info->immutable = is_immutable<T>();
        infos_[i] = std::move(info);
    }
    return *infos_[i];
}

template <class T>
TypedStorage<T>& World::storage_for() {
    auto i = type_index<T>();
    if (i >= storages_.size()) storages_.resize(std::size_t(i) + 1);
    if (!storages_[i]) {
        info_for<T>();
        storages_[i] = std::make_unique<TypedStorage<T>>();
    }
    return static_cast<TypedStorage<T>&>(*storages_[i]);
}

template <class C, class V>
bool World::write_one(Entity e, V&& value, Tick tick) {
    auto& s = storage_for<C>();
    auto d = s.find(e);
    if (d != ComponentStorage::npos) {
        s.values[d] = std::forward<V>(value);
        s.changed[d] = tick;
        return false;
    }
    s.push(e, std::forward<V>(value), tick);
    metas_[e.index].components.push_back(type_index<C>());
    return true;
}

template <class T>
void World::insert_required(Entity e, Tick tick, std::vector<std::uint32_t>& added) {
    if constexpr (HasRequired<T>) {
        [&]<class... Rs>(std::tuple<Rs...>*) {
            auto one = [&]<class R>(R*) {
                if (!has<R>(e)) {
                    write_one<R>(e, R{}, tick);
                    added.push_back(type_index<R>());
                    insert_required<R>(e, tick, added);
                }
            };
            (one(static_cast<Rs*>(nullptr)), ...);
        }(static_cast<typename T::required*>(nullptr));
    }
}

template <class... Cs>
bool World::insert(Entity e, Cs&&... cs) {
    if (!contains(e)) return false;
    OpScope scope(*this);
    constexpr std::size_t n = sizeof...(Cs);
    const std::array<std::uint32_t, n> ids{type_index<std::decay_t<Cs>>()...};
    (info_for<std::decay_t<Cs>>(), ...);
    std::array<bool, n> existed{has<std::decay_t<Cs>>(e)...};
    for (std::size_t i = 0; i < n; ++i)
        if (existed[i]) trigger_replace(ids[i], e);
    // A replace hook may have despawned nothing structural, but stay safe if the entity vanished.
    if (!contains(e)) return false;
    const Tick tick = change_tick_;
    (write_one<std::decay_t<Cs>>(e, std::forward<Cs>(cs), tick), ...);
    std::vector<std::uint32_t> required;
    (insert_required<std::decay_t<Cs>>(e, tick, required), ...);
    for (std::size_t i = 0; i < n; ++i)
        if (!existed[i]) trigger_add(ids[i], e);
    for (auto r : required) trigger_add(r, e);
    for (std::size_t i = 0; i < n; ++i) trigger_insert(ids[i], e);
    for (auto r : required) trigger_insert(r, e);
    return true;
}

template <class T>
void World::insert_resource(T value) {
    auto i = type_index<T>();
    ensure_resource_slot(i);
    auto& slot = resources_[i];
    if (slot.ptr) {
        *static_cast<T*>(slot.ptr) = std::move(value);
        slot.ticks.changed = change_tick_;
        return;
    }
    slot.ptr = new T(std::move(value));
    slot.deleter = [](void* p) { delete static_cast<T*>(p); };
    slot.ticks = {change_tick_, change_tick_};
}

template <class T>
std::optional<T> World::remove_resource() {
    auto i = type_index<T>();
    if (i >= resources_.size() || !resources_[i].ptr) return std::nullopt;
    auto& slot = resources_[i];
    std::optional<T> out(std::move(*static_cast<T*>(slot.ptr)));
    slot.deleter(slot.ptr);
    slot = {};
    return out;
}

template <class T>
void World::add_message() {
    auto i = type_index<T>();
    for (auto r : registered_messages_)
        if (r == i) return;
    registered_messages_.push_back(i);
    init_resource<Messages<T>>();
    message_updaters_.push_back([](World& w) {
        if (auto* m = w.get_resource<Messages<T>>()) m->update();
    });
}

} // namespace engine::ecs
