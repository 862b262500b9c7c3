#include "engine/render/ui_batch.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

constexpr float CELL = 32.0f;              // logical pixels per grid cell, at least
constexpr std::uint32_t MAX_CELLS = 256;   // per side, however far the quads spread
constexpr std::uint32_t WIDE_CELLS = 64;   // a quad over more cells is kept in one list instead
// How many later batches a quad may pass to join an earlier one; past that it starts a new batch.
constexpr std::size_t MAX_PASSED = 64;

bool empty(const Rect& r) { return !(r.min.x < r.max.x && r.min.y < r.max.y); }

// Positive-area overlap: rectangles that only touch share no pixel, and an empty one none at all.
bool overlaps(const Rect& a, const Rect& b) {
    return !empty(a) && !empty(b) && a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y &&
           b.min.y < a.max.y;
}

} // namespace

void UiBatcher::push(const QuadInstance& quad, TextureId texture, const std::optional<Rect>& clip, Rect bounds) {
    // NaN bounds compare false everywhere: count such a quad as covering everything. Bounds that
    // are empty (cut away by a clip) cover nothing.
    if (std::isnan(bounds.min.x) || std::isnan(bounds.min.y) || std::isnan(bounds.max.x) || std::isnan(bounds.max.y))
        bounds = {{-1e30f, -1e30f}, {1e30f, 1e30f}};
    items_.push_back({quad, texture, clip, bounds});
}

std::uint32_t UiBatcher::cell_index(float v, float origin, float inverse_size, std::uint32_t count) {
    const float c = (v - origin) * inverse_size;
    if (!(c > 0.0f)) return 0;
    return c >= float(count - 1) ? count - 1 : std::uint32_t(c); // truncation is floor here
}

UiBatcher::CellRange UiBatcher::cells_of(const Rect& r) const {
    return {cell_index(r.min.x, origin_.x, inverse_cell_.x, columns_),
            cell_index(r.min.y, origin_.y, inverse_cell_.y, rows_),
            cell_index(r.max.x, origin_.x, inverse_cell_.x, columns_),
            cell_index(r.max.y, origin_.y, inverse_cell_.y, rows_)};
}

std::int64_t UiBatcher::latest_overlap(const Rect& r) const {
    std::int64_t latest = -1;
    if (empty(r)) return latest;
    for (const Placed& p : wide_)
        if (p.group > latest && overlaps(p.bounds, r)) latest = p.group;
    const CellRange c = cells_of(r);
    for (std::uint32_t y = c.y0; y <= c.y1; ++y)
        for (std::uint32_t x = c.x0; x <= c.x1; ++x)
            for (const Placed& p : cells_[std::size_t(y) * columns_ + x])
                if (p.group > latest && overlaps(p.bounds, r)) latest = p.group;
    return latest;
}

void UiBatcher::place(const Rect& r, std::uint32_t group) {
    if (empty(r)) return;
    const CellRange c = cells_of(r);
    if (std::uint64_t(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > WIDE_CELLS) {
        wide_.push_back({r, group});
        return;
    }
    for (std::uint32_t y = c.y0; y <= c.y1; ++y)
        for (std::uint32_t x = c.x0; x <= c.x1; ++x) cells_[std::size_t(y) * columns_ + x].push_back({r, group});
}

void UiBatcher::finish(bool group_by_texture, std::vector<QuadInstance>& quads, std::vector<UiBatch>& batches) {
    // The grid spans what the quads cover (quads beyond a huge extent share the border cells).
    Rect extent{{0, 0}, {0, 0}};
    bool first = true;
    for (const Item& it : items_) {
        const Rect& r = it.bounds;
        if (empty(r) || !(std::fabs(r.min.x) < 1e6f && std::fabs(r.max.x) < 1e6f && std::fabs(r.min.y) < 1e6f &&
                          std::fabs(r.max.y) < 1e6f))
            continue;
        extent = first ? r : Rect{{std::min(extent.min.x, r.min.x), std::min(extent.min.y, r.min.y)},
                                  {std::max(extent.max.x, r.max.x), std::max(extent.max.y, r.max.y)}};
        first = false;
    }
    auto side = [](float length, float& inverse) {
        const float cell = std::max(CELL, length / float(MAX_CELLS));
        inverse = 1.0f / cell;
        return std::clamp(std::uint32_t(std::ceil(length / cell)), 1u, MAX_CELLS);
    };
    origin_ = extent.min;
    columns_ = side(extent.width(), inverse_cell_.x);
    rows_ = side(extent.height(), inverse_cell_.y);
    cells_.resize(std::size_t(columns_) * rows_);
    for (auto& cell : cells_) cell.clear();
    wide_.clear();
    group_count_ = 0;

    for (std::uint32_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        std::size_t target = group_count_;
        const bool same_as_last = group_count_ > 0 && groups_[group_count_ - 1].texture == it.texture &&
                                  groups_[group_count_ - 1].clip == it.clip;
        if (same_as_last) {
            target = group_count_ - 1; // drawn right after its predecessor either way
        } else if (group_count_ > 0) {
            if (group_by_texture) {
                // Any batch of the quad's texture and clip from the latest one it overlaps on will do.
                const std::int64_t latest = latest_overlap(it.bounds);
                std::size_t stop = group_count_ > MAX_PASSED ? group_count_ - MAX_PASSED : 0;
                if (latest >= 0) stop = std::max(stop, std::size_t(latest));
                for (std::size_t g = group_count_; g-- > stop;) {
                    if (groups_[g].texture == it.texture && groups_[g].clip == it.clip) {
                        target = g;
                        break;
                    }
                }
            }
        }
        if (target == group_count_) {
            if (group_count_ == groups_.size()) groups_.emplace_back();
            Group& g = groups_[group_count_++];
            g.texture = it.texture;
            g.clip = it.clip;
            g.members.clear();
        }
        groups_[target].members.push_back(i);
        if (group_by_texture) place(it.bounds, std::uint32_t(target));
    }
    for (std::size_t g = 0; g < group_count_; ++g) {
        const Group& grp = groups_[g];
        batches.push_back({grp.texture, std::uint32_t(quads.size()), std::uint32_t(grp.members.size()), grp.clip});
        for (std::uint32_t m : grp.members) quads.push_back(items_[m].quad);
    }
    items_.clear();
}

} // namespace engine::render
