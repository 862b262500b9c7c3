#include "engine/pathfind/grid_reach.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace engine::pathfind {

namespace {

// Steps of this cost or more wait in an ordered side queue instead of widening the ring: the ring
// has a bucket for every cost in reach, and a wild step cost must not make it huge.
constexpr std::uint32_t RING_CAP = 1u << 12;

struct Far {
    std::uint32_t cost;
    std::uint32_t order;
    std::uint32_t cell;
    bool operator>(const Far& o) const { return cost != o.cost ? cost > o.cost : order > o.order; }
};

// Buckets for the costs cur … cur + size − 1, one cost per bucket: bucket (c & mask) holds cost c.
// A cell is queued again only when its cost drops, so an entry whose cost no longer matches the
// cell's is stale and skipped when its bucket comes up.
class BucketQueue {
  public:
    explicit BucketQueue(std::uint32_t cur) : ring_(4), cur_(cur) {}

    std::uint32_t current() const { return cur_; }
    bool empty() const { return queued_ == 0 && far_.empty(); }

    void push(std::uint32_t cell, std::uint32_t cost) {
        const std::uint32_t gap = cost - cur_;
        if (gap >= RING_CAP) {
            far_.push_back(Far{cost, order_++, cell});
            std::push_heap(far_.begin(), far_.end(), std::greater<>{});
            return;
        }
        if (gap > mask_)
            grow(gap);
        ring_[cost & mask_].push_back(cell);
        ++queued_;
    }

    // Moves to the next cost that may hold entries and brings the side queue's entries that now
    // fall inside the ring over to it. `cost` tells which side-queue entries are still live.
    void advance(const std::vector<std::uint32_t>& cost) {
        ring_[cur_ & mask_].clear();
        ++cur_;
        if (queued_ == 0 && !far_.empty())
            cur_ = far_.front().cost;
        while (!far_.empty() && far_.front().cost - cur_ < RING_CAP) {
            const Far f = far_.front();
            std::pop_heap(far_.begin(), far_.end(), std::greater<>{});
            far_.pop_back();
            if (cost[f.cell] == f.cost)
                push(f.cell, f.cost);
        }
    }

    // The current bucket; it may grow (zero-cost steps) or move to another slot (a longer step
    // widens the ring) while it is walked, so walk it by index through this call.
    std::vector<std::uint32_t>& bucket() { return ring_[cur_ & mask_]; }
    void popped() { --queued_; }

  private:
    void grow(std::uint32_t gap) {
        std::uint32_t size = static_cast<std::uint32_t>(ring_.size()) * 2;
        while (size <= gap)
            size *= 2;
        std::vector<std::vector<std::uint32_t>> bigger(size);
        for (std::uint32_t b = 0; b <= mask_; ++b) {
            const std::uint32_t held = cur_ + ((b - cur_) & mask_);
            bigger[held & (size - 1)] = std::move(ring_[b]);
        }
        ring_.swap(bigger);
        mask_ = size - 1;
    }

    std::vector<std::vector<std::uint32_t>> ring_;
    std::uint32_t mask_ = 3;
    std::uint32_t cur_ = 0;
    std::uint64_t queued_ = 0;
    std::vector<Far> far_;
    std::uint32_t order_ = 0;
};

} // namespace

GridReach::GridReach(std::uint32_t cells) : cells_(cells) {}

void GridReach::run_with(std::span<const GridStep> seeds, std::uint32_t limit, ExpandFn expand,
                         void* context) {
    cost_.assign(cells_, UNREACHED);
    parent_.assign(cells_, NO_PARENT);
    settled_ = 0;
    // UNREACHED marks a cell never reached, so no cost may equal it.
    limit = std::min(limit, UNREACHED - 1);

    std::uint32_t first = UNREACHED;
    for (const GridStep& s : seeds)
        if (s.cell < cells_ && s.cost <= limit)
            first = std::min(first, s.cost);
    if (first == UNREACHED)
        return;
    BucketQueue open(first);
    for (const GridStep& s : seeds)
        if (s.cell < cells_ && s.cost <= limit && s.cost < cost_[s.cell]) {
            cost_[s.cell] = s.cost;
            open.push(s.cell, s.cost);
        }

    GridStep steps[MAX_STEPS];
    while (!open.empty()) {
        const std::uint32_t cur = open.current();
        for (std::size_t i = 0; i < open.bucket().size(); ++i) {
            const std::uint32_t cell = open.bucket()[i];
            open.popped();
            if (cost_[cell] != cur)
                continue;
            ++settled_;
            const std::uint32_t count = std::min(expand(context, cell, steps), MAX_STEPS);
            for (std::uint32_t k = 0; k < count; ++k) {
                const GridStep s = steps[k];
                if (s.cell >= cells_)
                    continue;
                const std::uint64_t c = std::uint64_t(cur) + s.cost;
                if (c > limit || c >= cost_[s.cell])
                    continue;
                cost_[s.cell] = static_cast<std::uint32_t>(c);
                parent_[s.cell] = cell;
                open.push(s.cell, static_cast<std::uint32_t>(c));
            }
        }
        open.advance(cost_);
    }
}

} // namespace engine::pathfind
