/*
 * Cuts a target rectangle into pieces, pairs each with a part of the source, and appends them to
 * the caller's vector without clearing it. The nine-slice path settles the border sizes and one
 * corner scale first, because the cut lines, corners, sides and centre all derive from them. Tiled
 * sides and centres share the counting and filling helpers with plain image tiling. An empty
 * target or source adds nothing.
 */
#include "engine/ui/nine_slice.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// Keeps absurd sizes from producing millions of pieces.
constexpr int MAX_TILES_PER_AXIS = 512;

// NaN, infinity and negatives all become zero, which callers treat as no border or, for the UI
// scale, as a cue to use 1.
float sane(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// A tile may grow to `tile * sv` before another is added. Length 100 with tile 32 and stretch 1
// gives ceil(3.125) = 4, and `fill` then makes each tile 25 long.
int tile_count(float length, float tile, float stretch_value) {
    const float sv = std::isfinite(stretch_value) && stretch_value > 0.0f ? stretch_value : 1.0f;
    if (!(tile > 0.0f) || !(length > 0.0f)) return 1;
    // The small subtraction stops float noise from adding a tile: a ratio of 3.00005 gives 3, not
    // 4.
    const float n = std::ceil(length / (tile * sv) - 1e-4f);
    // A non-finite count must not reach the cast to int, and a tiny ratio can round to zero, which
    // `fill` would divide by.
    if (!std::isfinite(n) || n < 1.0f) return 1;
    return int(std::min(n, float(MAX_TILES_PER_AXIS)));
}

// Splits [t0, t1] into `n` equal parts, each showing the whole [s0, s1].
void fill(Rect target, Rect source, int nx, int ny, std::vector<SlicePiece>& out) {
    if (target.width() <= 0.0f || target.height() <= 0.0f) return;
    const float w = target.width() / float(nx), h = target.height() / float(ny);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const Vec2 min{target.min.x + w * float(x), target.min.y + h * float(y)};
            // The last column and row end exactly on the target's edge, whatever rounding the sums
            // gathered.
            const Vec2 max{x == nx - 1 ? target.max.x : min.x + w, y == ny - 1 ? target.max.y : min.y + h};
            out.push_back({Rect{min, max}, source});
        }
    }
}

} // namespace

void nine_slice(const TextureSlicer& slicer, Rect target, Rect source, float ui_scale, std::vector<SlicePiece>& out) {
    const float scale = sane(ui_scale) > 0.0f ? ui_scale : 1.0f;
    const float tw = target.width(), th = target.height();
    const float sw = source.width(), sh = source.height();
    if (!(tw > 0.0f) || !(th > 0.0f) || !(sw > 0.0f) || !(sh > 0.0f)) return;

    // Borders wider than the source are shrunk to fit it.
    float l = sane(slicer.border.left), r = sane(slicer.border.right);
    float t = sane(slicer.border.top), b = sane(slicer.border.bottom);
    // Borders of 30 and 30 on a source 40 wide are both scaled by 2/3 to 20, leaving no middle
    // column.
    if (l + r > sw) {
        const float f = sw / (l + r);
        l *= f;
        r *= f;
    }
    if (t + b > sh) {
        const float f = sh / (t + b);
        t *= f;
        b *= f;
    }

    // Corner scale in UI pixels per source pixel: grows with a node larger than the frame, up to
    // the limit, and shrinks only as far as needed for opposite corners not to overlap.
    const float ui_w = tw / scale, ui_h = th / scale;
    // A 32 by 32 source in a 96 by 64 node with a limit of 4 gets min(3, 2) = 2. In a node 20
    // wide, borders of 16 and 16 then cap the scale at 20 / 32 = 0.625, so the corners just meet.
    float s = std::min(sane(slicer.max_corner_scale), std::max(1.0f, std::min(ui_w / sw, ui_h / sh)));
    if (l + r > 0.0f) s = std::min(s, ui_w / (l + r));
    if (t + b > 0.0f) s = std::min(s, ui_h / (t + b));
    // At zero the corners and sides vanish and the centre, if the source has one, covers the
    // target as a single tile.
    if (!(s > 0.0f)) s = 0.0f;
    const float k = s * scale; // window pixels per source pixel

    // Both rectangles are cut by the same borders: `l` texels in the source become `l * k` window
    // pixels in the target. Neighbouring pieces reuse the same cut values, so their edges
    // coincide.
    const float x0 = target.min.x, x1 = x0 + l * k, x3 = target.max.x, x2 = x3 - r * k;
    const float y0 = target.min.y, y1 = y0 + t * k, y3 = target.max.y, y2 = y3 - b * k;
    const float u0 = source.min.x, u1 = u0 + l, u3 = source.max.x, u2 = u3 - r;
    const float v0 = source.min.y, v1 = v0 + t, v3 = source.max.y, v2 = v3 - b;

    auto piece = [&](float ax, float ay, float bx, float by, float su, float sv, float eu, float ev) {
        // A zero border gives a corner without width or height, which is dropped.
        if (bx - ax <= 0.0f || by - ay <= 0.0f || eu - su <= 0.0f || ev - sv <= 0.0f) return;
        out.push_back({Rect{{ax, ay}, {bx, by}}, Rect{{su, sv}, {eu, ev}}});
    };
    // Corners.
    piece(x0, y0, x1, y1, u0, v0, u1, v1);
    piece(x2, y0, x3, y1, u2, v0, u3, v1);
    piece(x0, y2, x1, y3, u0, v2, u1, v3);
    piece(x2, y2, x3, y3, u2, v2, u3, v3);

    auto side = [&](Rect tgt, Rect src, bool horizontal) {
        if (tgt.width() <= 0.0f || tgt.height() <= 0.0f || src.width() <= 0.0f || src.height() <= 0.0f) return;
        const SliceScaleMode m = slicer.sides_scale_mode;
        if (m.kind == SliceScaleMode::Stretch) {
            out.push_back({tgt, src});
            return;
        }
        // Tiles repeat along the side only, and their natural length uses the corners' `k`, so the
        // pattern keeps the same pixel size as the corners.
        const int n = horizontal ? tile_count(tgt.width(), src.width() * k, m.stretch_value)
                                 : tile_count(tgt.height(), src.height() * k, m.stretch_value);
        fill(tgt, src, horizontal ? n : 1, horizontal ? 1 : n, out);
    };
    side(Rect{{x1, y0}, {x2, y1}}, Rect{{u1, v0}, {u2, v1}}, true);  // top
    side(Rect{{x1, y2}, {x2, y3}}, Rect{{u1, v2}, {u2, v3}}, true);  // bottom
    side(Rect{{x0, y1}, {x1, y2}}, Rect{{u0, v1}, {u1, v2}}, false); // left
    side(Rect{{x2, y1}, {x3, y2}}, Rect{{u2, v1}, {u3, v2}}, false); // right

    const Rect ctgt{{x1, y1}, {x2, y2}}, csrc{{u1, v1}, {u2, v2}};
    if (ctgt.width() > 0.0f && ctgt.height() > 0.0f && csrc.width() > 0.0f && csrc.height() > 0.0f) {
        const SliceScaleMode m = slicer.center_scale_mode;
        if (m.kind == SliceScaleMode::Stretch) {
            out.push_back({ctgt, csrc});
        } else {
            // Each axis is counted on its own, so the tile cap also holds per axis, not for the
            // total.
            fill(ctgt, csrc, tile_count(ctgt.width(), csrc.width() * k, m.stretch_value),
                 tile_count(ctgt.height(), csrc.height() * k, m.stretch_value), out);
        }
    }
}

// With no corner scale here, 16 texels at UI scale 2 make a 32 pixel tile, and a target 80 long
// gets 3 of them, slightly squeezed. An axis that isn't tiled gets a count of 1, which stretches
// the source over it.
void tile_image(Rect target, Rect source, float ui_scale, bool tile_x, bool tile_y, float stretch_value,
                std::vector<SlicePiece>& out) {
    const float scale = sane(ui_scale) > 0.0f ? ui_scale : 1.0f;
    if (!(target.width() > 0.0f) || !(target.height() > 0.0f) || !(source.width() > 0.0f) ||
        !(source.height() > 0.0f))
        return;
    const int nx = tile_x ? tile_count(target.width(), source.width() * scale, stretch_value) : 1;
    const int ny = tile_y ? tile_count(target.height(), source.height() * scale, stretch_value) : 1;
    fill(target, source, nx, ny, out);
}

} // namespace engine::ui
