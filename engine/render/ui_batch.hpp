#pragma once
// UI quads into draw calls. The UI pushes quads in stacking order, so neighbours often alternate
// textures (an icon from an atlas, then its count from a glyph page, slot after slot). A quad may
// join an earlier batch of its texture and clip when it overlaps nothing drawn in a later batch:
// only the order of non-overlapping quads changes, so the picture stays the same.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/batch.hpp"
#include "engine/render/math.hpp"
#include "engine/render/render_frame.hpp"

namespace engine::render {

class UiBatcher {
public:
    // `bounds` is what the quad may cover on screen (logical pixels, already cut by its clip).
    void push(const QuadInstance& quad, TextureId texture, const std::optional<Rect>& clip, Rect bounds);
    // Appends the quads and their batches to the frame's lists and starts over. Without grouping
    // every batch is a run of the submission order.
    void finish(bool group_by_texture, std::vector<QuadInstance>& quads, std::vector<UiBatch>& batches);

private:
    struct Item {
        QuadInstance quad;
        TextureId texture;
        std::optional<Rect> clip;
        Rect bounds;
    };
    struct Group {
        TextureId texture = 0;
        std::optional<Rect> clip;
        std::vector<std::uint32_t> members; // items in submission order
    };
    // A quad already placed, in every grid cell it touches.
    struct Placed {
        Rect bounds;
        std::uint32_t group;
    };
    struct CellRange {
        std::uint32_t x0, y0, x1, y1;
    };

    static std::uint32_t cell_index(float v, float origin, float inverse_size, std::uint32_t count);
    CellRange cells_of(const Rect& r) const;
    // The latest group holding a quad that `r` overlaps, or -1.
    std::int64_t latest_overlap(const Rect& r) const;
    void place(const Rect& r, std::uint32_t group);

    std::vector<Item> items_;
    std::vector<Group> groups_; // kept between frames for their capacity
    std::size_t group_count_ = 0;
    std::vector<std::vector<Placed>> cells_; // a coarse grid over what the quads cover
    std::vector<Placed> wide_;               // quads over too many cells to list in each
    Vec2 origin_{}, inverse_cell_{};
    std::uint32_t columns_ = 0, rows_ = 0;
};

} // namespace engine::render
