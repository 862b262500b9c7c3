// Placement of grid entities in whole pixels: centre of the area, offset, one rounding.
#include "tests/gridcore/grid_app.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace gridcore_test {

using engine::ecs::Transform;
using engine::math::Vec3;

// x and y are the expected pixels. With tiles of 8 pixels the centre is 8 * area.x + 4 * width,
// the offset is added to that, and the sum is rounded; y works the same way with the height.
struct PlacementCase {
    const char* what;
    GridArea area;
    std::optional<GridRenderOffset> offset; // nothing: the (0, 0) that GridArea brings
    float x, y;
};

TEST(GridPlacement, AreaCentrePlusOffsetRoundedOnceHalvesAwayFromZero) {
    // Rounding the offset by itself would show in the minus half: 4 - 0.5 = 3.5 gives 4, while
    // -0.5 rounded first gives -1 and so 3. The negative case is -8 + 4 - 0.5 = -4.5, which
    // becomes -5. A negative width needs no special path: 24 - 8 = 16.
    const PlacementCase cases[] = {
        {"one tile at the origin", {0, 0, 1, 1}, {}, 4, 4},
        {"even size sits on a grid line", {0, 0, 2, 2}, {}, 8, 8},
        {"wide and short", {1, 2, 3, 1}, {}, 20, 20},
        {"half rounds up, minus half rounds up too", {0, 0, 1, 1}, GridRenderOffset{0.5f, -0.5f}, 5, 4},
        {"negative half rounds away from zero", {-1, -1, 1, 1}, GridRenderOffset{-0.5f, -0.5f}, -5, -5},
        {"less than half a pixel does not move", {0, 0, 1, 1}, GridRenderOffset{0.4f, 0.0f}, 4, 4},
        {"zero width centres on the line", {3, 0, 0, 1}, {}, 24, 4},
        {"negative width spans the other side", {3, 0, -2, 1}, {}, 16, 4},
        {"negative height likewise", {0, 3, 1, -2}, {}, 4, 16},
        {"large offset", {2, 0, 1, 1}, GridRenderOffset{-8.0f, 12.25f}, 12, 16},
    };
    GridApp g;
    std::vector<Entity> entities;
    for (const auto& c : cases) {
        // The starting translation matches no expected result, so an entity that was not placed
        // fails. Rotation and scale are unusual values so that a write of the whole Transform
        // would be noticed too.
        Entity e = g.world().spawn(Transform{{100.0f, -100.0f, 5.0f}, 0.25f, {2.0f, 3.0f, 1.0f}}, GridArea(c.area));
        // The spawn above already brought a zero offset with the area, so this insert replaces it.
        if (c.offset) g.world().insert(e, GridRenderOffset(*c.offset));
        entities.push_back(e);
    }
    g.frame();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto& t = *g.world().get<Transform>(entities[i]);
        EXPECT_EQ(t.translation, (Vec3{cases[i].x, cases[i].y, 5.0f}));
        // z, rotation and scale belong to others.
        EXPECT_EQ(t.rotation, 0.25f);
        EXPECT_EQ(t.scale, (Vec3{2.0f, 3.0f, 1.0f}));
    }
}

TEST(GridPlacement, GridAreaBringsAZeroOffsetButKeepsOneAlreadyThere) {
    GridApp g;
    Entity bare = g.world().spawn(GridArea{0, 0, 1, 1});
    // Here the offset is older than the area, and below both arrive in one spawn. In neither order
    // may the default that comes with GridArea overwrite the given value.
    Entity has_offset = g.world().spawn(GridRenderOffset{3.0f, 0.0f});
    g.world().insert(has_offset, GridArea{0, 0, 1, 1});
    Entity together = g.world().spawn(GridArea{0, 0, 1, 1}, GridRenderOffset{-2.0f, 1.0f});
    EXPECT_EQ(*g.world().get<GridRenderOffset>(bare), (GridRenderOffset{0.0f, 0.0f}));
    EXPECT_EQ(*g.world().get<GridRenderOffset>(has_offset), (GridRenderOffset{3.0f, 0.0f}));
    EXPECT_EQ(*g.world().get<GridRenderOffset>(together), (GridRenderOffset{-2.0f, 1.0f}));
    // Not a transform: an entity without one is never placed and nothing is added to it.
    g.frame();
    EXPECT_FALSE(g.world().has<Transform>(bare));
}

TEST(GridPlacement, FollowsEveryFrameAndStopsWhenTheAreaGoes) {
    GridApp g;
    Entity e = g.world().spawn(Transform::from_xyz(0, 0, 1), GridArea{0, 0, 1, 1});
    g.frame();
    // A missing offset counts as zero.
    g.world().remove<GridRenderOffset>(e);
    // With no offset left, the new x gives 2 * 8 + 4 = 20, while y stays at 4 and z keeps its
    // spawned 1.
    g.world().get_mut<GridArea>(e)->x = 2;
    g.frame();
    EXPECT_EQ(g.world().get<Transform>(e)->translation, (Vec3{20, 4, 1}));
    // Translation written elsewhere is overwritten at the end of the frame.
    g.world().get_mut<Transform>(e)->translation.x = 77;
    g.frame();
    EXPECT_EQ(g.world().get<Transform>(e)->translation.x, 20);
    // Without an area the entity keeps its last translation.
    g.world().remove<GridArea>(e);
    // The same write as above, but now no system puts 20 back, because placement needs a GridArea.
    g.world().get_mut<Transform>(e)->translation.x = 77;
    g.frame();
    EXPECT_EQ(g.world().get<Transform>(e)->translation.x, 77);
}

namespace {
// The counting system is a plain function without captures, so its result reaches the test through
// this variable. Each run overwrites it instead of adding to it.
int g_changed_transforms = 0;
} // namespace
// This runs in Update while placement runs in Last, so a frame counts the transforms written at
// the end of the frame before.
void count_changed_transforms(engine::ecs::Query<Entity, engine::ecs::Changed<Transform>> q) {
    g_changed_transforms = int(q.count());
}

TEST(GridPlacement, UnchangedGridEntitiesStillCountAsMovedEveryFrame) {
    GridApp g;
    g.app.add_systems(engine::app::Update, &count_changed_transforms);
    g.world().spawn(Transform::from_xyz(0, 0, 0), GridArea{1, 1, 1, 1});
    g.world().spawn(Transform::from_xyz(0, 0, 0)); // not a grid entity
    // This first frame is not checked: both transforms are new, and placement has not yet run
    // before the count.
    g.frame();
    for (int i = 0; i < 3; ++i) {
        g.frame();
        // The one counted is the grid entity. Its translation is written again each frame even
        // when the value is the same, so a system filtering on Changed<Transform> sees it every
        // time. The plain entity stays out of the count.
        EXPECT_EQ(g_changed_transforms, 1) << "frame " << i;
    }
}

} // namespace gridcore_test
