#pragma once
// CPU side of sprite drawing: quads collected from the world are sorted back to front by depth and
// packed into instance data with one draw batch per run of the same texture. No GL here, so the
// whole path can be tested and measured headless.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/color.hpp"
#include "engine/render/math.hpp"
#include "engine/render/sprite_geometry.hpp"

namespace engine::render {

// Renderer-side texture id (0 = none / plain white).
using TextureId = std::uint32_t;

class QuadBlocks;

// One quad as the GPU gets it: corner(c) = origin + x_axis * c.x + y_axis * c.y for c in {0,1}^2.
struct QuadInstance {
    float origin[2];
    float x_axis[2];
    float y_axis[2];
    float uv_min[2]; // texture coordinate of the top-left of the picture
    float uv_max[2]; // and of its bottom-right
    std::uint32_t color; // linear RGBA, 8 bits a channel
    std::uint32_t flags; // QuadFlags
};
static_assert(sizeof(QuadInstance) == 48);

enum QuadFlags : std::uint32_t {
    QUAD_TEXTURED = 1u, // sample the texture; otherwise a plain coloured quad
};

struct DrawBatch {
    TextureId texture = 0;
    std::uint32_t first = 0; // first instance in the sorted instance list
    std::uint32_t count = 0;
};

// Builds a quad for a sprite with the given geometry, world map and tint.
QuadInstance make_quad(const SpriteGeometry& geometry, const Affine2& world, std::uint32_t color,
                       bool textured = true);

// A camera's sprites in drawing order. Either quads pushed and sorted here, or draws that point into
// quads kept sorted elsewhere (QuadBlocks), which the GPU already holds.
class SpriteBatcher {
public:
    void clear();
    void reserve(std::size_t n);
    // Adds a quad at depth z. Quads of equal depth keep their order of submission within a texture.
    void push(float z, TextureId texture, const QuadInstance& quad);

    // Sorts by depth (smaller z first, so larger z is drawn in front), then by texture, then by
    // submission order; fills instances() and batches().
    void finish();

    // Takes `draws` (into blocks.instances(), in drawing order, `quads` in all) as the sorted quads.
    // The blocks must stay as they are while this is drawn or read.
    void assign(const QuadBlocks& blocks, std::vector<DrawBatch>& draws, std::size_t quads);

    std::size_t size() const { return blocks_ ? assigned_ : quads_.size(); }
    // A number no other sort of any batcher had: the GPU keeps the instances it was given for it.
    std::uint64_t revision() const { return revision_; }
    // The quads in drawing order and their batches. Assigned draws are copied out only when asked
    // for (tests, tools): the GPU draws them where they are.
    const std::vector<QuadInstance>& instances() const;
    const std::vector<DrawBatch>& batches() const;

    // What the GPU draws: draws() into blocks()->instances(), or into instances() when blocks() is null.
    const QuadBlocks* blocks() const { return blocks_; }
    const std::vector<DrawBatch>& draws() const { return blocks_ ? draws_ : batches_; }

private:
    void copy_out() const;

    const QuadBlocks* blocks_ = nullptr;
    std::vector<DrawBatch> draws_;
    std::size_t assigned_ = 0;
    mutable bool copied_ = false;
    std::vector<QuadInstance> quads_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint64_t> scratch_;
    mutable std::vector<QuadInstance> sorted_;
    mutable std::vector<DrawBatch> batches_;
    std::vector<std::uint32_t> order_;
    std::vector<std::uint64_t> work_;
    std::vector<std::uint32_t> order_tmp_;
    std::uint64_t revision_ = 0;
};

// Maps a float to an unsigned key with the same order (NaN sorts last).
std::uint32_t sortable_float_bits(float z);

} // namespace engine::render
