/*
 * Orders sprite quads by depth and texture and groups them into draw batches. There are two ways
 * in: push quads and then call finish, which sorts them, or call assign with draws already in
 * order over an existing QuadBlocks. Assigned quads are copied into a flat list when instances or
 * batches is first called. Call clear before going from assign back to push, because a set blocks_
 * makes those getters copy from the blocks.
 */
#include "engine/render/batch.hpp"

#include "engine/render/quad_blocks.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace engine::render {

// Maps floats to integers that sort the same way. Positives get the top bit set and negatives are
// inverted: -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives 0xBF800000. NaN sorts last, above
// infinity.
std::uint32_t sortable_float_bits(float z) {
    if (std::isnan(z)) return 0xFFFFFFFFu;
    if (z == 0.0f) z = 0.0f; // -0 and +0 draw alike
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(z);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// The axes are scaled by the sprite's size, so origin + x_axis + y_axis is the corner opposite
// origin.
QuadInstance make_quad(const SpriteGeometry& g, const Affine2& world, std::uint32_t color, bool textured) {
    QuadInstance q{};
    const Vec2 o = world.transform_point(g.local.min);
    const Vec2 xa = world.x_axis * g.local.width();
    const Vec2 ya = world.y_axis * g.local.height();
    q.origin[0] = o.x;
    q.origin[1] = o.y;
    q.x_axis[0] = xa.x;
    q.x_axis[1] = xa.y;
    q.y_axis[0] = ya.x;
    q.y_axis[1] = ya.y;
    q.uv_min[0] = g.uv.min.x;
    q.uv_min[1] = g.uv.min.y;
    q.uv_max[0] = g.uv.max.x;
    q.uv_max[1] = g.uv.max.y;
    q.color = color;
    q.flags = textured ? QUAD_TEXTURED : 0u;
    return q;
}

namespace {
// Shared by all batchers, so two of them don't get the same number. Counting starts at 1, which
// leaves 0 for a cleared batcher.
std::atomic<std::uint64_t> revisions{0};
} // namespace

void SpriteBatcher::clear() {
    revision_ = 0;
    blocks_ = nullptr;
    draws_.clear();
    assigned_ = 0;
    copied_ = false;
    quads_.clear();
    keys_.clear();
    sorted_.clear();
    batches_.clear();
}

void SpriteBatcher::reserve(std::size_t n) {
    quads_.reserve(n);
    keys_.reserve(n);
}

void SpriteBatcher::push(float z, TextureId texture, const QuadInstance& quad) {
    quads_.push_back(quad);
    // Depth fills the high 32 bits and so outranks texture: z 1 with texture 5 gives
    // 0xBF80000000000005. Texture ids must fit in 32 bits.
    keys_.push_back((std::uint64_t(sortable_float_bits(z)) << 32) | texture);
}

// Keeps a pointer to blocks, which must outlive its use here. The caller's draws are swapped for
// the emptied vector, not copied.
void SpriteBatcher::assign(const QuadBlocks& blocks, std::vector<DrawBatch>& draws, std::size_t quads) {
    clear();
    revision_ = ++revisions;
    blocks_ = &blocks;
    draws_.swap(draws);
    assigned_ = quads;
}

const std::vector<QuadInstance>& SpriteBatcher::instances() const {
    if (blocks_ && !copied_) copy_out();
    return sorted_;
}

const std::vector<DrawBatch>& SpriteBatcher::batches() const {
    if (blocks_ && !copied_) copy_out();
    return batches_;
}

// The assigned draws as one list in drawing order, with a batch per run of one texture.
void SpriteBatcher::copy_out() const {
    copied_ = true;
    sorted_.clear();
    batches_.clear();
    const std::vector<QuadInstance>& from = blocks_->instances();
    for (const DrawBatch& d : draws_) {
        if (d.count == 0) continue;
        if (batches_.empty() || batches_.back().texture != d.texture)
            batches_.push_back(DrawBatch{d.texture, std::uint32_t(sorted_.size()), 0});
        // Draws of textures 7, 7, 3 with counts 2, 3, 1 become two batches: texture 7 from 0 with
        // 5 quads, and texture 3 from 5 with 1.
        batches_.back().count += d.count;
        sorted_.insert(sorted_.end(), from.begin() + d.first, from.begin() + d.first + d.count);
    }
}

void SpriteBatcher::finish() {
    revision_ = ++revisions;
    const std::size_t n = quads_.size();
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(i);

    // Stable LSD radix sort on (depth, texture); equal keys keep submission order. Digits that are
    // the same for every key (the high bytes of texture ids, often those of depth) are skipped.
    work_ = keys_;
    std::uint64_t all_or = 0, all_and = ~std::uint64_t(0);
    for (std::uint64_t k : work_) {
        all_or |= k;
        all_and &= k;
    }
    // A bit is set here if it differs between at least two keys. With no quads all bits are set,
    // and the passes run over empty arrays.
    const std::uint64_t varying = all_or ^ all_and;
    scratch_.resize(n);
    order_tmp_.resize(n);
    for (int shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xFFu) == 0) continue;
        // Counts are stored one slot up, so the running sum turns count[d] into the first position
        // for digit d. Digits 2, 0, 2 give start 0 for digit 0 and start 1 for digit 2.
        std::array<std::uint32_t, 257> count{};
        for (std::uint64_t k : work_) ++count[((k >> shift) & 0xFFu) + 1];
        for (int i = 0; i < 256; ++i) count[i + 1] += count[i];
        // Going forward keeps equal digits in their order, which later passes need to preserve the
        // work of earlier ones.
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t dst = count[(work_[i] >> shift) & 0xFFu]++;
            scratch_[dst] = work_[i];
            order_tmp_[dst] = order_[i];
        }
        // After the swap the newest order is back in work_ and order_, however many passes were
        // skipped.
        work_.swap(scratch_);
        order_.swap(order_tmp_);
    }

    sorted_.clear();
    sorted_.reserve(n);
    batches_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t src = order_[i];
        sorted_.push_back(quads_[src]);
        const TextureId tex = TextureId(work_[i] & 0xFFFFFFFFu); // keys are sorted alongside order_
        // Depth plays no part here: neighbours at different depths share a batch if their texture
        // is the same.
        if (batches_.empty() || batches_.back().texture != tex) {
            batches_.push_back(DrawBatch{tex, static_cast<std::uint32_t>(i), 0});
        }
        ++batches_.back().count;
    }
}

} // namespace engine::render
