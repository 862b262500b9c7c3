#pragma once
// A flat open-addressing table from search nodes to dense slots, shared by the searches: nodes are
// numbered in the order they are first seen, so per-node data lives in plain vectors.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace engine::pathfind::detail {

template <class N, class Hash = std::hash<N>, class Eq = std::equal_to<N>> class NodeTable {
  public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    explicit NodeTable(std::size_t expected = 64) {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        slots_.assign(cap, Slot{});
        nodes_.reserve(expected);
    }

    // The slot of `node`, or NONE when it was never inserted.
    std::uint32_t find(const N& node) const {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = spread(node) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.index == NONE)
                return NONE;
            if (eq_(s.node, node))
                return s.index;
        }
    }

    // The slot of `node`, numbering it when new; `inserted` tells which.
    std::uint32_t insert(const N& node, bool& inserted) {
        if ((nodes_.size() + 1) * 2 > slots_.size())
            grow();
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = spread(node) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.index == NONE) {
                s.index = static_cast<std::uint32_t>(nodes_.size());
                s.node = node;
                nodes_.push_back(node);
                inserted = true;
                return s.index;
            }
            if (eq_(s.node, node)) {
                inserted = false;
                return s.index;
            }
        }
    }

    const N& node(std::uint32_t slot) const { return nodes_[slot]; }
    std::size_t size() const { return nodes_.size(); }

  private:
    // Fibonacci mixing: tile hashes that differ only in their low bits still spread.
    std::size_t spread(const N& node) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash_(node)) * 0x9E3779B97F4A7C15ull) >>
                                        17);
    }
    void grow() {
        std::vector<Slot> bigger(slots_.size() * 2, Slot{});
        slots_.swap(bigger);
        std::size_t mask = slots_.size() - 1;
        for (std::uint32_t s = 0; s < nodes_.size(); ++s) {
            std::size_t i = spread(nodes_[s]) & mask;
            while (slots_[i].index != NONE)
                i = (i + 1) & mask;
            slots_[i] = Slot{nodes_[s], s};
        }
    }

    // The key is kept beside its number so that a probe touches one cache line.
    struct Slot {
        N node{};
        std::uint32_t index = NONE;
    };
    std::vector<Slot> slots_;
    std::vector<N> nodes_;
    [[no_unique_address]] Hash hash_{};
    [[no_unique_address]] Eq eq_{};
};

} // namespace engine::pathfind::detail
