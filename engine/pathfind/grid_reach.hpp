#pragma once
// A uniform-cost (Dijkstra) search over a grid whose cells the caller numbers 0 … cells − 1, for
// small non-negative integer step costs. Costs and parents live in flat arrays indexed by cell and
// the open cells in a bucket queue (one bucket per cost, reused round a ring), so nothing is
// hashed and nothing is sorted; reach maps are searched every AI turn.
//
//   engine::pathfind::GridReach reach(cells);
//   const engine::pathfind::GridStep seed{start, 0};
//   reach.run({&seed, 1}, limit, [&](std::uint32_t cell, engine::pathfind::GridStep* out) {
//       ... write up to GridReach::MAX_STEPS steps ...; return count; });
//   reach.cost(cell), reach.parent(cell)
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace engine::pathfind {

// A step into `cell` costing `cost`; as a seed, a cell that starts at total cost `cost`.
struct GridStep {
    std::uint32_t cell = 0;
    std::uint32_t cost = 0;
};

class GridReach {
  public:
    static constexpr std::uint32_t UNREACHED = 0xFFFFFFFFu;
    static constexpr std::uint32_t NO_PARENT = 0xFFFFFFFFu;
    // The most steps one expansion may write.
    static constexpr std::uint32_t MAX_STEPS = 8;

    explicit GridReach(std::uint32_t cells);

    // Settles every cell reachable from the seeds at a total cost of at most `limit` (seeds have no
    // parent). `expand(cell, out)` writes the steps out of a settled cell into `out` and returns
    // how many; it is called once per settled cell, in order of non-decreasing cost. Equal costs
    // settle in the order they were queued, which for unit steps is breadth-first order: the order
    // cells were first reached. Steps to cells past the grid are ignored.
    template <class Expand> void run(std::span<const GridStep> seeds, std::uint32_t limit, Expand&& expand) {
        using E = std::remove_reference_t<Expand>;
        run_with(seeds, limit, &call<E>, const_cast<void*>(static_cast<const void*>(&expand)));
    }

    std::uint32_t cells() const { return cells_; }
    // The total cost of a cell, or UNREACHED.
    std::uint32_t cost(std::uint32_t cell) const { return cost_[cell]; }
    // The cell a reached cell was reached from, or NO_PARENT for a seed (and an unreached cell).
    std::uint32_t parent(std::uint32_t cell) const { return parent_[cell]; }
    // How many cells the last run settled.
    std::uint32_t settled() const { return settled_; }

    // Hand the per-cell arrays of the last run to a result that keeps them; cost() and parent() may
    // not be asked afterwards, until the next run.
    std::vector<std::uint32_t> take_costs() { return std::move(cost_); }
    std::vector<std::uint32_t> take_parents() { return std::move(parent_); }

  private:
    using ExpandFn = std::uint32_t (*)(void* context, std::uint32_t cell, GridStep* out);
    template <class E> static std::uint32_t call(void* context, std::uint32_t cell, GridStep* out) {
        return static_cast<std::uint32_t>((*static_cast<E*>(context))(cell, out));
    }
    void run_with(std::span<const GridStep> seeds, std::uint32_t limit, ExpandFn expand, void* context);

    std::uint32_t cells_ = 0;
    std::vector<std::uint32_t> cost_;
    std::vector<std::uint32_t> parent_;
    std::uint32_t settled_ = 0;
};

} // namespace engine::pathfind
