/*
 * Files sprite quads into a grid of chunks by the centre of their bounds, and orders changed
 * chunks for drawing. Setting and removing sprites only edits a chunk's entries and marks it;
 * sort_changed later writes the marked chunks into their blocks and rebuilds their runs, so both
 * are out of date until it is called. where_ maps an owner to its chunk and slot and has to follow
 * an entry whenever it moves.
 */
#include "engine/render/sprite_chunks.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

Rect hull(const Rect& a, const Rect& b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

// Widens the chunk's bounds and depth range to take in an entry; the first entry sets them.
void take_in(SpriteChunks::Chunk& c, const Rect& bounds, float z, bool first) {
    if (first) {
        c.bounds = bounds;
        c.z_min = c.z_max = z;
    } else {
        c.bounds = hull(c.bounds, bounds);
        c.z_min = std::min(c.z_min, z);
        c.z_max = std::max(c.z_max, z);
    }
}

// A finite cell for any centre: NaN and far-away sprites share the outermost cells.
std::int64_t cell_of(float v) {
    // Floor rather than truncation keeps the cells around zero the same size: 300 falls in cell 2
    // and -10 in cell -1.
    const float c = std::floor(v / SpriteChunks::CHUNK_SIZE);
    // Negated so that NaN, which fails any ordered comparison, ends up here. Both limits fit in 32
    // bits, so chunk_at can pack two cells into one key without clashes.
    if (!(c > -1e9f)) return -1000000000;
    if (!(c < 1e9f)) return 1000000000;
    return std::int64_t(c);
}

} // namespace

Rect quad_bounds(const QuadInstance& q) {
    // The axes may be rotated or point backwards, so the origin need not be the minimum: origin x
    // 10 with an x axis of -4 spans 6 to 10.
    const float xs[4] = {q.origin[0], q.origin[0] + q.x_axis[0], q.origin[0] + q.y_axis[0],
                         q.origin[0] + q.x_axis[0] + q.y_axis[0]};
    const float ys[4] = {q.origin[1], q.origin[1] + q.x_axis[1], q.origin[1] + q.y_axis[1],
                         q.origin[1] + q.x_axis[1] + q.y_axis[1]};
    return {{std::min({xs[0], xs[1], xs[2], xs[3]}), std::min({ys[0], ys[1], ys[2], ys[3]})},
            {std::max({xs[0], xs[1], xs[2], xs[3]}), std::max({ys[0], ys[1], ys[2], ys[3]})}};
}

SpriteChunks::SpriteChunks() { texts_.block = blocks_.add_block(); }

std::uint32_t SpriteChunks::chunk_at(std::int64_t x, std::int64_t y) {
    const std::uint64_t key = (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y);
    // Offers the index the new chunk is about to get. Chunks are dropped only by clear, so stored
    // indices hold until then.
    auto [it, added] = by_cell_.try_emplace(key, std::uint32_t(chunks_.size()));
    if (added) {
        Chunk& c = chunks_.emplace_back();
        c.cell_x = x;
        c.cell_y = y;
        c.block = blocks_.add_block();
    }
    return it->second;
}

void SpriteChunks::mark(std::uint32_t chunk) {
    Chunk& c = chunk == TEXTS ? texts_ : chunks_[chunk];
    // Keeps a chunk in changed_ at most once, however many of its sprites change.
    if (c.dirty) return;
    c.dirty = true;
    changed_.push_back(chunk);
}

void SpriteChunks::set(ecs::Entity owner, const QuadInstance& quad, float z, TextureId texture) {
    ++generation_;
    const Rect b = quad_bounds(quad);
    const std::int64_t cx = cell_of((b.min.x + b.max.x) * 0.5f), cy = cell_of((b.min.y + b.max.y) * 0.5f);
    if (auto it = where_.find(owner); it != where_.end()) {
        Chunk& old = chunks_[it->second.chunk];
        if (old.cell_x == cx && old.cell_y == cy) {
            // Stays where it is, so equal-depth neighbours keep their order.
            old.entries[it->second.slot] = Entry{quad, z, texture, b, owner};
            // This only widens; the old quad's extent stays in the bounds until the chunk is
            // compacted.
            take_in(old, b, z, false);
            mark(it->second.chunk);
            return;
        }
        remove(owner);
    }
    // May grow chunks_ and move the chunks in memory, so the reference is taken afterwards.
    const std::uint32_t ci = chunk_at(cx, cy);
    Chunk& c = chunks_[ci];
    c.entries.push_back(Entry{quad, z, texture, b, owner});
    ++c.live;
    // live is already raised, so a sum of 1 means a sole entry, which overwrites stale bounds.
    take_in(c, b, z, c.live + c.holes == 1);
    where_[owner] = Place{ci, std::uint32_t(c.entries.size() - 1)};
    mark(ci);
}

void SpriteChunks::remove(ecs::Entity owner) {
    auto it = where_.find(owner);
    if (it == where_.end()) return;
    ++generation_;
    const Place p = it->second;
    where_.erase(it);
    Chunk& c = chunks_[p.chunk];
    // Leaving a hole instead of erasing keeps the slots of the chunk's other sprites right.
    c.entries[p.slot].owner = ecs::Entity::PLACEHOLDER;
    --c.live;
    ++c.holes;
    mark(p.chunk);
    // With 10 live entries this runs at 17 holes, with 40 live at 41.
    if (c.holes > 16 && c.holes > c.live) compact(p.chunk);
}

// Drops the holes, keeping the order of what is left, and fits bounds and depths again.
void SpriteChunks::compact(std::uint32_t chunk) {
    Chunk& c = chunks_[chunk];
    std::size_t out = 0;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        if (c.entries[i].owner == ecs::Entity::PLACEHOLDER) continue;
        if (out != i) c.entries[out] = c.entries[i];
        where_[c.entries[out].owner].slot = std::uint32_t(out);
        take_in(c, c.entries[out].bounds, c.entries[out].z, out == 0);
        ++out;
    }
    c.entries.resize(out);
    c.holes = 0;
}

void SpriteChunks::set_texts(const std::vector<Entry>& quads) {
    ++generation_;
    // sort skips entries owned by PLACEHOLDER, so a text quad needs some other owner to be drawn.
    texts_.entries = quads;
    texts_.live = quads.size();
    for (std::size_t i = 0; i < quads.size(); ++i) take_in(texts_, quads[i].bounds, quads[i].z, i == 0);
    mark(TEXTS);
}

void SpriteChunks::clear() {
    ++generation_;
    chunks_.clear();
    by_cell_.clear();
    where_.clear();
    changed_.clear();
    blocks_.clear();
    texts_.block = blocks_.add_block();
    // changed_ was just emptied; with the flag still set, mark would return early and the texts'
    // new block would stay empty.
    texts_.dirty = false;
    mark(TEXTS);
}

void SpriteChunks::sort_changed() {
    for (std::uint32_t i : changed_) sort(i == TEXTS ? texts_ : chunks_[i]);
    changed_.clear();
}

// Orders the chunk's quads as SpriteBatcher would (depth, then texture, then arrival) into its
// block. Chunks mostly arrive in order already (a tile layer is one depth and one texture), so
// they are only checked.
void SpriteChunks::sort(Chunk& c) {
    c.dirty = false;
    keys_.clear();
    order_.clear();
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const Entry& e = c.entries[i];
        if (e.owner == ecs::Entity::PLACEHOLDER) continue;
        keys_.push_back((std::uint64_t(sortable_float_bits(e.z)) << 32) | e.texture);
        order_.push_back(std::uint32_t(i));
    }
    const std::size_t n = keys_.size();
    if (!std::is_sorted(keys_.begin(), keys_.end())) {
        // Sorts positions, and stably, so equal keys keep arrival order: keys 5, 3, 5 give
        // positions 1, 0, 2.
        std::vector<std::uint32_t> by_key(n);
        for (std::uint32_t i = 0; i < n; ++i) by_key[i] = i;
        std::stable_sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
        std::vector<std::uint64_t> keys(n);
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i) {
            keys[i] = keys_[by_key[i]];
            order[i] = order_[by_key[i]];
        }
        keys_.swap(keys);
        order_.swap(order);
    }
    QuadInstance* out = blocks_.write(c.block, std::uint32_t(n));
    c.runs.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = c.entries[order_[i]];
        out[i] = e.quad;
        // A run opens with count 0 and is raised just below: keys 7, 7, 9 give a run of 2 at 0 and
        // a run of 1 at 2.
        if (c.runs.empty() || c.runs.back().key != keys_[i])
            c.runs.push_back(Run{keys_[i], e.z, std::uint32_t(i), 0});
        ++c.runs.back().count;
    }
}

} // namespace engine::render
