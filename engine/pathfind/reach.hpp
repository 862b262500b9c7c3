#pragma once
// A uniform-cost (Dijkstra) reach iterator over any node type: `next()` yields every node reachable
// from the start exactly once, in order of non-decreasing total cost, with the node it was reached
// from (none for the start). The caller stops whenever it has seen enough.
//
//   engine::pathfind::Reach<Tile, std::int32_t, TileHash> reach(start, successors);
//   while (auto step = reach.next()) { ... step->node, step->cost, step->parent ... }
#include "engine/pathfind/node_table.hpp"

#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace engine::pathfind {

template <class N, class C> struct Reached {
    N node;
    C cost{};
    std::optional<N> parent;
};

// `Successors` is called as successors(node, emit) and calls emit(next, step_cost) per neighbour.
template <class N, class C, class Hash = std::hash<N>, class Eq = std::equal_to<N>,
          class Successors = std::function<void(const N&, const std::function<void(const N&, C)>&)>>
class Reach {
  public:
    Reach(const N& start, Successors successors, std::size_t expected_nodes = 256)
        : successors_(std::move(successors)), table_(expected_nodes) {
        cost_.reserve(expected_nodes);
        parent_.reserve(expected_nodes);
        closed_.reserve(expected_nodes);
        bool inserted = false;
        std::uint32_t s = table_.insert(start, inserted);
        cost_.push_back(C{});
        parent_.push_back(Table::NONE);
        closed_.push_back(false);
        open_.push(Open{C{}, s});
    }

    std::optional<Reached<N, C>> next() {
        while (!open_.empty()) {
            Open top = open_.top();
            open_.pop();
            if (closed_[top.slot] || top.cost != cost_[top.slot])
                continue;
            closed_[top.slot] = true;
            const N node = table_.node(top.slot);
            const std::uint32_t from = top.slot;
            successors_(node, [&](const N& next, C step) {
                C c = top.cost + step;
                bool fresh = false;
                std::uint32_t s = table_.insert(next, fresh);
                if (fresh) {
                    cost_.push_back(c);
                    parent_.push_back(from);
                    closed_.push_back(false);
                } else if (closed_[s] || !(c < cost_[s])) {
                    return;
                } else {
                    cost_[s] = c;
                    parent_[s] = from;
                }
                open_.push(Open{c, s});
            });
            std::optional<N> parent;
            if (parent_[top.slot] != Table::NONE)
                parent = table_.node(parent_[top.slot]);
            return Reached<N, C>{node, top.cost, parent};
        }
        return std::nullopt;
    }

  private:
    using Table = detail::NodeTable<N, Hash, Eq>;
    // Equal costs come out in the order they were first queued.
    struct Open {
        C cost;
        std::uint32_t slot;
        bool operator>(const Open& o) const { return cost != o.cost ? cost > o.cost : slot > o.slot; }
    };

    Successors successors_;
    Table table_;
    std::vector<C> cost_;
    std::vector<std::uint32_t> parent_;
    std::vector<bool> closed_;
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open_;
};

template <class N, class C, class Hash = std::hash<N>, class Eq = std::equal_to<N>, class Successors>
Reach<N, C, Hash, Eq, std::decay_t<Successors>> make_reach(const N& start, Successors&& successors,
                                                           std::size_t expected_nodes = 256) {
    return Reach<N, C, Hash, Eq, std::decay_t<Successors>>(start, std::forward<Successors>(successors),
                                                           expected_nodes);
}

} // namespace engine::pathfind
