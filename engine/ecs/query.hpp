#pragma once
// Queries: iterate the entities that have a set of components.
//   Query<Entity, const Health&, Mut<Tween>, const Name*, With<Player>, Without<Creep>, Changed<GridArea>>
// Data terms: Entity, const T&, Mut<T>, const T* (optional), std::optional<Mut<T>> (optional write),
// Has<T> (bool). Filter terms: With, Without, Added, Changed, Or<...>. Items are the data terms in
// order (a single data term is yielded alone, several as a tuple for structured bindings).
// Entities carrying Disabled are skipped unless a term names Disabled.
#include "engine/ecs/world.hpp"

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine::ecs {

template <class T>
class Mut {
public:
    Mut(T* value, Tick* changed, const Tick* added, Tick last_run, Tick this_run)
        : value_(value), changed_(changed), added_(added), last_run_(last_run), this_run_(this_run) {}

    const T& get() const { return *value_; }
    // Writing access marks the value changed, whether or not it differs afterwards.
    T* operator->() {
        set_changed();
        return value_;
    }
    T& operator*() {
        set_changed();
        return *value_;
    }
    const T* operator->() const { return value_; }
    void set_changed() { *changed_ = this_run_; }
    T& bypass_change_detection() { return *value_; }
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

template <class Term>
struct TermFetch;

// The entity a query is looking at, read from the driving storage only when a term needs it.
struct EntityAt {
    const ComponentStorage* driver = nullptr;
    std::size_t pos = 0;
    Entity fixed = Entity::PLACEHOLDER;
    Entity get() const { return driver ? driver->entities[pos] : fixed; }
};

namespace detail {
template <class T>
struct StorageTerm {
    TypedStorage<T>* s = nullptr;
    std::uint32_t d = ComponentStorage::npos;
    bool init(const QueryContext& ctx) {
        s = ctx.world->template typed_storage<T>();
        return s != nullptr;
    }
    bool aligned = false; // same entity order as the driving storage: address by its index
    void align(const ComponentStorage* driver) { aligned = s && driver && s->aligned_with(*driver); }
    bool locate(const EntityAt& e, std::uint32_t i, const ComponentStorage* driver) {
        if (aligned) {
            d = i;
            return true;
        }
        if (!s) {
            d = ComponentStorage::npos;
            return false;
        }
        d = s->find(e.get());
        (void)driver;
        return d != ComponentStorage::npos;
    }
    ComponentStorage* driver() const { return s; }
};
} // namespace detail

template <>
struct TermFetch<Entity> {
    static constexpr bool is_data = true, required = false, names_disabled = false;
    using Item = Entity;
    bool init(const QueryContext&) { return true; }
    void align(const ComponentStorage*) {}
    ComponentStorage* driver() const { return nullptr; }
    bool probe(const EntityAt&, std::uint32_t, const ComponentStorage*, const QueryContext&) { return true; }
    Item fetch(const EntityAt& e, const QueryContext&) { return e.get(); }
};

template <class T>
struct TermFetch<const T&> : detail::StorageTerm<T> {
    static constexpr bool is_data = true, required = true, names_disabled = std::is_same_v<T, Disabled>;
    using Item = const T&;
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) { return this->locate(e, i, drv); }
    Item fetch(const EntityAt&, const QueryContext&) { return this->s->values[this->d]; }
};

template <class T>
struct TermFetch<Mut<T>> : detail::StorageTerm<T> {
    static_assert(!is_immutable<T>(), "immutable components have no Mut access");
    static constexpr bool is_data = true, required = true, names_disabled = std::is_same_v<T, Disabled>;
    using Item = Mut<T>;
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) { return this->locate(e, i, drv); }
    Item fetch(const EntityAt&, const QueryContext& ctx) {
        auto d = this->d;
        return Mut<T>(&this->s->values[d], &this->s->changed[d], &this->s->added[d], ctx.last_run, ctx.this_run);
    }
};

template <class T>
struct TermFetch<const T*> : detail::StorageTerm<T> {
    static constexpr bool is_data = true, required = false, names_disabled = std::is_same_v<T, Disabled>;
    using Item = const T*;
    ComponentStorage* driver() const { return nullptr; }
    bool init(const QueryContext& ctx) {
        detail::StorageTerm<T>::init(ctx);
        return true;
    }
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) {
        this->locate(e, i, drv);
        return true;
    }
    Item fetch(const EntityAt&, const QueryContext&) { return this->d == ComponentStorage::npos ? nullptr : &this->s->values[this->d]; }
};

template <class T>
struct TermFetch<std::optional<Mut<T>>> : detail::StorageTerm<T> {
    static constexpr bool is_data = true, required = false, names_disabled = std::is_same_v<T, Disabled>;
    using Item = std::optional<Mut<T>>;
    ComponentStorage* driver() const { return nullptr; }
    bool init(const QueryContext& ctx) {
        detail::StorageTerm<T>::init(ctx);
        return true;
    }
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) {
        this->locate(e, i, drv);
        return true;
    }
    Item fetch(const EntityAt&, const QueryContext& ctx) {
        auto d = this->d;
        if (d == ComponentStorage::npos) return std::nullopt;
        return Mut<T>(&this->s->values[d], &this->s->changed[d], &this->s->added[d], ctx.last_run, ctx.this_run);
    }
};

template <class T>
struct TermFetch<Has<T>> : detail::StorageTerm<T> {
    static constexpr bool is_data = true, required = false, names_disabled = std::is_same_v<T, Disabled>;
    using Item = bool;
    ComponentStorage* driver() const { return nullptr; }
    bool init(const QueryContext& ctx) {
        detail::StorageTerm<T>::init(ctx);
        return true;
    }
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) {
        this->locate(e, i, drv);
        return true;
    }
    Item fetch(const EntityAt&, const QueryContext&) { return this->d != ComponentStorage::npos; }
};

template <class T>
struct TermFetch<With<T>> : detail::StorageTerm<T> {
    static constexpr bool is_data = false, required = true, names_disabled = std::is_same_v<T, Disabled>;
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) { return this->locate(e, i, drv); }
};

template <class T>
struct TermFetch<Without<T>> : detail::StorageTerm<T> {
    static constexpr bool is_data = false, required = false, names_disabled = std::is_same_v<T, Disabled>;
    ComponentStorage* driver() const { return nullptr; }
    bool init(const QueryContext& ctx) {
        detail::StorageTerm<T>::init(ctx);
        return true;
    }
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext&) { return !this->locate(e, i, drv); }
};

template <class T>
struct TermFetch<Added<T>> : detail::StorageTerm<T> {
    static constexpr bool is_data = false, required = true, names_disabled = std::is_same_v<T, Disabled>;
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext& ctx) {
        return this->locate(e, i, drv) && tick_is_newer(this->s->added[this->d], ctx.last_run, ctx.this_run);
    }
};

template <class T>
struct TermFetch<Changed<T>> : detail::StorageTerm<T> {
    static constexpr bool is_data = false, required = true, names_disabled = std::is_same_v<T, Disabled>;
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext& ctx) {
        return this->locate(e, i, drv) && tick_is_newer(this->s->changed[this->d], ctx.last_run, ctx.this_run);
    }
};

template <class... Fs>
struct TermFetch<Or<Fs...>> {
    static constexpr bool is_data = false, required = false;
    static constexpr bool names_disabled = (TermFetch<Fs>::names_disabled || ...);
    std::tuple<TermFetch<Fs>...> parts;
    void align(const ComponentStorage*) {}
    bool init(const QueryContext& ctx) {
        std::apply([&](auto&... p) { (p.init(ctx), ...); }, parts);
        return true;
    }
    ComponentStorage* driver() const { return nullptr; }
    bool probe(const EntityAt& e, std::uint32_t, const ComponentStorage*, const QueryContext& ctx) {
        return std::apply([&](auto&... p) { return (p.probe(e, 0, nullptr, ctx) || ...); }, parts);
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
public:
    using Items = detail::AllItems<Ts...>;
    using Item = typename detail::Unwrap<Items>::type;
    static constexpr bool names_disabled = (TermFetch<Ts>::names_disabled || ...);

    Query(World& world, Tick last_run, Tick this_run) : ctx_{&world, last_run, this_run} {}

    class iterator {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = Item;
        iterator() = default;
        explicit iterator(const QueryContext& ctx) : ctx_(ctx) {
            bool possible = std::apply([&](auto&... f) { return (init_one(f) & ... & true); }, fetches_);
            disabled_ = names_disabled ? nullptr : ctx_.world->template typed_storage<Disabled>();
            if (disabled_ && disabled_->empty()) disabled_ = nullptr;
            if (!possible) {
                done_ = true;
                return;
            }
            std::apply([&](auto&... f) { (pick_driver(f), ...); }, fetches_);
            std::apply([&](auto&... f) { (f.align(driver_), ...); }, fetches_);
            end_ = driver_ ? driver_->size() : ctx_.world->entity_slots();
            at_.driver = driver_;
            pos_ = 0;
            seek();
        }
        Item operator*() { return unwrap(fetch_all(std::index_sequence_for<Ts...>{})); }
        iterator& operator++() {
            ++pos_;
            seek();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return done_; }
        Entity entity() const { return at_.get(); }

    private:
        // Points at slot `pos`; false for dead slots and disabled entities.
        bool at(std::size_t pos) {
            at_.pos = pos;
            if (!driver_) {
                at_.fixed = ctx_.world->entity_at_slot(pos);
                if (at_.fixed == Entity::PLACEHOLDER) return false;
            }
            return !(disabled_ && disabled_->contains(at_.get()));
        }
        template <class F>
        bool init_one(F& f) {
            bool ok = f.init(ctx_);
            return F::required ? ok : true;
        }
        template <class F>
        void pick_driver(F& f) {
            if constexpr (F::required) {
                auto* s = f.driver();
                if (s && (!driver_ || s->size() < driver_->size())) driver_ = s;
            }
        }
        void seek() {
            for (; pos_ < end_; ++pos_) {
                if (!at(pos_)) continue;
                std::uint32_t i = std::uint32_t(pos_);
                bool ok = std::apply([&](auto&... f) { return (f.probe(at_, i, driver_, ctx_) && ...); }, fetches_);
                if (ok) return;
            }
            done_ = true;
        }
        template <std::size_t... I>
        Items fetch_all(std::index_sequence<I...>) {
            return std::tuple_cat(fetch_one<I>()...);
        }
        template <std::size_t I>
        auto fetch_one() {
            using F = std::tuple_element_t<I, std::tuple<TermFetch<Ts>...>>;
            if constexpr (F::is_data)
                return std::tuple<typename F::Item>(std::get<I>(fetches_).fetch(at_, ctx_));
            else
                return std::tuple<>();
        }
        static Item unwrap(Items&& items) {
            if constexpr (std::tuple_size_v<Items> == 1)
                return std::get<0>(std::move(items));
            else
                return std::move(items);
        }

        QueryContext ctx_{};
        std::tuple<TermFetch<Ts>...> fetches_{};
        ComponentStorage* driver_ = nullptr;
        const ComponentStorage* disabled_ = nullptr;
        std::size_t pos_ = 0, end_ = 0;
        EntityAt at_{};
        bool done_ = false;
    };

    iterator begin() const { return iterator(ctx_); }
    template <class F>
    void for_each(F&& f) const {
        for (auto it = begin(); it != end(); ++it) f(*it);
    }
    std::default_sentinel_t end() const { return {}; }
    Query& iter() { return *this; }

    // The item of one entity, or nothing when it does not match.
    OptionalItem<Item> get(Entity e) const {
        if (!ctx_.world->contains(e)) return std::nullopt;
        std::tuple<TermFetch<Ts>...> fetches;
        EntityAt at{nullptr, 0, e};
        bool ok = std::apply([&](auto&... f) { return ((f.init(ctx_), f.probe(at, 0, nullptr, ctx_)) && ...); }, fetches);
        if (!ok) return std::nullopt;
        if constexpr (!names_disabled) {
            if (ctx_.world->template has<Disabled>(e)) return std::nullopt;
        }
        return fetch_from(fetches, at, std::index_sequence_for<Ts...>{});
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
        for (auto it = begin(); it != end(); ++it) ++n;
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
    template <std::size_t... I>
    Item fetch_from(std::tuple<TermFetch<Ts>...>& fetches, const EntityAt& e, std::index_sequence<I...>) const {
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using F = std::tuple_element_t<J, std::tuple<TermFetch<Ts>...>>;
            if constexpr (F::is_data)
                return std::tuple<typename F::Item>(std::get<J>(fetches).fetch(e, ctx_));
            else
                return std::tuple<>();
        };
        Items items = std::tuple_cat(one(std::integral_constant<std::size_t, I>{})...);
        if constexpr (std::tuple_size_v<Items> == 1)
            return std::get<0>(std::move(items));
        else
            return items;
    }

    QueryContext ctx_;
};

} // namespace engine::ecs
