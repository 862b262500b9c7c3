#pragma once
// A* over any node type. The caller gives the successors of a node (through a callback, so no list
// is built per node), an admissible heuristic and a success test; the result is the node list from
// the start to the first node that passes the test, with its total cost, or nothing.
//
//   auto found = engine::pathfind::astar<Tile, std::int32_t, TileHash>(
//       start, [&](Tile t, auto&& emit) { for (...) emit(next, 1); },
//       [&](Tile t) { return manhattan(t, goal); }, [&](Tile t) { return t == goal; });
#include "engine/pathfind/node_table.hpp"

#include <algorithm>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace engine::pathfind {

template <class N, class C> struct PathResult {
    std::vector<N> nodes; // start first, goal last
    C cost{};
};

template <class N, class C, class Hash = std::hash<N>, class Eq = std::equal_to<N>, class Successors,
          class Heuristic, class Success>
std::optional<PathResult<N, C>> astar(const N& start, Successors&& successors, Heuristic&& heuristic,
                                      Success&& success, std::size_t expected_nodes = 256) {
    using Table = detail::NodeTable<N, Hash, Eq>;
    constexpr std::uint32_t NONE = Table::NONE;
    Table table(expected_nodes);
    std::vector<C> cost;
    std::vector<std::uint32_t> parent;
    std::vector<bool> closed;
    cost.reserve(expected_nodes);
    parent.reserve(expected_nodes);
    closed.reserve(expected_nodes);

    // Open entries: (estimated total, cost so far, slot); smallest estimate first, then the entry
    // that has come furthest, which walks straight towards the goal through ties.
    struct Open {
        C f;
        C g;
        std::uint32_t slot;
        bool operator>(const Open& o) const {
            if (f != o.f)
                return f > o.f;
            if (g != o.g)
                return g < o.g;
            return slot > o.slot;
        }
    };
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;

    bool inserted = false;
    std::uint32_t first = table.insert(start, inserted);
    cost.push_back(C{});
    parent.push_back(NONE);
    closed.push_back(false);
    open.push(Open{heuristic(start), C{}, first});

    while (!open.empty()) {
        Open top = open.top();
        open.pop();
        if (closed[top.slot] || top.g != cost[top.slot])
            continue;
        const N current = table.node(top.slot);
        if (success(current)) {
            PathResult<N, C> result;
            result.cost = top.g;
            for (std::uint32_t s = top.slot; s != NONE; s = parent[s])
                result.nodes.push_back(table.node(s));
            std::reverse(result.nodes.begin(), result.nodes.end());
            return result;
        }
        closed[top.slot] = true;
        const C base = top.g;
        const std::uint32_t from = top.slot;
        successors(current, [&](const N& next, C step) {
            C g = base + step;
            bool fresh = false;
            std::uint32_t s = table.insert(next, fresh);
            if (fresh) {
                cost.push_back(g);
                parent.push_back(from);
                closed.push_back(false);
            } else if (closed[s] || !(g < cost[s])) {
                return;
            } else {
                cost[s] = g;
                parent[s] = from;
            }
            open.push(Open{g + heuristic(next), g, s});
        });
    }
    return std::nullopt;
}

} // namespace engine::pathfind
