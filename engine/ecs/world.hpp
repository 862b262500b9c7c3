#pragma once
// The world: entities, their components in tables (or sparse sets where a component opts in),
// resources, messages, lifecycle hooks and observers. Structural changes made outside a system take
// effect at once; commands that hooks and observers queue are applied right after the operation
// that caused them. A structural change (spawn, insert, remove, despawn) moves rows between tables:
// never make one while iterating a query over the world; collect the entities first.
#include "engine/ecs/command_queue.hpp"
#include "engine/ecs/component.hpp"
#include "engine/ecs/core.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/storage.hpp"

#include <array>
#include <map>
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
    StorageType storage = StorageType::Table;
    std::unique_ptr<Column> (*make_column)() = nullptr;
};

// Where a live entity's table components are.
struct EntityLocation {
    TableId table = kNoIndex;
    std::uint32_t row = 0;
};

// The tables a query type matches, extended as tables appear (owned by the world, one per query
// type).
struct QueryCache {
    std::vector<TableId> tables;      // matching tables, in creation order
    std::vector<std::uint8_t> matches; // per table id
    std::uint32_t seen = 0;           // tables examined so far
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
    Entity spawn(Cs&&... cs);
    bool contains(Entity e) const {
        return e.index < metas_.size() && metas_[e.index].generation == e.generation &&
               metas_[e.index].table < kReservedTable;
    }
    // Entity ids handed out by Commands::spawn before their command applies: the id is taken (no
    // one else gets it) but the entity is not alive, so queries, contains() and get() do not see
    // it. spawn_reserved makes it live in the empty table; its components then arrive with the
    // world's tick at that moment, like any insert.
    Entity reserve_entity();
    bool spawn_reserved(Entity e);
    // Despawns the entity; with a Children list the children go too. False when it was not alive.
    bool despawn(Entity e);
    std::size_t entity_count() const { return alive_count_; }
    // Every live entity, in index order.
    std::vector<Entity> entities() const;
    // The component indices of a live entity: its table's, then its sparse-set ones.
    std::vector<std::uint32_t> components_of(Entity e) const;
    EntityLocation location(Entity e) const {
        if (!contains(e)) return {};
        const auto& m = metas_[e.index];
        return {m.table, m.row};
    }

    template <class... Cs>
    bool insert(Entity e, Cs&&... cs);
    template <class T>
    bool remove(Entity e) {
        return remove_by_index(e, type_index<T>());
    }
    bool remove_by_index(Entity e, std::uint32_t component);
    bool has_component(Entity e, std::uint32_t component) const;
    template <class T>
    bool has(Entity e) const {
        if constexpr (storage_of<T>() == StorageType::SparseSet) {
            auto* s = sparse_set<T>();
            return s && s->contains(e);
        } else {
            return value_ptr<T>(e) != nullptr;
        }
    }
    template <class T>
    const T* get(Entity e) const {
        return value_ptr<T>(e);
    }
    // Mutable access marks the component changed at the world's current tick.
    template <class T>
    T* get_mut(Entity e) {
        static_assert(!is_immutable<T>(), "immutable components change only by re-insertion");
        if constexpr (storage_of<T>() == StorageType::SparseSet) {
            auto* s = sparse_set<T>();
            if (!s) return nullptr;
            auto d = s->find(e);
            if (d == kNoIndex) return nullptr;
            s->changed[d] = change_tick_;
            return &s->values[d];
        } else {
            if (!contains(e)) return nullptr;
            const auto& m = metas_[e.index];
            auto* col = column<T>(m.table);
            if (!col) return nullptr;
            col->changed()[m.row] = change_tick_;
            return col->template values<T>() + m.row;
        }
    }

    // Spawns one entity per bundle, all with the same component set, in order. Where nothing
    // hooks or observes that set, the rows go straight into their table after one reservation;
    // otherwise each entity is spawned as spawn() would, with its hooks and observers.
    template <class... Cs>
    std::vector<Entity> spawn_batch(std::vector<std::tuple<Cs...>> bundles);

    // ---- relationships
    // How many sources of a relationship (named by its source component) point at an entity, kept
    // by the relationship hooks. A link from an entity that nothing points at cannot close a
    // cycle, so a hierarchy built downwards needs no walk up the tree.
    void count_relationship_source(std::uint32_t relationship, Entity target, bool linked);
    bool has_relationship_sources(std::uint32_t relationship, Entity target) const;
    // Which targets' lists hold each source, kept by the relationship hooks at every change they
    // make to a list, so that a link is listed once without a walk over its target's list. Mostly
    // one list holds a source; a list inserted directly takes its sources in before their links
    // move, so for that while a source stands in its former target's list as well. The holders
    // are kept in the order they took the source in: the last one is where it is bound for.
    // `unlist` takes a despawned source out of a list that holds it (one per relationship).
    void add_relationship_listed(std::uint32_t relationship, Entity source, Entity target);
    void remove_relationship_listed(std::uint32_t relationship, Entity source, Entity target);
    bool relationship_listed(std::uint32_t relationship, Entity source, Entity target) const;
    // The target whose list took the source in last, or PLACEHOLDER when no list holds it.
    Entity relationship_last_listed(std::uint32_t relationship, Entity source) const;
    using RelationshipUnlist = void (*)(World&, Entity source, Entity target);
    void set_relationship_unlist(std::uint32_t relationship, RelationshipUnlist unlist);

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
    Messages<Entity>& removed_components(std::uint32_t component) {
        if (component < removed_.size() && removed_[component]) [[likely]]
            return *removed_[component];
        return make_removed_components(component);
    }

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
    // Returns the tick a system run uses; the world's tick moves past it. Every
    // kCheckTickThreshold ticks the stored ticks are clamped so that the counter may wrap.
    Tick increment_change_tick() {
        Tick t = change_tick_++;
        if (Tick(change_tick_ - last_check_tick_) >= kCheckTickThreshold) check_change_ticks();
        return t;
    }
    // Moves the tick forward as `runs` system runs would, clamping on the way (tests and tools).
    void skip_change_ticks(std::uint64_t runs);
    // How many times the stored ticks were clamped so far.
    std::uint32_t tick_checks() const { return tick_checks_; }
    // A system's last run as the clamping would have left it, had the system been stored with the
    // components: `checks_seen` is tick_checks() at that run.
    Tick catch_up_last_run(Tick last_run, std::uint32_t checks_seen) const {
        return checks_seen == tick_checks_ ? last_run : clamped_last_run(last_run, checks_seen);
    }

    // ---- deferred work from hooks and observers
    CommandQueue& deferred() { return deferred_; }
    // Applies deferred work in a loop, not by recursion: what a command defers runs right after
    // it, before the commands that were already waiting, however long the chain (a deep
    // hierarchy despawns level by level without growing the stack).
    void flush();

    // ---- storage
    // The lookups below are forced inline: query walks call them for every table.
    [[gnu::always_inline]] std::size_t table_count() const { return tables_.size(); }
    [[gnu::always_inline]] Table& table(TableId id) const { return *tables_[id]; }
    // The column of a table component in a table, or null when the table lacks it.
    template <class T>
    Column* column(TableId table) const {
        return column<T>(lookup_type_index<T>(), table);
    }
    // The same with T's component index already at hand (queries look it up once).
    template <class T>
    [[gnu::always_inline]] Column* column(std::uint32_t c, TableId table) const {
        static_assert(storage_of<T>() == StorageType::Table);
        if (c >= columns_.size()) return nullptr;
        const auto& by_table = columns_[c];
        // Reserved and free slots carry table ids past every table: no column.
        return table < by_table.size() ? by_table[table] : nullptr;
    }
    template <class T>
    TypedSparseSet<T>* sparse_set() const {
        return sparse_set<T>(lookup_type_index<T>());
    }
    template <class T>
    [[gnu::always_inline]] TypedSparseSet<T>* sparse_set(std::uint32_t c) const {
        static_assert(storage_of<T>() == StorageType::SparseSet);
        return c < sparse_sets_.size() ? static_cast<TypedSparseSet<T>*>(sparse_sets_[c].get()) : nullptr;
    }
    QueryCache& query_cache(std::uint32_t key) {
        if (key < query_caches_.size() && query_caches_[key]) [[likely]]
            return *query_caches_[key];
        return make_query_cache(key);
    }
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
            if (--world.op_depth_ == 0 && !world.deferred_.empty()) world.flush();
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

private:
    // `table` is the entity's table while it is alive, kReservedTable while its id is reserved,
    // kNoIndex while the slot is free.
    static constexpr TableId kReservedTable = kNoIndex - 1;
    struct Meta {
        std::uint32_t generation = 0;
        TableId table = kNoIndex;
        std::uint32_t row = 0;
    };
    template <class T>
    struct BundleKey {};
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
    template <class T>
    const T* value_ptr(Entity e) const {
        if constexpr (storage_of<T>() == StorageType::SparseSet) {
            auto* s = sparse_set<T>();
            if (!s) return nullptr;
            auto d = s->find(e);
            return d == kNoIndex ? nullptr : &s->values[d];
        } else {
            if (e.index >= metas_.size()) return nullptr;
            const auto& m = metas_[e.index];
            if (m.generation != e.generation) return nullptr;
            auto* col = column<T>(m.table); // null for reserved and free slots too
            return col ? col->template values<T>() + m.row : nullptr;
        }
    }
    template <class T>
    TypedSparseSet<T>& sparse_set_for();
    template <class C, class V>
    void write_one(Entity e, V&& value, Tick tick, bool present);
    template <class T>
    void insert_required(Entity e, Tick tick, std::vector<std::uint32_t>& added);
    std::uint32_t allocate_index() {
        if (!free_.empty()) {
            const std::uint32_t index = free_.back();
            free_.pop_back();
            return index;
        }
        metas_.emplace_back();
        return std::uint32_t(metas_.size() - 1);
    }
    // A new live entity in the given table; the caller fills its columns at once.
    Entity spawn_in(TableId table) {
        const std::uint32_t index = allocate_index();
        Meta& m = metas_[index];
        Table& t = *tables_[table];
        m.table = table;
        m.row = t.size();
        const Entity e{index, m.generation};
        t.entities.push_back(e);
        ++alive_count_;
        return e;
    }
    template <class... Ds>
    TableId bundle_table(TableId from);
    template <class... Ds>
    void finish_insert(Entity e, std::tuple<Ds...>& values, const std::array<bool, sizeof...(Ds)>& existed);
    // The table reached from `from` by adding the table components `ids` (cached per bundle key).
    TableId table_with(TableId from, std::uint32_t bundle_key, const std::uint32_t* ids, std::size_t n);
    TableId table_without(TableId from, std::uint32_t component);
    TableId table_for(std::vector<std::uint32_t> components);
    // Moves a live entity's row to another table: shared columns keep values and ticks, columns
    // the target lacks are dropped; the caller fills the target's new columns at once.
    void move_entity(Entity e, TableId to);
    void remove_row(Table& table, std::uint32_t row);
    void trigger_add(std::uint32_t component, Entity e);
    void trigger_insert(std::uint32_t component, Entity e);
    void trigger_replace(std::uint32_t component, Entity e);
    void trigger_remove(std::uint32_t component, Entity e);
    void run_observers(TriggerContext& ctx);
    Messages<Entity>& make_removed_components(std::uint32_t component);
    bool has_observers(std::uint32_t event_type) const {
        return event_type < observed_events_.size() && observed_events_[event_type] != 0;
    }
    // No hook and no lifecycle observer on any component of the table: inserts and despawns there
    // may skip the triggers.
    bool table_is_quiet(Table& t) {
        if (t.hooked) return false;
        if (t.observed_epoch != observer_epoch_) [[unlikely]]
            refresh_observed(t);
        return !t.observed;
    }
    void refresh_observed(Table& t);
    // Pulls every stored tick older than kMaxChangeAge up to that age.
    void check_change_ticks();
    Tick clamped_last_run(Tick last_run, std::uint32_t checks_seen) const;
    template <class T>
    bool component_is_quiet() {
        const auto& info = *infos_[type_index<T>()];
        return !info.on_add && !info.on_insert && !info.on_replace && !info.on_remove && !info.on_despawn &&
               !info.link_on_insert && !info.link_on_replace && !info.link_on_despawn && !has_observers(info.add_event) &&
               !has_observers(info.insert_event) && !has_observers(info.replace_event) && !has_observers(info.remove_event);
    }
    void ensure_resource_slot(std::uint32_t i) {
        if (i >= resources_.size()) grow_resources(i);
    }
    // The slow halves of lookups that grow an array, compiled once rather than in every source.
    void grow_resources(std::uint32_t i);
    QueryCache& make_query_cache(std::uint32_t key);
    ComponentInfo& make_info(std::uint32_t i);
    [[noreturn]] static void missing_resource(std::string_view name);
    static void message_not_initialized(std::string_view name);

    struct SourceCount {
        std::uint32_t generation = 0;
        std::uint32_t count = 0;
    };
    std::vector<std::vector<SourceCount>> relationship_sources_; // relationship -> entity index
    struct ListedIn {
        std::uint32_t generation = 0; // the source's
        std::uint32_t more = 0;       // holders past `first`, kept in RelationshipListing::more
        Entity first = Entity::PLACEHOLDER; // the holder that took the source in first
    };
    struct RelationshipListing {
        std::vector<ListedIn> by_source; // by source index
        std::unordered_map<std::uint32_t, std::vector<Entity>> more; // source index -> later holders, in turn
        RelationshipUnlist unlist = nullptr;
        bool any = false; // some source was ever listed (it is in listed_relationships_)
    };
    std::vector<RelationshipListing> relationship_listed_; // by relationship
    std::vector<std::uint32_t> listed_relationships_;      // those that ever listed a source
    // Takes a despawned entity out of every list that still holds it as a source.
    void unlist_despawned(Entity e);
    detail::ArrayVector<Meta> metas_;
    std::vector<TableId> spawn_tables_; // by bundle key: the table a spawn of that bundle starts in
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
    std::vector<std::unique_ptr<Table>> tables_;          // table 0 holds entities with no table component
    std::map<std::vector<std::uint32_t>, TableId> table_ids_;
    std::vector<std::vector<Column*>> columns_; // component -> table -> its column there (or null)
    std::vector<std::unique_ptr<SparseSet>> sparse_sets_;  // by component index
    std::vector<std::uint32_t> sparse_components_;        // components stored in sparse sets
    std::vector<std::unique_ptr<QueryCache>> query_caches_;
    std::vector<std::unique_ptr<ComponentInfo>> infos_;
    std::vector<ResourceSlot> resources_;
    std::vector<void (*)(World&)> message_updaters_;
    std::vector<std::uint32_t> registered_messages_;
    std::vector<std::unique_ptr<Messages<Entity>>> removed_;
    // The same lists without the gaps: indices are shared by every kind of type, so most slots of
    // removed_ are empty, and the frame's rotation walks only these.
    std::vector<Messages<Entity>*> removal_lists_;
    std::unordered_map<std::uint32_t, std::vector<ObserverEntry>> observers_;
    // Per event type: ever observed. A quick "nobody listens" on the insert and despawn paths.
    std::vector<std::uint8_t> observed_events_;
    std::uint32_t observer_epoch_ = 0; // moves when an event type is first observed
    std::unordered_map<Entity, std::vector<ObserverId>> entity_observers_;
    std::uint64_t next_observer_ = 1;
    std::unordered_map<const void*, std::unique_ptr<SystemBase>> cached_systems_;
    std::vector<std::unique_ptr<SystemBase>> retired_; // observers removed during a trigger
    int trigger_depth_ = 0;
    CommandQueue deferred_;
    Tick change_tick_ = 1;
    Tick last_check_tick_ = 1;
    std::uint32_t tick_checks_ = 0;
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
template <class S>
void relationship_unlist(World& w, Entity source, Entity target);
} // namespace detail

template <class T>
ComponentInfo& World::info_for() {
    auto i = type_index<T>();
    if (i < infos_.size() && infos_[i]) [[likely]]
        return *infos_[i];
    ComponentInfo* info = &make_info(i);
    {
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
            set_relationship_unlist(type_index<T>(), &detail::relationship_unlist<T>);
        }
        if constexpr (RelationshipTarget<T>) {
            info->link_on_insert = &detail::relationship_target_on_insert<T>;
            info->link_on_replace = &detail::relationship_target_on_replace<T>;
            info->link_on_despawn = &detail::relationship_target_on_despawn<T>;
            using S = typename T::relationship_source;
            set_relationship_unlist(type_index<S>(), &detail::relationship_unlist<S>);
        }
        info->add_event = type_index<OnAdd<T>>();
        info->insert_event = type_index<OnInsert<T>>();
        info->replace_event = type_index<OnReplace<T>>();
        info->remove_event = type_index<OnRemove<T>>();
        info->immutable = is_immutable<T>();
        info->storage = storage_of<T>();
        if constexpr (storage_of<T>() == StorageType::Table)
            info->make_column = []() { return std::make_unique<Column>(column_ops<T>()); };
    }
    return *info;
}

template <class T>
TypedSparseSet<T>& World::sparse_set_for() {
    auto i = type_index<T>();
    if (i >= sparse_sets_.size()) sparse_sets_.resize(std::size_t(i) + 1);
    if (!sparse_sets_[i]) {
        info_for<T>();
        sparse_sets_[i] = std::make_unique<TypedSparseSet<T>>();
        sparse_components_.push_back(i);
    }
    return static_cast<TypedSparseSet<T>&>(*sparse_sets_[i]);
}

// Writes one component of an insert once the entity sits in its target table; `present` tells
// whether it had the component before (overwrite) or not (a new row value).
template <class C, class V>
void World::write_one(Entity e, V&& value, Tick tick, bool present) {
    if constexpr (storage_of<C>() == StorageType::SparseSet) {
        auto& s = sparse_set_for<C>();
        auto d = s.find(e);
        if (d != kNoIndex) {
            s.values[d] = std::forward<V>(value);
            s.changed[d] = tick;
        } else {
            s.push(e, std::forward<V>(value), tick);
        }
    } else {
        const auto& m = metas_[e.index];
        auto* col = column<C>(m.table);
        if (present) {
            col->template values<C>()[m.row] = std::forward<V>(value);
            col->changed()[m.row] = tick;
        } else {
            col->template push<C>(std::forward<V>(value), tick);
        }
    }
}

template <class T>
void World::insert_required(Entity e, Tick tick, std::vector<std::uint32_t>& added) {
    if constexpr (HasRequired<T>) {
        [&]<class... Rs>(std::tuple<Rs...>*) {
            auto one = [&]<class R>(R*) {
                if (!has<R>(e)) {
                    info_for<R>();
                    if constexpr (storage_of<R>() == StorageType::Table) {
                        const std::uint32_t id = type_index<R>();
                        move_entity(e, table_with(metas_[e.index].table, type_index<BundleKey<R>>(), &id, 1));
                    }
                    write_one<R>(e, R{}, tick, false);
                    added.push_back(type_index<R>());
                    insert_required<R>(e, tick, added);
                }
            };
            (one(static_cast<Rs*>(nullptr)), ...);
        }(static_cast<typename T::required*>(nullptr));
    }
}

namespace detail {
template <class... Ts>
constexpr bool distinct_types() {
    if constexpr (sizeof...(Ts) < 2) {
        return true;
    } else {
        return []<class T, class... Rest>(std::type_identity<T>, std::type_identity<Rest>...) {
            return (!std::is_same_v<T, Rest> && ...) && distinct_types<Rest...>();
        }(std::type_identity<Ts>{}...);
    }
}
} // namespace detail

template <class... Ds>
TableId World::bundle_table(TableId from) {
    std::array<std::uint32_t, sizeof...(Ds)> table_ids{};
    std::size_t k = 0;
    ((storage_of<Ds>() == StorageType::Table ? void(table_ids[k++] = type_index<Ds>()) : void()), ...);
    if (k == 0) return from;
    return table_with(from, type_index<BundleKey<std::tuple<Ds...>>>(), table_ids.data(), k);
}

// The second half of an insert or spawn, once the entity sits in its target table: writes the
// values, adds required components, runs the add and insert triggers.
template <class... Ds>
void World::finish_insert(Entity e, std::tuple<Ds...>& values, const std::array<bool, sizeof...(Ds)>& existed) {
    OpScope scope(*this);
    const Tick tick = change_tick_;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (write_one<Ds>(e, std::move(std::get<I>(values)), tick, existed[I]), ...);
    }(std::index_sequence_for<Ds...>{});
    std::vector<std::uint32_t> required;
    if constexpr ((HasRequired<Ds> || ...)) (insert_required<Ds>(e, tick, required), ...);
    if (table_is_quiet(*tables_[metas_[e.index].table]) &&
        ((storage_of<Ds>() == StorageType::Table || component_is_quiet<Ds>()) && ...))
        return;
    const std::array<std::uint32_t, sizeof...(Ds)> ids{type_index<Ds>()...};
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!existed[i]) trigger_add(ids[i], e);
    for (auto r : required) trigger_add(r, e);
    for (auto id : ids) trigger_insert(id, e);
    for (auto r : required) trigger_insert(r, e);
}

template <class... Ds>
constexpr bool goes_straight_to_table() {
    return ((storage_of<Ds>() == StorageType::Table && !HasRequired<Ds>) && ...);
}

template <class... Cs>
Entity World::spawn(Cs&&... cs) {
    if constexpr (sizeof...(Cs) == 0) {
        return spawn_empty();
    } else {
        static_assert(detail::distinct_types<std::decay_t<Cs>...>(), "a component type appears twice in one spawn");
        // The table a bundle spawns into is remembered per bundle type: no edge lookup per spawn.
        const std::uint32_t key = type_index<BundleKey<std::tuple<std::decay_t<Cs>...>>>();
        TableId table = key < spawn_tables_.size() ? spawn_tables_[key] : kNoIndex;
        if (table == kNoIndex) [[unlikely]] {
            (info_for<std::decay_t<Cs>>(), ...);
            table = bundle_table<std::decay_t<Cs>...>(0);
            if (key >= spawn_tables_.size()) spawn_tables_.resize(std::size_t(key) + 1, kNoIndex);
            spawn_tables_[key] = table;
        }
        if constexpr (goes_straight_to_table<std::decay_t<Cs>...>()) {
            // Nothing hooks or observes the set: the values go straight into their columns.
            if (table_is_quiet(*tables_[table])) {
                const Tick tick = change_tick_;
                (column<std::decay_t<Cs>>(type_index<std::decay_t<Cs>>(), table)->template push<std::decay_t<Cs>>(std::forward<Cs>(cs), tick), ...);
                const Entity e = spawn_in(table);
                if (op_depth_ == 0 && !deferred_.empty()) flush();
                return e;
            }
        }
        std::tuple<std::decay_t<Cs>...> values(std::forward<Cs>(cs)...);
        const Entity e = spawn_in(table);
        finish_insert<std::decay_t<Cs>...>(e, values, {});
        return e;
    }
}

template <class... Cs>
std::vector<Entity> World::spawn_batch(std::vector<std::tuple<Cs...>> bundles) {
    static_assert(sizeof...(Cs) > 0, "a batch spawns entities with components");
    static_assert((std::is_same_v<Cs, std::decay_t<Cs>> && ...), "a batch holds component values");
    static_assert(detail::distinct_types<Cs...>(), "a component type appears twice in one spawn");
    std::vector<Entity> out;
    out.reserve(bundles.size());
    if (bundles.empty()) return out;
    (info_for<Cs>(), ...);
    if constexpr (goes_straight_to_table<Cs...>()) {
        const TableId table = bundle_table<Cs...>(0);
        Table& t = *tables_[table];
        if (table_is_quiet(t)) {
            t.reserve(std::uint32_t(t.size() + bundles.size()));
            if (free_.size() < bundles.size()) metas_.reserve(metas_.size() + bundles.size() - free_.size());
            const std::array<Column*, sizeof...(Cs)> columns{column<Cs>(type_index<Cs>(), table)...};
            const Tick tick = change_tick_;
            for (auto& bundle : bundles) {
                [&]<std::size_t... I>(std::index_sequence<I...>) {
                    (columns[I]->template push<Cs>(std::move(std::get<I>(bundle)), tick), ...);
                }(std::index_sequence_for<Cs...>{});
                out.push_back(spawn_in(table));
            }
            if (op_depth_ == 0 && !deferred_.empty()) flush();
            return out;
        }
    }
    for (auto& bundle : bundles)
        out.push_back(std::apply([&](Cs&... values) { return spawn(std::move(values)...); }, bundle));
    return out;
}

template <class... Cs>
bool World::insert(Entity e, Cs&&... cs) {
    static_assert(detail::distinct_types<std::decay_t<Cs>...>(), "a component type appears twice in one insert");
    if (!contains(e)) return false;
    // Taken out first: an argument may refer to a component of this world, which the row moves
    // below could relocate.
    std::tuple<std::decay_t<Cs>...> values(std::forward<Cs>(cs)...);
    OpScope scope(*this);
    constexpr std::size_t n = sizeof...(Cs);
    const std::array<std::uint32_t, n> ids{type_index<std::decay_t<Cs>>()...};
    (info_for<std::decay_t<Cs>>(), ...);
    std::array<bool, n> existed{has<std::decay_t<Cs>>(e)...};
    bool any_existed = false;
    for (std::size_t i = 0; i < n; ++i)
        if (existed[i]) {
            any_existed = true;
            trigger_replace(ids[i], e);
        }
    if (any_existed) {
        // A replace observer with world access may have changed the entity: look again.
        if (!contains(e)) return false;
        existed = {has<std::decay_t<Cs>>(e)...};
    }
    const TableId from = metas_[e.index].table;
    const TableId to = bundle_table<std::decay_t<Cs>...>(from);
    if (to != from) move_entity(e, to);
    finish_insert<std::decay_t<Cs>...>(e, values, existed);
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
