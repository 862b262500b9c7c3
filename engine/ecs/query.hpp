#pragma once
// Queries: iterate the entities that have a set of components.
//   Query<Entity, const Health&, Mut<Tween>, const Name*, With<Player>, Without<Creep>, Changed<GridArea>>
// Data terms: Entity, const T&, Mut<T>, const T* (optional), std::optional<Mut<T>> (optional write),
// Has<T> (bool). Filter terms: With, Without, Added, Changed, Or<...>. Items are the data terms in
// order (a single data term is yielded alone, several as a tuple for structured bindings).
// Entities carrying Disabled are skipped unless a term names Disabled (whole tables at a time).
// Iteration goes table by table, rows in order; a query remembers the tables it matches (per query
// type, in the world) and looks only at tables created since. Queries never see entities whose
// spawn command has not been applied yet.
#include "engine/ecs/world.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine::ecs {

template <class T>
class Mut {
public:
    [[gnu::always_inline]] Mut(T* value, Tick* changed, const Tick* added, Tick last_run, Tick this_run)
        : value_(value), changed_(changed), added_(added), last_run_(last_run), this_run_(this_run) {}

    [[gnu::always_inline]] const T& get() const { return *value_; }
    // Writing access marks the value changed, whether or not it differs afterwards.
    [[gnu::always_inline]] T* operator->() {
        set_changed();
        return value_;
    }
    [[gnu::always_inline]] T& operator*() {
        set_changed();
        return *value_;
    }
    [[gnu::always_inline]] const T* operator->() const { return value_; }
    // The tick is written at the first writing access only. Later accesses through the same Mut
    // then store nothing, so a row's value stores stay together and the compiler can vectorise
    // them, where a tick store between them would keep them apart.
    [[gnu::always_inline]] void set_changed() {
        if (marked_) return;
        *changed_ = this_run_;
        marked_ = true;
    }
    [[gnu::always_inline]] T& bypass_change_detection() { return *value_; }
    // Assigns and marks changed only when the value differs.
    bool set_if_neq(T value) {
        if (*value_ == value) return false;
        *value_ = std::move(value);
        set_changed();
        return true;
    }
    bool is_changed() const { return tick_is_newer(*changed_, last_run_, this_run_); }
    bool is_added() const { return tick_is_newer(*added_, last_run_, this_run_); }

private:
    T* value_;
    Tick* changed_;
    const Tick* added_;
    Tick last_run_, this_run_;
    bool marked_ = false;
};

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class... Fs>
struct Or {};
template <class T>
struct Has {};

struct QueryContext {
    World* world;
    Tick last_run;
    Tick this_run;
};

// How a query term reads one table. Every term provides:
//   static bool matches(const Table&)  the table may hold matching rows (checked once per table)
//   per_row                            whether rows need test() besides the table match
//   set_table(ctx, table)              hoists the column pointers for a table
//   test(row), fetch(row)              the per-row check and the item
template <class Term>
struct TermFetch;

namespace detail {
template <class T>
inline constexpr bool is_sparse = storage_of<T>() == StorageType::SparseSet;

// One component as seen from the table being walked: its column there (null when the table lacks
// it), or its sparse set with a lookup by the row's entity.
template <class T>
struct ComponentView {
    T* values = nullptr;
    Tick* added = nullptr;
    Tick* changed = nullptr;
    TypedSparseSet<T>* set = nullptr;
    const Entity* entities = nullptr;
    std::uint32_t dense = kNoIndex;
    // Looked up when the query starts, so that moving to the next table calls nothing.
    std::uint32_t id = type_index<T>();

    static bool table_has(const Table& t) { return t.has(type_index<T>()); }
    [[gnu::always_inline]] void set_table(const QueryContext& ctx, Table& t) {
        if constexpr (is_sparse<T>) {
            set = ctx.world->template sparse_set<T>(id);
            entities = t.entities.data();
        } else {
            auto* col = ctx.world->template column<T>(id, t.id);
            values = col ? col->template values<T>() : nullptr;
            added = col ? col->added() : nullptr;
            changed = col ? col->changed() : nullptr;
        }
    }
    // For sparse components this looks the row up and remembers where; call before at().
    [[gnu::always_inline]] bool present(std::uint32_t row) {
        if constexpr (is_sparse<T>) {
            dense = set ? set->find(entities[row]) : kNoIndex;
            return dense != kNoIndex;
        } else {
            (void)row;
            return values != nullptr;
        }
    }
    [[gnu::always_inline]] std::uint32_t at(std::uint32_t row) const {
        if constexpr (is_sparse<T>)
            return dense;
        else
            return row;
    }
    [[gnu::always_inline]] T* value(std::uint32_t row) const {
        if constexpr (is_sparse<T>)
            return &set->values[dense];
        else
            return values + row;
    }
    [[gnu::always_inline]] Tick* added_at(std::uint32_t row) const {
        if constexpr (is_sparse<T>)
            return &set->added[dense];
        else
            return added + row;
    }
    [[gnu::always_inline]] Tick* changed_at(std::uint32_t row) const {
        if constexpr (is_sparse<T>)
            return &set->changed[dense];
        else
            return changed + row;
    }
};

// Terms that need the component (data or filter): tables lacking a table component never match.
template <class T>
struct RequiredView : ComponentView<T> {
    using Required = T;
    static constexpr bool names_disabled = std::is_same_v<T, Disabled>;
    static bool matches(const Table& t) { return is_sparse<T> || ComponentView<T>::table_has(t); }
    QueryContext ctx{};
    [[gnu::always_inline]] void set_table(const QueryContext& c, Table& t) {
        ctx = c;
        ComponentView<T>::set_table(c, t);
    }
};

// Terms that take the component when present.
template <class T>
struct OptionalView : ComponentView<T> {
    static constexpr bool names_disabled = std::is_same_v<T, Disabled>;
    static constexpr bool per_row = false;
    static bool matches(const Table&) { return true; }
    QueryContext ctx{};
    [[gnu::always_inline]] void set_table(const QueryContext& c, Table& t) {
        ctx = c;
        ComponentView<T>::set_table(c, t);
    }
    [[gnu::always_inline]] bool test(std::uint32_t) { return true; }
};
} // namespace detail

namespace detail {
template <class F>
constexpr bool requires_table() {
    if constexpr (requires { typename F::Required; })
        return !is_sparse<typename F::Required>;
    else
        return false;
}
template <class F>
constexpr bool requires_sparse() {
    if constexpr (requires { typename F::Required; })
        return is_sparse<typename F::Required>;
    else
        return false;
}
} // namespace detail

template <>
struct TermFetch<Entity> {
    static constexpr bool is_data = true, names_disabled = false, per_row = false;
    using Item = Entity;
    static bool matches(const Table&) { return true; }
    const Entity* entities = nullptr;
    [[gnu::always_inline]] void set_table(const QueryContext&, Table& t) { entities = t.entities.data(); }
    [[gnu::always_inline]] bool test(std::uint32_t) { return true; }
    [[gnu::always_inline]] Item fetch(std::uint32_t row) { return entities[row]; }
};

template <class T>
struct TermFetch<const T&> : detail::RequiredView<T> {
    static constexpr bool is_data = true, per_row = detail::is_sparse<T>;
    using Item = const T&;
    [[gnu::always_inline]] bool test(std::uint32_t row) { return this->present(row); }
    [[gnu::always_inline]] Item fetch(std::uint32_t row) { return *this->value(row); }
};

template <class T>
struct TermFetch<Mut<T>> : detail::RequiredView<T> {
    static_assert(!is_immutable<T>(), "immutable components have no Mut access");
    static constexpr bool is_data = true, per_row = detail::is_sparse<T>;
    using Item = Mut<T>;
    [[gnu::always_inline]] bool test(std::uint32_t row) { return this->present(row); }
    [[gnu::always_inline]] Item fetch(std::uint32_t row) {
        return Mut<T>(this->value(row), this->changed_at(row), this->added_at(row), this->ctx.last_run, this->ctx.this_run);
    }
};

template <class T>
struct TermFetch<const T*> : detail::OptionalView<T> {
    static constexpr bool is_data = true;
    using Item = const T*;
    [[gnu::always_inline]] Item fetch(std::uint32_t row) { return this->present(row) ? this->value(row) : nullptr; }
};

template <class T>
struct TermFetch<std::optional<Mut<T>>> : detail::OptionalView<T> {
    static_assert(!is_immutable<T>(), "immutable components have no Mut access");
    static constexpr bool is_data = true;
    using Item = std::optional<Mut<T>>;
    [[gnu::always_inline]] Item fetch(std::uint32_t row) {
        if (!this->present(row)) return std::nullopt;
        return Mut<T>(this->value(row), this->changed_at(row), this->added_at(row), this->ctx.last_run, this->ctx.this_run);
    }
};

template <class T>
struct TermFetch<Has<T>> : detail::OptionalView<T> {
    static constexpr bool is_data = true;
    using Item = bool;
    [[gnu::always_inline]] Item fetch(std::uint32_t row) { return this->present(row); }
};

template <class T>
struct TermFetch<With<T>> : detail::RequiredView<T> {
    static constexpr bool is_data = false, per_row = detail::is_sparse<T>;
    [[gnu::always_inline]] bool test(std::uint32_t row) { return this->present(row); }
};

template <class T>
struct TermFetch<Without<T>> : detail::ComponentView<T> {
    static constexpr bool is_data = false, per_row = detail::is_sparse<T>;
    static constexpr bool names_disabled = std::is_same_v<T, Disabled>;
    static bool matches(const Table& t) { return detail::is_sparse<T> || !detail::ComponentView<T>::table_has(t); }
    [[gnu::always_inline]] bool test(std::uint32_t row) { return !this->present(row); }
};

template <class T>
struct TermFetch<Added<T>> : detail::RequiredView<T> {
    static constexpr bool is_data = false, per_row = true;
    [[gnu::always_inline]] bool test(std::uint32_t row) {
        return this->present(row) && tick_is_newer(*this->added_at(row), this->ctx.last_run, this->ctx.this_run);
    }
};

template <class T>
struct TermFetch<Changed<T>> : detail::RequiredView<T> {
    static constexpr bool is_data = false, per_row = true;
    [[gnu::always_inline]] bool test(std::uint32_t row) {
        return this->present(row) && tick_is_newer(*this->changed_at(row), this->ctx.last_run, this->ctx.this_run);
    }
};

// Any of the filters; each is tested in full per row, the table must suit at least one.
template <class... Fs>
struct TermFetch<Or<Fs...>> {
    static constexpr bool is_data = false, per_row = true;
    static constexpr bool names_disabled = (TermFetch<Fs>::names_disabled || ...);
    static bool matches(const Table& t) { return (TermFetch<Fs>::matches(t) || ...); }
    std::tuple<TermFetch<Fs>...> parts;
    [[gnu::always_inline]] void set_table(const QueryContext& ctx, Table& t) {
        set_each(ctx, t, std::index_sequence_for<Fs...>{});
    }
    [[gnu::always_inline]] bool test(std::uint32_t row) { return test_any(row, std::index_sequence_for<Fs...>{}); }

private:
    template <std::size_t... I>
    [[gnu::always_inline]] void set_each(const QueryContext& ctx, Table& t, std::index_sequence<I...>) {
        (std::get<I>(parts).set_table(ctx, t), ...);
    }
    template <std::size_t... I>
    [[gnu::always_inline]] bool test_any(std::uint32_t row, std::index_sequence<I...>) {
        return (std::get<I>(parts).test(row) || ...);
    }
};

namespace detail {
template <class Term, bool Data = TermFetch<Term>::is_data>
struct ItemTupleOf {
    using type = std::tuple<>;
};
template <class Term>
struct ItemTupleOf<Term, true> {
    using type = std::tuple<typename TermFetch<Term>::Item>;
};
template <class Term>
using ItemTuple = typename ItemTupleOf<Term>::type;
template <class... Ts>
using AllItems = decltype(std::tuple_cat(std::declval<ItemTuple<Ts>>()...));
template <class Tuple>
struct Unwrap {
    using type = Tuple;
};
template <class T>
struct Unwrap<std::tuple<T>> {
    using type = T;
};
} // namespace detail

// An optional query item; for reference items it holds a pointer (std::optional cannot hold
// references).
template <class T>
class OptionalItem : public std::optional<T> {
public:
    using std::optional<T>::optional;
};
template <class T>
class OptionalItem<T&> {
public:
    OptionalItem() = default;
    OptionalItem(std::nullopt_t) {}
    OptionalItem(T& r) : p_(&r) {}
    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    T& value() const { return *p_; }

private:
    T* p_ = nullptr;
};

template <class... Ts>
class Query {
    using Fetches = std::tuple<TermFetch<Ts>...>;
    using Terms = std::index_sequence_for<Ts...>;
    static constexpr std::size_t data_count = (std::size_t(0) + ... + std::size_t(TermFetch<Ts>::is_data));
    // Where each data term sits among the terms, so that an item is built straight from them.
    static constexpr std::array<std::size_t, data_count> data_at = [] {
        constexpr bool is_data[] = {TermFetch<Ts>::is_data...};
        std::array<std::size_t, data_count> at{};
        std::size_t k = 0;
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (is_data[i]) at[k++] = i;
        return at;
    }();
    using Data = std::make_index_sequence<data_count>;

public:
    using Items = detail::AllItems<Ts...>;
    using Item = typename detail::Unwrap<Items>::type;
    static constexpr bool names_disabled = (TermFetch<Ts>::names_disabled || ...);
    static constexpr bool per_row = (TermFetch<Ts>::per_row || ...);
    // A query that needs only sparse-set components walks the smallest of their sets instead of
    // every table.
    static constexpr bool sparse_driven =
        (detail::requires_sparse<TermFetch<Ts>>() || ...) && !(detail::requires_table<TermFetch<Ts>>() || ...);

    // Tables holding Disabled match only when a term names it.
    static bool matches(const Table& t) {
        if (!names_disabled && t.disabled) return false;
        return (TermFetch<Ts>::matches(t) && ...);
    }

    Query(World& world, Tick last_run, Tick this_run)
        : ctx_{&world, last_run, this_run}, cache_(&world.query_cache(type_index<Query>())) {
        refresh();
    }

    // Walks the matching tables one after another, each as a dense run of rows. Everything a walk
    // calls per row or per table is forced inline: GCC otherwise stops inlining it once the file
    // holding the loop has grown (a batch of the game's sources), and the loop then calls out for
    // every row and keeps its state in memory, several times slower.
    class iterator {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = Item;
        iterator() = default;
        [[gnu::always_inline]] iterator(const QueryContext& ctx, const QueryCache* cache) : ctx_(ctx), cache_(cache) {
            if constexpr (sparse_driven) {
                bool missing = false;
                std::apply([&](auto&... f) { (pick_driver(f, missing), ...); }, fetches_);
                end_ = missing || !driver_ ? 0 : driver_->size();
                drive();
            } else {
                settle();
            }
        }
        [[gnu::always_inline]] Item operator*() { return fetch_from(fetches_, row_, Data{}); }
        [[gnu::always_inline]] iterator& operator++() {
            if constexpr (sparse_driven) {
                ++pos_;
                drive();
                return *this;
            }
            ++row_;
            if constexpr (!per_row) {
                if (row_ < rows_) [[likely]]
                    return *this;
            }
            settle();
            return *this;
        }
        [[gnu::always_inline]] void operator++(int) { ++*this; }
        [[gnu::always_inline]] bool operator==(std::default_sentinel_t) const {
            if constexpr (sparse_driven)
                return pos_ >= end_;
            else
                return rows_ == 0; // settle() leaves a row before rows_, or both at 0 at the end
        }
        Entity entity() const { return entities_[row_]; }

    private:
        template <class F>
        void pick_driver(F&, bool& missing) {
            if constexpr (detail::requires_sparse<F>()) {
                const SparseSet* s = ctx_.world->template sparse_set<typename F::Required>();
                if (!s) missing = true;
                else if (!driver_ || s->size() < driver_->size()) driver_ = s;
            }
        }
        // Moves to the first entity of the driving set at or after `pos_` that matches.
        void drive() {
            for (; pos_ < end_; ++pos_) {
                const EntityLocation loc = ctx_.world->location(driver_->entities[pos_]);
                if (loc.table >= cache_->matches.size() || !cache_->matches[loc.table]) continue;
                Table& t = ctx_.world->table(loc.table);
                set_tables(fetches_, ctx_, t, Terms{});
                entities_ = t.entities.data();
                row_ = loc.row;
                if (test_row(fetches_, row_, Terms{})) return;
            }
        }
        // Moves to the first matching row at or after the current one, or to the end.
        [[gnu::always_inline]] void settle() {
            for (;;) {
                if (row_ < rows_) {
                    if constexpr (!per_row) {
                        return;
                    } else {
                        if (test_row(fetches_, row_, Terms{})) return;
                        ++row_;
                        continue;
                    }
                }
                if (!next_table()) {
                    row_ = rows_ = 0;
                    return;
                }
            }
        }
        [[gnu::always_inline]] bool next_table() {
            // The cache may grow while we walk (a query of the same type made meanwhile), so it is
            // read by index.
            while (next_ < cache_->tables.size()) {
                Table& t = ctx_.world->table(cache_->tables[next_++]);
                if (t.size() == 0) continue;
                set_tables(fetches_, ctx_, t, Terms{});
                entities_ = t.entities.data();
                row_ = 0;
                rows_ = t.size();
                return true;
            }
            return false;
        }

        QueryContext ctx_{};
        const QueryCache* cache_ = nullptr;
        Fetches fetches_{};
        const Entity* entities_ = nullptr;
        std::size_t next_ = 0;
        std::uint32_t row_ = 0, rows_ = 0;
        const SparseSet* driver_ = nullptr; // sparse-driven queries only
        std::size_t pos_ = 0, end_ = 0;
    };

    [[gnu::always_inline]] iterator begin() const {
        refresh();
        return iterator(ctx_, cache_);
    }
    std::default_sentinel_t end() const { return {}; }
    Query& iter() { return *this; }

    // Calls f(item) for every match: a counted loop per table.
    template <class F>
    void for_each(F&& f) const {
        if constexpr (sparse_driven) {
            for (auto it = begin(); it != end(); ++it) f(*it);
        } else {
            refresh();
            for (std::size_t i = 0; i < cache_->tables.size(); ++i) {
                Table& t = ctx_.world->table(cache_->tables[i]);
                const std::uint32_t n = t.size();
                if (n == 0) continue;
                Fetches fetches;
                set_tables(fetches, ctx_, t, Terms{});
                for (std::uint32_t row = 0; row < n; ++row) {
                    if constexpr (per_row)
                        if (!test_row(fetches, row, Terms{})) continue;
                    f(fetch_from(fetches, row, Data{}));
                }
            }
        }
    }

    // The item of one entity, or nothing when it does not match; found through the entity's
    // table and row.
    OptionalItem<Item> get(Entity e) const {
        const EntityLocation loc = ctx_.world->location(e);
        if (loc.table == kNoIndex) return std::nullopt;
        refresh();
        if (!cache_->matches[loc.table]) return std::nullopt;
        Fetches fetches;
        set_tables(fetches, ctx_, ctx_.world->table(loc.table), Terms{});
        if constexpr (per_row)
            if (!test_row(fetches, loc.row, Terms{})) return std::nullopt;
        return fetch_from(fetches, loc.row, Data{});
    }
    OptionalItem<Item> get_mut(Entity e) const { return get(e); }
    bool contains(Entity e) const { return get(e).has_value(); }

    // The only match, or nothing when there are none or several.
    OptionalItem<Item> single() const {
        auto it = begin();
        if (it == end()) return std::nullopt;
        Entity first = it.entity();
        ++it;
        if (it != end()) return std::nullopt;
        return get(first);
    }
    bool is_empty() const { return begin() == end(); }
    std::size_t count() const {
        std::size_t n = 0;
        if constexpr (!per_row) {
            refresh();
            for (auto id : cache_->tables) n += ctx_.world->table(id).size();
        } else {
            for (auto it = begin(); it != end(); ++it) ++n;
        }
        return n;
    }
    // Two distinct entities at once; nothing when either does not match or they are the same.
    std::optional<std::pair<Item, Item>> get_many_mut(Entity a, Entity b) const {
        if (a == b) return std::nullopt;
        auto x = get(a);
        auto y = get(b);
        if (!x || !y) return std::nullopt;
        return std::pair<Item, Item>(*x, *y);
    }
    const QueryContext& context() const { return ctx_; }

private:
    // Brings the cache up to date with tables created since it last looked; the common case, no
    // new table, is one comparison.
    [[gnu::always_inline]] void refresh() const {
        if (cache_->seen < ctx_.world->table_count()) [[unlikely]]
            add_new_tables();
    }
    [[gnu::noinline]] void add_new_tables() const {
        QueryCache& c = *cache_;
        const std::size_t n = ctx_.world->table_count();
        while (c.seen < n) {
            const bool ok = matches(ctx_.world->table(c.seen));
            c.matches.push_back(ok ? 1 : 0);
            if (ok) c.tables.push_back(c.seen);
            ++c.seen;
        }
    }
    template <std::size_t... I>
    [[gnu::always_inline]] static void set_tables(Fetches& fetches, const QueryContext& ctx, Table& t,
                                                  std::index_sequence<I...>) {
        (std::get<I>(fetches).set_table(ctx, t), ...);
    }
    template <std::size_t... I>
    [[gnu::always_inline]] static bool test_row(Fetches& fetches, std::uint32_t row, std::index_sequence<I...>) {
        return ((!std::tuple_element_t<I, Fetches>::per_row || std::get<I>(fetches).test(row)) && ...);
    }
    template <std::size_t... K>
    [[gnu::always_inline]] static Item fetch_from(Fetches& fetches, std::uint32_t row, std::index_sequence<K...>) {
        if constexpr (data_count == 1)
            return std::get<data_at[0]>(fetches).fetch(row);
        else
            return Items(std::get<data_at[K]>(fetches).fetch(row)...);
    }

    QueryContext ctx_;
    QueryCache* cache_;
};

} // namespace engine::ecs
