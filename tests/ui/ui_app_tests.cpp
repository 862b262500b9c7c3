// The UI in an app: node entities laid out in PostUpdate, texts measured from font files, images,
// scrolling, stacking and the draw list — all headless.
#include "engine/render/ui_draw.hpp"
#include "engine/render/visibility.hpp"
#include "ui_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine::ui;
using namespace ui_test;
using engine::math::Vec2;
using engine::render::Color;

namespace {

// Counts the node results marked changed during each frame.
struct ChangedNodes {
    // Holds the figure of the latest frame alone, because the system assigns it instead of adding
    // to it.
    std::size_t count = 0;
};
// Changed matches what was written since this system last ran. Run once a frame, it shows whether
// the layout wrote results that had not changed.
void count_changed_nodes(engine::ecs::Query<Entity, engine::ecs::Changed<ComputedNode>> q,
                         engine::ecs::ResMut<ChangedNodes> out) {
    out->count = q.count();
}

// Positions are in window pixels from the window's corner, not relative to the parent, and sizes
// are in window pixels as well.
void expect_box(UiApp& ui, Entity e, float x, float y, float w, float h) {
    const ComputedNode& c = ui.node(e);
    EXPECT_NEAR(c.position.x, x, 0.01f);
    EXPECT_NEAR(c.position.y, y, 0.01f);
    EXPECT_NEAR(c.size.x, w, 0.01f);
    EXPECT_NEAR(c.size.y, h, 0.01f);
}

} // namespace

TEST(UiApp, NodesFollowTheirEntities) {
    UiApp ui;
    ui.app.init_resource<ChangedNodes>();
    // Last comes after PostUpdate, where the layout runs, so the count covers the frame that has
    // just been laid out.
    ui.app.add_systems(engine::app::Last, &count_changed_nodes);
    Node col;
    col.width = vw(100);
    col.height = vh(100);
    col.flex_direction = FlexDirection::Column;
    col.padding = UiRect::all(px(10));
    col.align_items = AlignItems::Start;
    const Entity root = ui.spawn(col);
    const Entity a = ui.child(root, sized(100, 20));
    const Entity b = ui.child(root, sized(50, 50));
    ui.update();
    expect_box(ui, root, 0, 0, 1280, 720);
    expect_box(ui, a, 10, 10, 100, 20);
    // The second child starts below the first: 10 of padding plus 20 of height.
    expect_box(ui, b, 10, 30, 50, 50);
    EXPECT_EQ(ui.world().resource<ChangedNodes>().count, 3u);

    // A frame without changes lays nothing out and marks nothing changed.
    ui.update();
    EXPECT_EQ(ui.tree().last_layout_count(), 0u);
    EXPECT_EQ(ui.world().resource<ChangedNodes>().count, 0u);

    // The scale applies to padding as well as to sizes, so b moves to (10 + 20) * 2 = 60 and not
    // to 50.
    ui.world().resource_mut<UiScale>().value = 2.0f;
    ui.update();
    expect_box(ui, a, 20, 20, 200, 40);
    expect_box(ui, b, 20, 60, 100, 100);

    ui.world().despawn(a);
    // With a gone, b must move up to the padding edge at 20, which shows that removing an entity
    // lays out its former siblings again.
    ui.update();
    expect_box(ui, b, 20, 20, 100, 100);

    *ui.world().get_mut<Node>(b) = sized(10, 10);
    ui.update();
    expect_box(ui, b, 20, 20, 20, 20);

    // Moved under another root, it follows that root.
    Node other = sized(300, 300);
    other.position_type = PositionType::Absolute;
    other.left = px(100);
    other.top = px(50);
    const Entity root2 = ui.spawn(other);
    // Inserting ChildOf again replaces the old parent. The new root is at (100, 50) UI pixels,
    // which is (200, 100) at scale 2, and b sits in its corner without any padding.
    ui.world().insert(b, ChildOf{root2});
    ui.update();
    expect_box(ui, b, 200, 100, 20, 20);
    // Without a parent the node becomes a root of its own and is placed at the window's corner.
    ui.world().remove<ChildOf>(b);
    ui.update();
    expect_box(ui, b, 0, 0, 20, 20);
}

TEST(UiApp, TextSpansInTwoFontsAreMeasuredFromTheFontFiles) {
    UiApp ui;
    auto sans = ui.font(SANS);
    auto serif = ui.font(SERIF);
    if (!sans || !serif) GTEST_SKIP() << "fonts-dejavu-core missing";
    // The root's own text is empty but still takes run 0, so the child spans are runs 1 and 2 in
    // the order they were added.
    const Entity text = ui.spawn(Text(""), TextFont{*sans, 16.0f});
    const Entity hello = ui.child(text, TextSpan("Hello "), TextFont{*sans, 16.0f});
    const Entity world_span = ui.child(text, TextSpan("world"), TextFont{*serif, 16.0f});
    ui.update();
    const ComputedNode& c = ui.node(text);
    EXPECT_GT(c.size.x, 50.0f);
    EXPECT_GT(c.size.y, 16.0f);
    const TextLayoutInfo& info = *ui.world().get<TextLayoutInfo>(text);
    ASSERT_EQ(info.spans.size(), 3u);
    EXPECT_EQ(info.spans[1], hello);
    EXPECT_EQ(info.spans[2], world_span);
    ASSERT_EQ(info.rects.size(), 2u); // the empty root run has no rectangle
    EXPECT_EQ(info.rects[0].section, 1u);
    // The runs touch without a gap: the second font starts where the first one stops.
    EXPECT_FLOAT_EQ(info.rects[0].rect.max.x, info.rects[1].rect.min.x);
    // The node is sized in whole pixels, so it may be up to a pixel away from the measured width
    // rounded up.
    EXPECT_NEAR(c.size.x, std::ceil(info.size.x), 1.0f);

    // Bold thickens every glyph; the text grows.
    const float plain = c.size.x;
    // Copied now, because the node is laid out again below and c refers to the live component.
    const float one_line = c.size.y;
    // The change is made on a child span, yet it is the size of the parent text that must follow.
    ui.world().insert(world_span, FontWeight{700});
    ui.update();
    EXPECT_GT(ui.node(text).size.x, plain);

    // In a narrow node the runs wrap and centre.
    Node narrow;
    narrow.width = px(60);
    ui.world().insert(text, std::move(narrow), TextLayout{Justify::Center, LineBreak::WordBoundary});
    ui.update();
    const TextLayoutInfo& wrapped = *ui.world().get<TextLayoutInfo>(text);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    // The last run has wrapped, so its rectangle belongs to the second line.
    EXPECT_EQ(wrapped.rects.back().line, 1u);
    EXPECT_GT(wrapped.lines[1].x, 0.0f);
    // Half a line more than before is enough to tell two lines from one without relying on exact
    // font metrics.
    EXPECT_GT(ui.node(text).size.y, one_line * 1.5f);
}

TEST(UiApp, FontSizesAreClampedAndLateFontsApply) {
    UiApp ui;
    auto bytes = read_file(SANS);
    if (!bytes) GTEST_SKIP() << "fonts-dejavu-core missing";
    auto& fonts = ui.world().resource<engine::asset::Assets<engine::asset::Font>>();
    // A handle whose font has not arrived yet. Texts using it must wait at size zero and be
    // measured when the font is inserted.
    auto late = fonts.reserve_handle();
    const Entity waiting = ui.spawn(Text("later"), TextFont{late, 16.0f});
    const Entity zero = ui.spawn(Text("zero"), TextFont{late, 0.0f});
    const Entity huge = ui.spawn(Text("x"), TextFont{late, 1e30f});
    const Entity nan = ui.spawn(Text("x"), TextFont{late, NAN});
    ui.update();
    EXPECT_EQ(ui.node(waiting).size, (Vec2{0, 0}));

    // Nothing on the text entities changes here; the arrival of the font alone has to cause a new
    // measurement.
    fonts.insert(late.id(), engine::asset::Font{engine::asset::AssetBytes::owned(*bytes)});
    ui.update();
    EXPECT_GT(ui.node(waiting).size.x, 0.0f);
    // The font is there now, so this zero comes from the font size of 0 and no longer from the
    // wait.
    EXPECT_EQ(ui.node(zero).size, (Vec2{0, 0}));
    EXPECT_TRUE(std::isfinite(ui.node(huge).size.y));
    // The factor of 2 leaves room for a line being higher than its font size, while still showing
    // that 1e30 was limited.
    EXPECT_LE(ui.node(huge).size.y, MAX_FONT_SIZE * 2.0f);
    EXPECT_EQ(ui.node(nan).size, (Vec2{0, 0}));

    // Unreadable font bytes measure as nothing and are not retried every frame.
    const auto broken = fonts.add(engine::asset::Font{engine::asset::AssetBytes::owned({1, 2, 3, 4})});
    const Entity bad = ui.spawn(Text("bad"), TextFont{broken, 16.0f});
    ui.update();
    // The first frame may lay out the new node. The second one is checked, and it must not lay out
    // anything again because of the bad bytes.
    ui.update();
    EXPECT_EQ(ui.node(bad).size, (Vec2{0, 0}));
    EXPECT_EQ(ui.tree().last_layout_count(), 0u);
}

TEST(UiApp, ImagesSizeNodesKeepingTheirAspect) {
    UiApp ui;
    const auto picture = ui.image(32, 16);
    const auto sheet = ui.image(64, 32);
    const auto cells = ui.grid(16, 16, 4, 2);
    // With no size in the node, the picture's own 32 x 16 is used.
    const Entity natural = ui.spawn(Node{}, ImageNode::from_image(picture));
    Node wide;
    wide.width = px(64);
    wide.position_type = PositionType::Absolute;
    wide.top = px(100);
    // The width is set to 64, twice the picture's, so the height follows as 32.
    const Entity scaled = ui.spawn(wide, ImageNode::from_image(picture));
    Node cell_node;
    cell_node.position_type = PositionType::Absolute;
    cell_node.top = px(200);
    const Entity cell = ui.spawn(cell_node, ImageNode::from_atlas_image(sheet, TextureAtlas{cells, 5}));
    // The grid has 4 x 2 = 8 cells, so index 99 names none of them and the node sizes to nothing
    // instead of taking the whole sheet.
    const Entity bad_cell = ui.spawn(cell_node, ImageNode::from_atlas_image(sheet, TextureAtlas{cells, 99}));
    // Layout files may hold inverted frames; one sizes its node to nothing, not to 2^32 pixels.
    engine::asset::TextureAtlasLayout inverted;
    inverted.size = {64, 32};
    // The first frame ends before it starts. In unsigned 32-bit arithmetic its width, 8 - 16,
    // would wrap round to 4294967288.
    inverted.textures = {{{16, 16}, {8, 8}}, {{0, 0}, {4, 40}}};
    const auto inverted_cells =
        ui.world().resource_mut<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(inverted);
    const Entity inverted_cell =
        ui.spawn(cell_node, ImageNode::from_atlas_image(sheet, TextureAtlas{inverted_cells, 0}));
    auto& images = ui.world().resource<engine::asset::Assets<engine::asset::Image>>();
    // An image that is still loading, like the late font above: its node is empty until the image
    // is inserted.
    auto later = images.reserve_handle();
    const Entity loading = ui.spawn(cell_node, ImageNode::from_image(later));
    ui.update();
    expect_box(ui, natural, 0, 0, 32, 16);
    expect_box(ui, scaled, 0, 100, 64, 32);
    expect_box(ui, cell, 0, 200, 16, 16);
    expect_box(ui, bad_cell, 0, 200, 0, 0);
    expect_box(ui, inverted_cell, 0, 200, 0, 0);
    expect_box(ui, loading, 0, 200, 0, 0);

    images.insert(later.id(), engine::asset::Image::filled(10, 20, {0, 0, 0, 255}));
    ui.world().resource_mut<UiScale>().value = 2.5f;
    ui.update();
    expect_box(ui, natural, 0, 0, 80, 40);
    // Offset and size both scale by 2.5: top 200 becomes 500, and the 10 x 20 image becomes 25 x
    // 50.
    expect_box(ui, loading, 0, 500, 25, 50);
}

TEST(UiApp, ScrollingIsClampedAndWrittenBack) {
    UiApp ui;
    Node body = sized(100, 100);
    body.flex_direction = FlexDirection::Column;
    body.overflow = Overflow::scroll_y();
    // The offset of 500 is too far on purpose. Ten rows of 30 make 300 in a view of 100, so 200 is
    // the furthest the list can scroll.
    const Entity list = ui.spawn(body, ScrollPosition{{0, 500}});
    std::vector<Entity> rows;
    for (int i = 0; i < 10; ++i) {
        Node row = sized(100, 30);
        // Without this the rows would shrink to fit the 100 px of the list and there would be
        // nothing to scroll.
        row.flex_shrink = 0;
        rows.push_back(ui.child(list, row));
    }
    Node pinned = sized(100, 10);
    // Absolute placement keeps the header out of the column, so the rows still start at the top.
    pinned.position_type = PositionType::Absolute;
    const Entity header = ui.child(list, pinned, IgnoreScroll{false, true});
    ui.update();
    // The limit is written back to the component, so later steps start from 200 and not from the
    // 500 that was asked for.
    EXPECT_FLOAT_EQ(ui.world().get<ScrollPosition>(list)->offset.y, 200.0f);
    EXPECT_FLOAT_EQ(ui.node(rows[0]).position.y, -200.0f);
    // Row 9 lies at 270 in the content and shows at 270 - 200 = 70, so its end meets the bottom of
    // the view.
    EXPECT_FLOAT_EQ(ui.node(rows[9]).position.y, 70.0f);
    // The header ignores scrolling in y and stays in place while the rows move by 200.
    EXPECT_FLOAT_EQ(ui.node(header).position.y, 0.0f);
    ASSERT_TRUE(ui.node(rows[0]).clip.has_value());
    EXPECT_FLOAT_EQ(ui.node(rows[0]).clip->max.y, 100.0f);

    // Scrolling back up past the top stops at 0; the layout itself is not redone.
    ui.world().get_mut<ScrollPosition>(list)->offset.y -= 300.0f;
    ui.update();
    // 200 - 300 gives -100, which is raised to 0.
    EXPECT_FLOAT_EQ(ui.world().get<ScrollPosition>(list)->offset.y, 0.0f);
    EXPECT_FLOAT_EQ(ui.node(rows[0]).position.y, 0.0f);
    EXPECT_EQ(ui.tree().last_layout_count(), 0u);
}

// ZIndex orders a node among its siblings, while GlobalZIndex lifts it out of its parent's place
// in the stack. So label, with 10, is still below the later root that has no index, and prompt,
// with 50, is above that root although its parent is below it.
TEST(UiApp, StackingAndVisibility) {
    UiApp ui;
    const Entity hud = ui.spawn(sized(100, 100));
    const Entity label = ui.child(hud, sized(10, 10), ZIndex{10});
    const Entity frame = ui.child(hud, sized(10, 10), ZIndex{3});
    const Entity tooltip = ui.spawn(sized(10, 10), GlobalZIndex{100});
    const Entity prompt = ui.child(hud, sized(10, 10), GlobalZIndex{50});
    const Entity later = ui.spawn(sized(10, 10));
    ui.update();
    auto idx = [&](Entity e) { return ui.node(e).stack_index; };
    EXPECT_LT(idx(hud), idx(frame));
    EXPECT_LT(idx(frame), idx(label));
    EXPECT_LT(idx(label), idx(later));
    EXPECT_LT(idx(later), idx(prompt));
    EXPECT_LT(idx(prompt), idx(tooltip));

    ui.world().insert(hud, engine::render::Visibility::Hidden);
    ui.update();
    EXPECT_FALSE(ui.node(hud).visible);
    EXPECT_FALSE(ui.node(label).visible);
    // Hiding follows the tree and not the stack: prompt is drawn apart from hud but is hidden with
    // it. The tooltip is a root of its own and stays visible.
    EXPECT_FALSE(ui.node(prompt).visible);
    EXPECT_TRUE(ui.node(tooltip).visible);
    const auto stack = ui.tree().stack();
    // A hidden node is left out of the stack altogether, not just marked as invisible.
    EXPECT_EQ(std::count(stack.begin(), stack.end(), label), 0);
}

TEST(UiApp, DrawListFollowsStackingOrder) {
    UiApp ui;
    auto sans = ui.font(SANS);
    if (!sans) GTEST_SKIP() << "fonts-dejavu-core missing";
    ui.world().resource_mut<UiScale>().value = 2.0f;
    const auto frame_image = ui.image(16, 16);
    // A framed panel as the screens build it: the frame fills the outer node, the content is padded.
    const Entity root = ui.spawn(sized(100, 50), BackgroundColor{Color::srgb(0.267f, 0.141f, 0.204f)});
    Node frame;
    // Being absolute, the frame takes no room in its parent, so the content starts at the corner
    // and its own padding clears the border.
    frame.position_type = PositionType::Absolute;
    frame.width = percent(100);
    frame.height = percent(100);
    TextureSlicer slicer{BorderRect::all(6), SliceScaleMode::stretch(), SliceScaleMode::tile(1.0f), 1.0f};
    ui.child(root, frame, ImageNode::from_image(frame_image).with_mode(NodeImageMode::sliced(slicer)));
    Node content;
    content.padding = UiRect::all(px(6));
    const Entity inner = ui.child(root, content);
    const Entity label = ui.child(inner, Text("Hi"), TextFont{*sans, 8.0f}, TextColor{Color::WHITE},
                                  TextShadow{{1, 1}, Color::BLACK}, Underline{});
    ui.update();
    const auto& quads = ui.world().resource<engine::render::UiDrawList>().quads();
    using Kind = engine::render::UiQuad::Kind;
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0].kind, Kind::Solid);
    EXPECT_EQ(quads[0].rect, (engine::math::Rect{{0, 0}, {200, 100}}));
    // The frame: 4 corners of 12 px, tiled top and bottom (176 / 8 = 22 tiles each), left and
    // right (76 / 8 = 10 each), and a stretched centre.
    std::size_t images = 0;
    for (const auto& q : quads) images += q.kind == Kind::Image;
    // At scale 2 the corners are 12 px, leaving 200 - 24 = 176 and 100 - 24 = 76 for the sides,
    // and a tile of 4 texels is 8 px. 76 / 8 is 9.5, so 10 tiles share the length and each is
    // slightly shorter than 8. The total is 4 + 44 + 20 + 1 = 69.
    EXPECT_EQ(images, 4u + 22 * 2 + 10 * 2 + 1);
    // Index 0 is the background, so the pieces start at 1 with the top left corner.
    EXPECT_EQ(quads[1].rect, (engine::math::Rect{{0, 0}, {12, 12}}));
    // Text last: shadows before glyphs, then the underline.
    std::vector<Kind> tail;
    for (std::size_t i = 1 + images; i < quads.size(); ++i) tail.push_back(quads[i].kind);
    // Two letters give two shadows and two glyphs, and the underline is the fifth quad.
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(ui.node(label).position, (Vec2{12, 12}));
    EXPECT_EQ(quads[1 + images].color, Color::BLACK);
    // The text starts at 12, the padding of 6 at scale 2, and the shadow offset of 1 scales to 2,
    // which gives 14.
    EXPECT_EQ(quads[1 + images].pen.x, 14.0f) << "the shadow is 1 UI px to the right";
    EXPECT_EQ(quads[3 + images].color, Color::WHITE);
    EXPECT_EQ(quads[3 + images].pen.x, 12.0f);
    // The font size is scaled as well: 8 UI pixels become 16 window pixels.
    EXPECT_EQ(quads[3 + images].font_size, 16.0f);
    EXPECT_EQ(tail.back(), Kind::Solid);

    // Hidden nodes draw nothing; the list is rebuilt every frame.
    ui.world().insert(root, engine::render::Visibility::Hidden);
    ui.update();
    EXPECT_TRUE(ui.world().resource<engine::render::UiDrawList>().quads().empty());
}

// RenderCorePlugin is left out, so the UI itself has to start the list afresh in each frame. If
// quads were kept, three updates would leave three of them instead of one.
TEST(UiApp, WithoutTheRendererTheDrawListDoesNotGrow) {
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{}, UiPlugin{});
    app.world().spawn(sized(10, 10), BackgroundColor{Color::WHITE});
    app.update();
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<engine::render::UiDrawList>().quads().size(), 1u);
}

TEST(UiApp, TextFollowsSpansComingAndGoing) {
    UiApp ui;
    auto sans = ui.font(SANS);
    if (!sans) GTEST_SKIP() << "fonts-dejavu-core missing";
    const Entity text = ui.spawn(Text("Gold"), TextFont{*sans, 16.0f});
    ui.update();
    const float alone = ui.node(text).size.x;
    const Entity span = ui.child(text, TextSpan(" and silver"), TextFont{*sans, 16.0f});
    ui.update();
    // The span adds 11 characters to the 4 of "Gold", so the width must more than double.
    EXPECT_GT(ui.node(text).size.x, alone * 2.0f);
    // The text is edited in place on the child, and the parent has to notice it and measure again.
    ui.world().get_mut<TextSpan>(span)->text = " and";
    ui.update();
    const float shorter = ui.node(text).size.x;
    EXPECT_LT(shorter, alone * 2.5f);
    // The last span despawned: the text is its own run again.
    ui.world().despawn(span);
    ui.update();
    // The same width as before the span existed, so nothing of the removed run may be left in the
    // measurement.
    EXPECT_FLOAT_EQ(ui.node(text).size.x, alone);
    EXPECT_EQ(ui.world().get<TextLayoutInfo>(text)->spans.size(), 1u);
    // Without its Text the node has no content and sizes to nothing.
    ui.world().remove<Text>(text);
    ui.update();
    // A second frame checks that the node stays empty and does not get its old size back.
    ui.update();
    EXPECT_EQ(ui.node(text).size, (Vec2{0, 0}));
}
