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

template <class... Terms>
struct QueryTerms {};

template <class D>
concept NamedQueryData = requires { typename D::query_terms; };

namespace detail {
template <class D, class Terms = typename D::query_terms>
struct NamedFetch;

template <class D, class... Ts>
struct NamedFetch<D, QueryTerms<Ts...>> {
    static_assert((TermFetch<Ts>::is_data && ...), "named query data lists data terms only");
    static constexpr bool is_data = true;
    static constexpr bool names_disabled = (TermFetch<Ts>::names_disabled || ...);
    static constexpr bool per_row = (TermFetch<Ts>::per_row || ...);
    using Item = D;

    std::tuple<TermFetch<Ts>...> parts;

    static bool matches(const Table& t) { return (TermFetch<Ts>::matches(t) && ...); }
    void set_table(const QueryContext& ctx, Table& t) {
        std::apply([&](auto&... p) { (p.set_table(ctx, t), ...); }, parts);
    }
    bool test(std::uint32_t row) {
        return std::apply([&](auto&... p) { return ((!std::decay_t<decltype(p)>::per_row || p.test(row)) && ...); },
                          parts);
    }
    Item fetch(std::uint32_t row) {
        return std::apply([&](auto&... p) { return D{p.fetch(row)...}; }, parts);
    }
};
} // namespace detail

template <NamedQueryData D>
struct TermFetch<D> : detail::NamedFetch<D> {};

} // namespace engine::ecs
