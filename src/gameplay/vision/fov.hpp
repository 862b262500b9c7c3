#pragma once
// Which tiles an observer sees within a radius: eight straight rays from the origin, then recursive
// shadowcasting in the two octants beside every cardinal direction whose first tile is open, then
// only the tiles inside the map. Written over any map view that offers dimensions(), index_of(),
// in_bounds() and tile_opacity(); the game passes the navigation view.
#include "src/world/interaction/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace duskmere::gameplay::vision::fov {

using engine::math::IVec2;
using world::interaction::navigation::TileSet;

namespace detail {

// Truncation toward zero, saturating at the 32-bit limits; NaN gives 0.
inline std::int32_t saturating_int(float v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

template <class Map> struct ScanContext {
    std::int64_t ox, oy;
    std::int64_t width, height;
    std::int64_t r2;
    const Map& map;
    TileSet& seen;
};

// One octant: tile(d, i) = origin + d * axis + i * side.
struct Octant {
    std::int32_t ax, ay; // the cardinal axis
    std::int32_t sx, sy; // the side the offsets grow towards
};

// The opacity of a tile inside the map.
template <class Map> float opacity(const Map& map, std::int32_t x, std::int32_t y) {
    if constexpr (requires { map.opacity_at(x, y); })
        return map.opacity_at(x, y);
    else
        return map.tile_opacity(map.index_of(x, y));
}

template <class Map> bool transparent(const ScanContext<Map>& c, std::int64_t x, std::int64_t y) {
    if (!c.map.in_bounds(std::int32_t(x), std::int32_t(y)))
        return false;
    return opacity(c.map, std::int32_t(x), std::int32_t(y)) < 1.0f;
}

template <class Map>
void scan_fov_octant(const ScanContext<Map>& c, const Octant& o, std::int32_t depth, float start, float end) {
    for (std::int64_t d = depth;; ++d) {
        if (d * d > c.r2)
            return;
        // The row's coordinate on the cardinal axis.
        const std::int64_t row_x = c.ox + d * o.ax, row_y = c.oy + d * o.ay;
        if (o.ax != 0 && (row_x < 0 || row_x >= c.width))
            return;
        if (o.ay != 0 && (row_y < 0 || row_y >= c.height))
            return;
        const float fd = static_cast<float>(d);
        const std::int64_t i_min = saturating_int(start * fd + 0.5f);
        const std::int64_t i_max = saturating_int(end * fd + 0.5f);
        auto tile_x = [&](std::int64_t i) { return row_x + i * o.sx; };
        auto tile_y = [&](std::int64_t i) { return row_y + i * o.sy; };
        // The perpendicular coordinate of offset i, and the map's extent on that axis.
        const bool side_is_x = o.sx != 0;
        const std::int64_t side_extent = side_is_x ? c.width : c.height;
        auto side_of = [&](std::int64_t i) { return side_is_x ? tile_x(i) : tile_y(i); };
        if (side_of(i_min) < 0 || side_of(i_min) >= side_extent)
            return;
        std::int64_t last = i_max;
        const std::int64_t step = side_is_x ? o.sx : o.sy;
        const std::int64_t origin_side = side_is_x ? c.ox : c.oy;
        const std::int64_t limit = step > 0 ? side_extent - 1 - origin_side : origin_side;
        last = std::min(last, limit);

        bool open = transparent(c, tile_x(i_min), tile_y(i_min));
        if (i_min <= i_max) {
            for (std::int64_t i = i_min; i <= last; ++i) {
                const std::int64_t tx = tile_x(i), ty = tile_y(i);
                const bool cur = transparent(c, tx, ty);
                const float fi = std::abs(static_cast<float>(i)) - 0.5f;
                const bool within = fi * fi + (fd - 0.5f) * (fd - 0.5f) <= static_cast<float>(c.r2);
                if (within) {
                    if (i != 0)
                        c.seen.insert({std::int32_t(tx), std::int32_t(ty)});
                    if (open && !cur) {
                        scan_fov_octant(c, o, std::int32_t(d + 1), start,
                                        (static_cast<float>(i) - 0.5f) / (fd + 0.5f));
                        open = false;
                    } else if (!open && cur) {
                        start = (static_cast<float>(i) - 0.5f) / (fd - 0.5f);
                        open = true;
                    }
                } else {
                    if (open)
                        scan_fov_octant(c, o, std::int32_t(d + 1), start,
                                        (static_cast<float>(i) - 0.5f) / (fd + 0.5f));
                    open = false;
                }
            }
        }
        if (!open)
            return;
    }
}

} // namespace detail

template <class Map>
TileSet compute_field_of_view(std::int32_t ox, std::int32_t oy, std::int32_t radius, const Map& map) {
    TileSet seen;
    auto [w, h] = map.dimensions();
    const std::int64_t width = w, height = h;
    const std::int64_t r = radius;
    const std::int64_t r2 = r * r;
    // Presized for the square around the origin, but never beyond the map.
    const std::uint64_t side = std::uint64_t(r < 0 ? -r : r) * 2;
    seen.reserve(
        std::min<std::uint64_t>({side * side, std::uint64_t(width) * std::uint64_t(height) + 1, 1u << 16}));
    seen.insert({ox, oy});

    static constexpr IVec2 RAYS[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    bool open[8] = {};
    auto outside = [&](std::int64_t x, std::int64_t y) {
        return x < 0 || y < 0 || x >= width || y >= height;
    };
    for (int k = 0; k < 8; ++k) {
        const std::int64_t dx = RAYS[k].x, dy = RAYS[k].y;
        if (outside(ox + dx, oy + dy))
            continue;
        for (std::int64_t n = 1;; ++n) {
            if ((n * dx) * (n * dx) + (n * dy) * (n * dy) > r2)
                break;
            const std::int32_t tx = std::int32_t(ox + n * dx), ty = std::int32_t(oy + n * dy);
            seen.insert({tx, ty});
            if (detail::opacity(map, tx, ty) > 0.999f)
                break;
            open[k] = true;
            if (outside(ox + (n + 1) * dx, oy + (n + 1) * dy))
                break;
        }
    }

    detail::ScanContext<Map> c{ox, oy, width, height, r2, map, seen};
    static constexpr detail::Octant OCTANTS[4][2] = {
        {{0, -1, -1, 0}, {0, -1, 1, 0}},
        {{1, 0, 0, -1}, {1, 0, 0, 1}},
        {{0, 1, 1, 0}, {0, 1, -1, 0}},
        {{-1, 0, 0, 1}, {-1, 0, 0, -1}},
    };
    for (int k = 0; k < 4; ++k) {
        if (!open[k * 2])
            continue;
        detail::scan_fov_octant(c, OCTANTS[k][0], 1, 0.0f, 1.0f);
        detail::scan_fov_octant(c, OCTANTS[k][1], 1, 0.0f, 1.0f);
    }

    // Only the origin can lie outside the map.
    if (!map.in_bounds(ox, oy))
        seen.erase({ox, oy});
    return seen;
}

// The game's form, compiled once.
TileSet compute_field_of_view(std::int32_t ox, std::int32_t oy, std::int32_t radius,
                              const world::interaction::navigation::NavigationMap& map);

} // namespace duskmere::gameplay::vision::fov
