#pragma once
// Named query data: a struct whose members are the items of a fixed set of query terms, usable as
// one term of a Query, alone or beside others. The struct lists its terms in order, one per member:
//
//   struct ActionPointQuery {
//       const ActionPoints& allowance;
//       Mut<ActionPointState> points_left;
//       using query_terms = engine::ecs::QueryTerms<const ActionPoints&, Mut<ActionPointState>>;
//   };
//   void spend(Query<Entity, const GridSpeed&, ActionPointQuery> actors);
//
// It matches the entities that every required term matches; its item is the struct built from the
// terms' items. Only data terms may be listed.

#include <tuple>

#include "engine/ecs/query.hpp"

namespace engine::ecs {

template <class... Terms> struct QueryTerms {};

template <class D>
concept NamedQueryData = requires {
    typename D::query_terms;
};

namespace detail {
template <class D, class Terms = typename D::query_terms> struct NamedFetch;

template <class D, class... Ts> struct NamedFetch<D, QueryTerms<Ts...>> {
    static_assert((TermFetch<Ts>::is_data && ...), "named query data lists data terms only");
    static constexpr bool is_data = true;
    static constexpr bool required = (TermFetch<Ts>::required || ...);
    static constexpr bool names_disabled = (TermFetch<Ts>::names_disabled || ...);
    using Item = D;

    std::tuple<TermFetch<Ts>...> parts;

    bool init(const QueryContext& ctx) {
        // Every part is initialised; the term is possible when each required part is.
        return std::apply([&](auto&... p) { return ((init_part(p, ctx)) & ... & true); }, parts);
    }
    void align(const ComponentStorage* driver) {
        std::apply([&](auto&... p) { (p.align(driver), ...); }, parts);
    }
    // The smallest storage among the required parts drives the walk.
    ComponentStorage* driver() const {
        ComponentStorage* best = nullptr;
        std::apply([&](const auto&... p) { (pick(p, best), ...); }, parts);
        return best;
    }
    bool probe(const EntityAt& e, std::uint32_t i, const ComponentStorage* drv, const QueryContext& ctx) {
        return std::apply([&](auto&... p) { return (p.probe(e, i, drv, ctx) && ...); }, parts);
    }
    Item fetch(const EntityAt& e, const QueryContext& ctx) {
        return std::apply([&](auto&... p) { return D{p.fetch(e, ctx)...}; }, parts);
    }

  private:
    template <class F> static bool init_part(F& f, const QueryContext& ctx) {
        bool ok = f.init(ctx);
        return F::required ? ok : true;
    }
    template <class F> static void pick(const F& f, ComponentStorage*& best) {
        if constexpr (F::required) {
            ComponentStorage* s = f.driver();
            if (s && (!best || s->size() < best->size()))
                best = s;
        }
    }
};
} // namespace detail

template <NamedQueryData D> struct TermFetch<D> : detail::NamedFetch<D> {};

} // namespace engine::ecs
