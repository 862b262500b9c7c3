// Headless behaviour of windows: resolution and scale factors, closing and the exit rules, and
// cutting a custom cursor out of an atlas.
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/window/cursor.hpp"
#include "engine/window/plugin.hpp"

using namespace engine;
using namespace engine::window;

TEST(WindowResolutionTest, LogicalSizeFollowsTheEffectiveScaleFactor) {
    WindowResolution r(1280, 720);
    EXPECT_EQ(r.size(), math::Vec2(1280, 720));
    // The logical size is physical pixels divided by the factor in force: 1280 / 2 = 640 and 720 /
    // 2 = 360.
    r.set_scale_factor_override(2.0f);
    EXPECT_EQ(r.size(), math::Vec2(640, 360));
    EXPECT_EQ(r.physical_width(), 1280u); // the window itself keeps its pixels
    // Nonsense factors are refused rather than dividing by zero.
    r.set_scale_factor_override(0.0f);
    r.set_scale_factor(-1.0f);
    r.set_scale_factor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.scale_factor(), 2.0f);

    Window w;
    w.resolution = WindowResolution(1280, 720).with_scale_factor_override(2.0f);
    // With no physical position set there is nothing to convert, so the result is empty rather
    // than (0, 0).
    EXPECT_FALSE(w.cursor_position());
    w.physical_cursor_position = PhysicalPosition{1279.0, 719.0};
    // The last pixel, 1279 by 719, halves to 639.5 by 359.5, so fractions survive the conversion.
    EXPECT_EQ(*w.cursor_position(), math::Vec2(639.5f, 359.5f));
}

namespace {
// Answers only 0 or 1: two open windows would also give 1, so read it as "is there a window".
std::size_t window_count(app::App& a) {
    return ecs::Query<ecs::Entity, ecs::With<Window>>(a.world(), 0, a.world().change_tick()).is_empty() ? 0 : 1;
}
// Takes the first match, or PLACEHOLDER when there is no primary window.
ecs::Entity primary(app::App& a) {
    for (auto e : ecs::Query<ecs::Entity, ecs::With<PrimaryWindow>>(a.world(), 0, a.world().change_tick())) return e;
    return ecs::Entity::PLACEHOLDER;
}
} // namespace

TEST(WindowPluginTest, CloseRequestDespawnsTheWindowAndEndsTheApp) {
    Window desc;
    desc.title = "Duskmere";
    app::App a;
    a.add_plugins(app::HeadlessPlugins{}, WindowPlugin{desc});
    // The first update has to run before the window entity is looked up.
    a.update();
    const ecs::Entity w = primary(a);
    // Stops the test here if primary() gave back the placeholder, since the next check
    // dereferences the window component.
    ASSERT_TRUE(a.world().contains(w));
    EXPECT_EQ(a.world().get<Window>(w)->title, "Duskmere");
    EXPECT_FALSE(a.should_exit());

    a.world().write_message(WindowCloseRequested{w});
    a.world().write_message(WindowCloseRequested{w}); // a second request for the same window is harmless
    a.update();
    EXPECT_EQ(window_count(a), 0u);
    // Must be fatal, because the exit value is dereferenced for its code right after.
    ASSERT_TRUE(a.should_exit());
    EXPECT_EQ(a.should_exit()->code, 0);
}

TEST(WindowPluginTest, ClosingCanBeLeftToTheGame) {
    WindowPlugin p;
    // Set before the plugin is moved into the app; afterwards p no longer holds the configuration.
    p.close_when_requested = false;
    app::App a;
    a.add_plugins(app::HeadlessPlugins{}, std::move(p));
    a.update();
    a.world().write_message(WindowCloseRequested{primary(a)});
    a.update();
    EXPECT_EQ(window_count(a), 1u);
    EXPECT_FALSE(a.should_exit());
}

TEST(WindowPluginTest, NoWindowAtAllDoesNotExit) {
    app::App a;
    // An app that never had a window must not be taken for one whose last window has closed, even
    // over several frames.
    a.add_plugins(app::HeadlessPlugins{}, WindowPlugin{std::nullopt});
    a.update();
    a.update();
    EXPECT_FALSE(a.should_exit());
}

TEST(CursorTest, CutsTheAtlasCellAndClampsTheHotspot) {
    asset::Image img = asset::Image::filled(16, 8, {0, 0, 0, 255});
    // Row 0, column 8 of a 16-pixel-wide image is pixel 8, so its red byte sits at 32.
    img.data[(0 * 16 + 8) * 4] = 200; // top-left pixel of the second cell
    asset::TextureAtlasLayout layout = asset::TextureAtlasLayout::from_grid({8, 8}, 2, 1);
    CustomCursorImage c;
    c.layout = asset::Handle<asset::TextureAtlasLayout>{};
    c.index = 1;
    c.hotspot = {4, 0};
    auto px = cut_cursor(c, img, &layout);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 8u);
    EXPECT_EQ(px->rgba[0], 200);
    EXPECT_EQ(px->hotspot, math::UVec2(4, 0));

    c.flip_x = true;
    // Mirrored within the 8-pixel cell, column 0 lands in column 7, whose red byte is at 28.
    EXPECT_EQ(cut_cursor(c, img, &layout)->rgba[7 * 4], 200);
    c.hotspot = {100, 100};
    // The hotspot is held to the last pixel of the 8 x 8 cell.
    EXPECT_EQ(cut_cursor(c, img, &layout)->hotspot, math::UVec2(7, 7));
    c.index = 5; // past the layout
    EXPECT_FALSE(cut_cursor(c, img, &layout));
    EXPECT_FALSE(cut_cursor(c, img, nullptr)); // layout not loaded yet
    asset::Image short_data = img;
    short_data.data.resize(10); // a corrupt image never reads past its buffer
    // Back to a valid cell, so the refusal comes from the 10 bytes where 16 * 8 * 4 = 512 are
    // needed.
    c.index = 0;
    EXPECT_FALSE(cut_cursor(c, short_data, &layout));
}
