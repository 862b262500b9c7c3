#include "fixture.hpp"

#include "src/gameplay/vision/fov.hpp"

#include <cmath>
#include <limits>
#include <map>

namespace {

using namespace movement_test;
using duskmere::gameplay::vision::fov::compute_field_of_view;
using duskmere::world::interaction::navigation::NavigationMap;
using duskmere::world::interaction::navigation::TileSet;

TileSet square(IVec2 o, int r) {
    TileSet out;
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            out.insert({o.x + dx, o.y + dy});
    return out;
}

TileSet fov(const std::vector<std::string>& rows, IVec2 origin, int radius) {
    auto level = level_of(rows);
    return compute_field_of_view(origin.x, origin.y, radius, NavigationMap(&level));
}

TEST(FieldOfView, RadiusZeroOneTwoAndNegative) {
    const auto open = floor_rows(7, 7);
    EXPECT_EQ(fov(open, {3, 3}, 0), (TileSet{{3, 3}}));
    EXPECT_EQ(fov(open, {3, 3}, 1), square({3, 3}, 1));
    TileSet two = square({3, 3}, 2);
    for (IVec2 corner : {IVec2{1, 1}, IVec2{5, 1}, IVec2{1, 5}, IVec2{5, 5}})
        two.erase(corner);
    EXPECT_EQ(fov(open, {3, 3}, 2), two);
    EXPECT_EQ(fov(open, {3, 3}, -2), two);
    // Repeated calls give equal sets.
    EXPECT_EQ(fov(open, {3, 3}, 3), fov(open, {3, 3}, 3));
}

TEST(FieldOfView, AWallOnTheAxisIsSeenAndItsTwoOctantsAreNotScanned) {
    const std::vector<std::string> rows = {".......", ".......", "...#...", ".......", "......."};
    const TileSet seen = fov(rows, {2, 2}, 3);
    EXPECT_TRUE(seen.contains({3, 2}));
    EXPECT_FALSE(seen.contains({4, 2}));
    // Reached through the octants of the vertical axes, which go up to slope 1.
    EXPECT_TRUE(seen.contains({3, 1}));
    EXPECT_TRUE(seen.contains({3, 3}));
    EXPECT_TRUE(seen.contains({4, 4}));
    // Only the octants beside +x would reach these: they stay unseen.
    EXPECT_FALSE(seen.contains({4, 3}));
    EXPECT_FALSE(seen.contains({5, 1}));
    // The other side is open.
    EXPECT_TRUE(seen.contains({0, 3}));
}

TEST(FieldOfView, FourCardinalWallsLeaveOnlyTheRays) {
    const std::vector<std::string> rows = {".......", "...#...", "..#.#..", "...#...", "......."};
    TileSet expected = {{3, 2}, {2, 2}, {4, 2}, {3, 1}, {3, 3}};
    // Diagonal rays reach n while 2n^2 <= 9: n = 1 and 2, as far as the map goes.
    for (IVec2 d : {IVec2{1, 1}, IVec2{-1, 1}, IVec2{1, -1}, IVec2{-1, -1}})
        for (int n = 1; n <= 2; ++n)
            expected.insert({3 + d.x * n, 2 + d.y * n});
    EXPECT_EQ(fov(rows, {3, 2}, 3), expected);
}

TEST(FieldOfView, OriginsOnTheEdgeAndOutsideTheMap) {
    const auto open = floor_rows(5, 5);
    const TileSet edge = fov(open, {0, 2}, 2);
    EXPECT_TRUE(edge.contains({0, 2}));
    EXPECT_TRUE(edge.contains({2, 2}));
    EXPECT_TRUE(edge.contains({0, 0}));
    for (const auto& t : edge)
        EXPECT_GE(t.x, 0);

    const TileSet outside = fov(open, {-1, 2}, 3);
    EXPECT_FALSE(outside.contains({-1, 2}));
    for (const auto& t : outside) {
        EXPECT_GE(t.x, 0);
        EXPECT_LT(t.x, 5);
    }
    EXPECT_TRUE(fov(open, {-1, 2}, 3).size() == outside.size());

    // No level: nothing is seen.
    EXPECT_TRUE(
        compute_field_of_view(0, 0, 5, NavigationMap(static_cast<const engine::ldtk::Level*>(nullptr)))
            .empty());
}

TEST(FieldOfView, HugeRadiiStayBoundedByTheMap) {
    const TileSet all = fov(floor_rows(6, 4), {2, 2}, std::numeric_limits<std::int32_t>::min());
    EXPECT_LE(all.size(), 24u);
    EXPECT_TRUE(all.contains({5, 3}));
}

// A map of any opacities, to pin the two thresholds: rays stop above 0.999, octants need below 1.0.
struct OpacityMap {
    std::int32_t w = 7, h = 7;
    std::map<std::pair<int, int>, float> opacity;
    std::pair<std::int32_t, std::int32_t> dimensions() const { return {w, h}; }
    std::uint64_t index_of(std::int32_t x, std::int32_t y) const { return std::uint64_t(y) * w + x; }
    bool in_bounds(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    float tile_opacity(std::uint64_t i) const {
        auto it = opacity.find({int(i % w), int(i / w)});
        return it == opacity.end() ? 0.0f : it->second;
    }
};

TEST(FieldOfView, OpacityThresholds) {
    OpacityMap haze;
    // 0.9995 stops the +x ray (so its octants are not scanned) but would not stop an octant.
    haze.opacity[{4, 3}] = 0.9995f;
    auto seen = compute_field_of_view(3, 3, 3, haze);
    EXPECT_TRUE(seen.contains({4, 3}));
    EXPECT_FALSE(seen.contains({5, 3}));

    OpacityMap nan;
    // A NaN tile does not stop a ray, but blocks an octant scan.
    nan.opacity[{4, 3}] = std::numeric_limits<float>::quiet_NaN();
    auto through = compute_field_of_view(3, 3, 3, nan);
    EXPECT_TRUE(through.contains({5, 3}));
    EXPECT_TRUE(through.contains({6, 3}));
}

} // namespace
