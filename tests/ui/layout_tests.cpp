// Layout of plain style trees against boxes computed by hand.
#include "engine/ui/layout_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine::ui;
using Id = LayoutTree::Id;

namespace {

// Position is global and size comes from the node's own layout. Both are in screen pixels after
// the scale, so px(12) at scale 2.5 reads back as 30.
struct Box {
    float x, y, w, h;
};

// Stands in the same namespace as Box, so that streaming a Box into a failure message finds it by
// argument lookup.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

// One tree with the viewport and scale it is laid out for. A test may change ctx between runs, and
// the next run picks it up without any node being touched.
struct Ui {
    LayoutTree tree;
    LayoutContext ctx{{1280.0f, 720.0f}, 1.0f};

    // Creates a node and appends it to its parent, so siblings stand in the order of the add
    // calls. Without a parent the node stays a root, laid out on its own.
    Id add(const Node& n, Id parent = LayoutTree::NONE) {
        const Id id = tree.create(n);
        if (parent != LayoutTree::NONE) {
            // set_children takes the whole list of children, so the present ones are copied first
            // and the new one goes at the end. Passing just the new id would drop its siblings.
            std::vector<Id> kids(tree.children(parent).begin(), tree.children(parent).end());
            kids.push_back(id);
            tree.set_children(parent, kids);
        }
        return id;
    }
    // True when the pass did layout work, false when nothing that affects layout has changed. A
    // scroll change alone gives false, though positions still move.
    bool run() { return tree.compute(ctx); }
    // Reads the results of the last run, so edits made since then do not show until run is called
    // again.
    Box box(Id id) const {
        const auto& g = tree.global(id);
        const auto& l = tree.layout(id);
        return {g.position.x, g.position.y, l.size.x, l.size.y};
    }
};

// Reads the box once and checks the four numbers apart, so one failure does not hide the others.
// The loop that runs once makes the macro a single statement, and #id prints the expression as the
// test wrote it.
#define EXPECT_BOX(ui, id, X, Y, W, H)                                                                       \
    do {                                                                                                       \
        const Box b_ = (ui).box(id);                                                                           \
        EXPECT_NEAR(b_.x, X, 0.01f) << "x of " << #id << " " << b_;                                            \
        EXPECT_NEAR(b_.y, Y, 0.01f) << "y of " << #id << " " << b_;                                            \
        EXPECT_NEAR(b_.w, W, 0.01f) << "w of " << #id << " " << b_;                                            \
        EXPECT_NEAR(b_.h, H, 0.01f) << "h of " << #id << " " << b_;                                            \
    } while (0)

// The width is only a starting size: as a row item the node may still shrink when space runs out.
// Tests that need it rigid set flex_shrink to 0.
Node sized(float w, float h) {
    Node n;
    n.width = px(w);
    n.height = px(h);
    return n;
}

Node container(float w, float h, FlexDirection dir = FlexDirection::Row) {
    Node n = sized(w, h);
    n.flex_direction = dir;
    return n;
}

// Text-like content: words of `word` pixels separated by `space` pixels, wrapping to the width
// it is given; each line is `line` pixels high.
MeasureFunc words(int count, float word, float space, float line) {
    // Captures by copy, because the returned function is called during layout, long after the
    // arguments of words are gone.
    return [=](const MeasureInput& in) {
        // NaN marks a width that layout has not fixed yet; the available width is the limit then.
        // An infinite limit never wraps and so gives the width of the text on one line.
        const float limit = !std::isnan(in.known_width) ? in.known_width : in.available_width;
        int lines = 1;
        float x = 0.0f, widest = 0.0f;
        for (int i = 0; i < count; ++i) {
            // x is 0 only at the start of a line, where no space goes before the word.
            float next = x == 0.0f ? word : x + space + word;
            // The first word of a line is accepted even when it is wider than the limit, so there
            // are no empty lines and no broken words. The small tolerance keeps rounding from
            // wrapping a line that fits exactly. With words of 15 and spaces of 5 in 40 px, x goes
            // 15, 35, and 55 is too much, so the third word starts line two.
            if (x > 0.0f && next > limit + 0.001f) {
                ++lines;
                widest = std::max(widest, x);
                next = word;
            }
            x = next;
        }
        // The last line never reaches the wrap branch, so its width is counted here.
        widest = std::max(widest, x);
        // A fixed width is handed back as it came. Otherwise the widest line is reported, not the
        // limit: two words of 15 with 5 between in 40 px give 35.
        return Vec2{!std::isnan(in.known_width) ? in.known_width : widest, float(lines) * line};
    };
}

// The HUD's prompt panel: in the lower left corner, sized by its content but never below 16 px.
Node corner_prompt() {
    // With no width or height set, the box follows its content. The bottom offset counts from the
    // parent's lower edge, so an empty prompt in a 720 px high parent at scale 1 has its top at
    // 720 - 2 - 16 = 702.
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = px(2);
    n.bottom = px(2);
    n.min_width = px(16);
    n.min_height = px(16);
    return n;
}

} // namespace

TEST(UiLayout, RowPlacesChildrenAndStretchesAutoHeights) {
    Ui ui;
    const Id root = ui.add(container(300, 100));
    const Id a = ui.add(sized(50, 20), root);
    // Height is left automatic, so default alignment stretches this item to the row's 100 px,
    // while its sibling with a set height keeps 20.
    Node auto_h;
    auto_h.width = px(60);
    const Id b = ui.add(auto_h, root);
    // align_self overrides the row's alignment for this item alone: (100 - 20) / 2 = 40 from the
    // top. Its x is the sum of the widths before it, 50 + 60.
    Node centered = sized(40, 20);
    centered.align_self = AlignSelf::Center;
    const Id c = ui.add(centered, root);
    ui.run();
    EXPECT_BOX(ui, root, 0, 0, 300, 100);
    EXPECT_BOX(ui, a, 0, 0, 50, 20);
    EXPECT_BOX(ui, b, 50, 0, 60, 100);
    EXPECT_BOX(ui, c, 110, 40, 40, 20);
}

TEST(UiLayout, ColumnWithGapsPaddingAndMargins) {
    Ui ui;
    Node col = container(200, 200, FlexDirection::Column);
    col.padding = UiRect::all(px(5));
    col.row_gap = px(10);
    const Id root = ui.add(col);
    Node m = sized(30, 20);
    // The order is left, right, top, bottom. The left 3 and top 4 add to the padding of 5 and put
    // the item at 8, 9.
    m.margin = UiRect{px(3), px(0), px(4), px(6)};
    const Id a = ui.add(m, root);
    const Id b = ui.add(sized(30, 20), root);
    ui.run();
    EXPECT_BOX(ui, a, 8, 9, 30, 20);
    // 5 padding + 4 + 20 + 6 margin + 10 gap
    EXPECT_BOX(ui, b, 5, 45, 30, 20);
}

TEST(UiLayout, NegativeGapsAndMarginsOverlapNeighbours) {
    Ui ui;
    Node row = container(300, 50);
    // Each item starts one pixel before the last one ends: 0, 24 - 1 = 23, then 23 + 24 - 1 = 46.
    row.column_gap = px(-1);
    const Id root = ui.add(row);
    const Id a = ui.add(sized(24, 24), root);
    const Id b = ui.add(sized(24, 24), root);
    const Id c = ui.add(sized(24, 24), root);

    // A second root in the same tree. Roots do not push each other aside, so the absolute offset
    // of 400 alone sets where this column starts.
    Node col = container(100, 200, FlexDirection::Column);
    col.left = px(400);
    col.position_type = PositionType::Absolute;
    const Id root2 = ui.add(col);
    Node back_row = sized(100, 20);
    // The margin cancels the row's own height of 20, so the next item starts at 0 again. The row's
    // own box keeps its full size.
    back_row.margin.bottom = px(-20);
    const Id d = ui.add(back_row, root2);
    const Id e = ui.add(sized(100, 30), root2);
    ui.run();
    EXPECT_BOX(ui, a, 0, 0, 24, 24);
    EXPECT_BOX(ui, b, 23, 0, 24, 24);
    EXPECT_BOX(ui, c, 46, 0, 24, 24);
    EXPECT_BOX(ui, d, 400, 0, 100, 20);
    EXPECT_BOX(ui, e, 400, 0, 100, 30); // moved up by 20, under the row
}

TEST(UiLayout, GrowShrinkAndBasis) {
    // The expected widths are in item order. The x positions are not listed, since they follow
    // from the widths.
    struct Case {
        std::string name;
        float container;
        std::vector<Node> items;
        std::vector<float> widths;
    };
    auto item = [](float w, float grow, float shrink) {
        Node n;
        n.width = px(w);
        n.height = px(10);
        n.flex_grow = grow;
        n.flex_shrink = shrink;
        return n;
    };
    // A zero basis leaves the item no starting size, so the whole container counts as free space:
    // 300 shared by three equal factors gives 100 each.
    auto basis0 = [](float grow) {
        Node n;
        n.flex_basis = px(0);
        n.flex_grow = grow;
        return n;
    };
    // In the first split of 200 free pixels this item would get 100 and reach 150. It is held at
    // 70, and its sibling then takes the rest: 300 - 70 = 230.
    Node capped = item(50, 1, 1);
    capped.max_width = px(70);
    // Growing by 1 and 2 shares 200 free pixels as 66.667 and 133.333. Shrinking weighs the factor
    // by the basis: 20 px too many over 80 and 40 take off 13.333 and 6.667. An item with shrink 0
    // leaves all 60 px to its sibling. Factors that sum to less than 1 hand out just that part of
    // the free space: 0.5 of 200 makes 100 into 200.
    const std::vector<Case> cases = {
        {"grow splits free space by factor", 300, {item(50, 1, 1), item(50, 2, 1)}, {116.667f, 183.333f}},
        {"no grow keeps sizes", 300, {item(50, 0, 1), item(50, 0, 1)}, {50, 50}},
        {"shrink by basis-weighted factor", 100, {item(80, 0, 1), item(40, 0, 1)}, {66.667f, 33.333f}},
        {"shrink zero keeps its size", 100, {item(80, 0, 0), item(80, 0, 1)}, {80, 20}},
        {"basis zero gives equal columns", 300, {basis0(1), basis0(1), basis0(1)}, {100, 100, 100}},
        {"max width freezes and the rest grows", 300, {capped, item(50, 1, 1)}, {70, 230}},
        {"fractional grow leaves space", 300, {item(100, 0.5f, 1)}, {200}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh tree for each case, so no size kept from an earlier case can affect the result.
        Ui ui;
        const Id root = ui.add(container(tc.container, 50));
        std::vector<Id> ids;
        for (const Node& n : tc.items) ids.push_back(ui.add(n, root));
        ui.run();
        // Items must touch without gaps, so each one starts at the sum of the expected widths
        // before it.
        float x = 0;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_NEAR(ui.box(ids[i]).w, tc.widths[i], 0.01f) << "item " << i;
            EXPECT_NEAR(ui.box(ids[i]).x, x, 0.01f) << "item " << i;
            x += tc.widths[i];
        }
    }
}

TEST(UiLayout, ContentDoesNotShrinkBelowItsLongestWord) {
    Ui ui;
    Node row = container(100, 100);
    // Start alignment keeps the text at its measured height. The default would stretch it to the
    // row's 100 px and hide the number of lines.
    row.align_items = AlignItems::Start;
    const Id root = ui.add(row);
    const Id text = ui.add(Node{}, root);
    ui.tree.set_measure(text, words(10, 30, 5, 8)); // 10 words of 30 px
    // This item cannot give way, which leaves 100 - 90 = 10 px for text that needs at least 30.
    // The two together are 120 px wide and run past the row's end.
    Node rigid = sized(90, 10);
    rigid.flex_shrink = 0;
    const Id other = ui.add(rigid, root);
    ui.run();
    // The text would have to shrink to 10; it stops at its longest word and overflows instead.
    EXPECT_BOX(ui, text, 0, 0, 30, 80); // one word a line
    EXPECT_BOX(ui, other, 30, 0, 90, 10);
}

TEST(UiLayout, WrapBreaksLinesWithGapsAndAlignContent) {
    Ui ui;
    Node row = container(100, 100);
    row.flex_wrap = FlexWrap::Wrap;
    // The column gap goes between items of a line, the row gap between lines. Three items take 3 *
    // 30 + 2 * 5 = 100 and fit exactly; a fourth would need 135. The second line starts at 20 + 2
    // = 22.
    row.column_gap = px(5);
    row.row_gap = px(2);
    row.align_content = AlignContent::FlexStart;
    row.justify_content = JustifyContent::FlexStart;
    const Id root = ui.add(row);
    std::vector<Id> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(ui.add(sized(30, 20), root));
    ui.run();
    EXPECT_BOX(ui, ids[0], 0, 0, 30, 20);
    EXPECT_BOX(ui, ids[1], 35, 0, 30, 20);
    EXPECT_BOX(ui, ids[2], 70, 0, 30, 20);
    EXPECT_BOX(ui, ids[3], 0, 22, 30, 20);
    EXPECT_BOX(ui, ids[4], 35, 22, 30, 20);

    // The style is replaced on the same tree, so this also checks that a second run moves children
    // whose own styles did not change.
    Node centred = row;
    centred.align_content = AlignContent::Center;
    ui.tree.set_style(root, centred);
    ui.run();
    // Two lines of 20 with a 2 gap in 100: 29 above.
    EXPECT_BOX(ui, ids[0], 0, 29, 30, 20);
    EXPECT_BOX(ui, ids[3], 0, 51, 30, 20);

    // The first line grows from 20 to 20 + 29 = 49, so the second starts at 49 + 2 = 51.
    Node stretched = row;
    stretched.align_content = AlignContent::Stretch;
    ui.tree.set_style(root, stretched);
    ui.run();
    // Each line gets half of the 58 spare pixels; fixed-height items stay at the line start.
    EXPECT_BOX(ui, ids[3], 0, 51, 30, 20);
}

TEST(UiLayout, WrappingRowSizesToItsContainer) {
    // A wrapping row stretched across a column wraps at the column's width and grows in height.
    Ui ui;
    Node col = container(100, 300, FlexDirection::Column);
    const Id root = ui.add(col);
    // No width or height is set: the column's stretch gives the width, and the wrapped lines give
    // the height.
    Node list;
    list.flex_wrap = FlexWrap::Wrap;
    list.row_gap = px(2);
    list.column_gap = px(2);
    list.justify_content = JustifyContent::Start;
    list.align_content = AlignContent::Start;
    const Id wrap = ui.add(list, root);
    // Three items need 3 * 30 + 2 * 2 = 94 of the 100 px, and a fourth would need 126. Three lines
    // with two gaps make 3 * 10 + 2 * 2 = 34, which is also where the next item of the column
    // starts.
    for (int i = 0; i < 7; ++i) ui.add(sized(30, 10), wrap);
    const Id after = ui.add(sized(10, 10), root);
    ui.run();
    EXPECT_BOX(ui, wrap, 0, 0, 100, 34); // 3 lines of 3,3,1 items
    EXPECT_BOX(ui, after, 0, 34, 10, 10);
}

TEST(UiLayout, JustifyAndAlignTable) {
    struct Case {
        JustifyContent justify;
        AlignItems align;
        std::vector<float> xs;
        float y;
    };
    // Three items of 20 in 100 leave 40 px. SpaceBetween makes two gaps of 20. SpaceAround gives
    // each item 13.333, half on either side, so the ends get 6.667. SpaceEvenly makes four gaps of
    // 10. Across the row 60 - 20 = 40 px are left, so centring gives 20 and the end gives 40.
    const std::vector<Case> cases = {
        {JustifyContent::Default, AlignItems::FlexStart, {0, 20, 40}, 0},
        {JustifyContent::FlexEnd, AlignItems::FlexEnd, {40, 60, 80}, 40},
        {JustifyContent::Center, AlignItems::Center, {20, 40, 60}, 20},
        {JustifyContent::SpaceBetween, AlignItems::Start, {0, 40, 80}, 0},
        {JustifyContent::SpaceAround, AlignItems::End, {6.667f, 40, 73.333f}, 40},
        {JustifyContent::SpaceEvenly, AlignItems::Center, {10, 40, 70}, 20},
    };
    for (const Case& tc : cases) {
        // The enum has no printed form here, so a failure shows its number.
        SCOPED_TRACE(int(tc.justify));
        Ui ui;
        Node row = container(100, 60);
        row.justify_content = tc.justify;
        row.align_items = tc.align;
        const Id root = ui.add(row);
        std::vector<Id> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(ui.add(sized(20, 20), root));
        ui.run();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ui.box(ids[i]).x, tc.xs[i], 0.01f);
            EXPECT_NEAR(ui.box(ids[i]).y, tc.y, 0.01f);
        }
    }
}

TEST(UiLayout, ReversedDirectionsAndAutoMargins) {
    Ui ui;
    // The first child goes to the right end, at 100 - 20 = 80, and the next one to its left, at 80
    // - 30 = 50.
    Node row = container(100, 20, FlexDirection::RowReverse);
    const Id root = ui.add(row);
    const Id a = ui.add(sized(20, 20), root);
    const Id b = ui.add(sized(30, 20), root);

    // This root spans 100 to 200 down the screen, and its first child sits at the bottom: 200 - 10
    // = 190.
    Node col = container(50, 100, FlexDirection::ColumnReverse);
    col.top = px(100);
    col.position_type = PositionType::Absolute;
    const Id root2 = ui.add(col);
    const Id c = ui.add(sized(50, 10), root2);

    Node pushed = container(100, 20);
    pushed.top = px(300);
    pushed.position_type = PositionType::Absolute;
    const Id root3 = ui.add(pushed);
    const Id d = ui.add(sized(20, 20), root3);
    Node right = sized(20, 10);
    // Automatic margins take up the free space on their side. The left one gets 100 - 20 - 20 =
    // 60, which moves the item to 80. The top one gets 20 - 10 = 10, which moves it to 310.
    right.margin.left = Val::automatic();
    right.margin.top = Val::automatic();
    const Id e = ui.add(right, root3);
    ui.run();
    EXPECT_BOX(ui, a, 80, 0, 20, 20);
    EXPECT_BOX(ui, b, 50, 0, 30, 20);
    EXPECT_BOX(ui, c, 0, 190, 50, 10);
    EXPECT_BOX(ui, d, 0, 300, 20, 20);
    EXPECT_BOX(ui, e, 80, 310, 20, 10);
}

TEST(UiLayout, PercentViewportUnitsAndScale) {
    Ui ui;
    // The scale applies to px values but not to percentages or viewport units: px(12) becomes 30,
    // while 32 % of 1280 stays 409.6.
    ui.ctx = {{1280, 720}, 2.5f};
    Node full;
    full.position_type = PositionType::Absolute;
    full.width = vw(100);
    full.height = vh(100);
    full.flex_direction = FlexDirection::Column;
    full.align_items = AlignItems::Start;
    const Id root = ui.add(full);
    Node bar;
    bar.width = percent(32);
    bar.height = px(12);
    bar.min_width = px(11);
    const Id b = ui.add(bar, root);
    // vmin counts from the shorter side and vmax from the longer one: 10 % of 720 is 72, and 5 %
    // of 1280 is 64.
    Node square;
    square.width = vmin(10);
    square.height = vmax(5);
    const Id s = ui.add(square, root);
    ui.run();
    EXPECT_BOX(ui, root, 0, 0, 1280, 720);
    EXPECT_BOX(ui, b, 0, 0, 409.6f, 30);
    EXPECT_BOX(ui, s, 0, 30, 72, 64);

    // A column narrower than 34 px still gives the bar its minimum width of 11 px.
    ui.ctx = {{30, 720}, 1.0f};
    // 32 % of 30 is 9.6, below the minimum, so the minimum applies.
    ui.run();
    EXPECT_NEAR(ui.box(b).w, 11.0f, 0.01f);
    // With room again the percentage decides, 32 % of 400, so the minimum from the narrow run
    // leaves no trace.
    ui.ctx = {{400, 720}, 1.0f};
    ui.run();
    EXPECT_NEAR(ui.box(b).w, 128.0f, 0.01f);
}

TEST(UiLayout, MinAndMaxClampPanels) {
    // A panel of 72 % by 80 % of its screen, at most 520 by 310 UI px.
    struct Case {
        Vec2 viewport;
        float scale;
        Vec2 size;
    };
    // The limits scale with the UI and the percentages do not. At 1280 x 720 the panel asks for
    // 921.6 x 576: at scale 1 it is cut to 520 x 310, but at scale 2.5 the limits are 1300 x 775
    // and no longer bind.
    const std::vector<Case> cases = {
        {{640, 360}, 1.0f, {460.8f, 288.0f}},
        {{1280, 720}, 1.0f, {520.0f, 310.0f}},
        {{1280, 720}, 2.5f, {921.6f, 576.0f}},
    };
    for (const Case& tc : cases) {
        Ui ui;
        ui.ctx = {tc.viewport, tc.scale};
        Node full;
        full.width = vw(100);
        full.height = vh(100);
        full.justify_content = JustifyContent::Center;
        full.align_items = AlignItems::Center;
        const Id root = ui.add(full);
        Node panel;
        panel.width = percent(72);
        panel.height = percent(80);
        panel.max_width = px(520);
        panel.max_height = px(310);
        const Id p = ui.add(panel, root);
        ui.run();
        EXPECT_NEAR(ui.box(p).w, tc.size.x, 0.01f);
        EXPECT_NEAR(ui.box(p).h, tc.size.y, 0.01f);
        // Centring must use the size after the limits are applied, not the size asked for.
        EXPECT_NEAR(ui.box(p).x, (tc.viewport.x - tc.size.x) / 2, 0.01f);
    }
}

TEST(UiLayout, AbsoluteOffsetsAndStaticPosition) {
    Ui ui;
    ui.ctx = {{640, 360}, 2.0f};
    Node full;
    full.position_type = PositionType::Absolute;
    full.width = vw(100);
    full.height = vh(100);
    const Id root = ui.add(full);
    // The prompt has no content here, so its minimum of 16 px decides, which is 32 at scale 2. Its
    // offsets of 2 become 4.
    const Id p = ui.add(corner_prompt(), root);
    // With no width set, left and right together fix it: 640 - 20 - 40 = 580 at scale 2.
    Node stretched;
    stretched.position_type = PositionType::Absolute;
    stretched.left = px(10);
    stretched.right = px(20);
    stretched.top = px(5);
    stretched.height = px(10);
    const Id s = ui.add(stretched, root);

    // A stat bar: 100 x 12 container, a label absolutely placed, full width, centred across.
    Node bar = container(100, 12);
    bar.top = px(100);
    bar.position_type = PositionType::Absolute;
    bar.padding = UiRect::all(px(1));
    const Id barid = ui.add(bar);
    Node label;
    label.position_type = PositionType::Absolute;
    label.width = percent(100);
    // An absolute child still follows align_self where it has no offsets. The bar is 24 px high
    // with 2 px of padding on each side, and the 8 px label in the remaining 20 leaves 6 above it.
    label.align_self = AlignSelf::Center;
    const Id l = ui.add(label, barid);
    // Measured sizes are already screen pixels and are not scaled again: the label stays 8 high at
    // scale 2. Its measured width gives way to the 100 %.
    ui.tree.set_measure(l, [](const MeasureInput&) { return Vec2{20, 8}; });
    Node frame;
    frame.position_type = PositionType::Absolute;
    frame.width = percent(100);
    frame.height = percent(100);
    const Id f = ui.add(frame, barid);
    ui.run();
    EXPECT_BOX(ui, p, 4, 360 - 4 - 32, 32, 32);
    EXPECT_BOX(ui, s, 20, 10, 640 - 20 - 40, 20);
    // Padding box is the containing block: 200 wide; the label is centred in the 22 px content box.
    EXPECT_BOX(ui, l, 2, 200 + 2 + 6, 200, 8);
    // Without offsets an absolute box starts at the content box, as the container's only item would.
    EXPECT_BOX(ui, f, 2, 202, 200, 24);
}

// An absolute box with an auto size takes its width first (shrink to fit, then its limits) and
// then the height its content needs at that width, however little room the parent has below it.
TEST(UiLayout, AbsoluteAutoSizesFollowTheirContent) {
    struct Case {
        const char* name;
        Node box;
        int rows;          // ten-pixel rows of 50 px stacked in a column, or 0 for text
        MeasureFunc text;  // words wrapping at the width given
        Box expected;      // of the absolute box, in a 100 x 40 parent at (0, 0)
        float row_height;  // of each row, when there are rows
    };
    Node column;
    column.position_type = PositionType::Absolute;
    column.flex_direction = FlexDirection::Column;
    column.top = px(0);
    // From 30 down, the ten rows reach 130 in a parent 40 px high. They must neither shrink nor be
    // cut to fit.
    Node low = column;
    low.top = px(30);
    Node wide_min;
    wide_min.position_type = PositionType::Absolute;
    wide_min.left = px(0);
    wide_min.min_width = px(170);
    Node narrow_max;
    narrow_max.position_type = PositionType::Absolute;
    narrow_max.left = px(0);
    narrow_max.max_width = px(50);
    // The minimum width includes the padding, so 160 leaves 160 - 16 = 144 for text. Six words
    // take 140 and all seven would need 164. Two lines of 8 plus 16 of padding make the height of
    // 32.
    Node tooltip = wide_min;
    tooltip.min_width = px(160);
    tooltip.padding = UiRect::all(px(8));
    const std::vector<Case> cases = {
        {"column of rows", column, 10, nullptr, {0, 0, 50, 100}, 10},
        {"column below the parent's room", low, 10, nullptr, {0, 30, 50, 100}, 10},
        // 7 words of 20 with 4 between: 4 per line in 100 px, but one line once widened to 170.
        {"min width widens the text", wide_min, 0, words(7, 20, 4, 8), {0, 0, 170, 8}, 0},
        // 1 line at 164 px unless capped: 2 words per line in 50 px make 4 lines.
        {"max width wraps the text", narrow_max, 0, words(7, 20, 4, 8), {0, 0, 50, 32}, 0},
        // The content box is 144 wide: 6 words fit, the 7th wraps.
        {"padded tooltip", tooltip, 0, words(7, 20, 4, 8), {0, 0, 160, 32}, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Ui ui;
        const Id parent = ui.add(container(100, 40));
        const Id box = ui.add(tc.box, parent);
        std::vector<Id> rows;
        for (int i = 0; i < tc.rows; ++i) rows.push_back(ui.add(sized(50, 10), box));
        // Empty for the cases built from rows, which then get no text child.
        if (tc.text) {
            const Id t = ui.add(Node{}, box);
            ui.tree.set_measure(t, tc.text);
        }
        ui.run();
        EXPECT_BOX(ui, box, tc.expected.x, tc.expected.y, tc.expected.w, tc.expected.h);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_BOX(ui, rows[i], 0, tc.expected.y + float(i) * tc.row_height, 50, tc.row_height);
    }
}

TEST(UiLayout, RelativeOffsetsTopBeatsBottom) {
    Ui ui;
    const Id root = ui.add(container(100, 20));
    Node n = sized(100, 6);
    // With both offsets set the top one wins, so the box moves down by 3 and the bottom value has
    // no effect.
    n.top = px(3);
    n.bottom = px(3);
    n.left = px(-4);
    const Id a = ui.add(n, root);
    Node rigid = sized(10, 6);
    // All of the 10 px overflow falls on the other item, which shrinks from 100 to 90. That item's
    // offsets are applied after the row is placed, so this one starts at 90 and does not follow
    // the shift.
    rigid.flex_shrink = 0;
    const Id b = ui.add(rigid, root);
    ui.run();
    EXPECT_BOX(ui, a, -4, 3, 90, 6); // shrunk to fit its sibling, then shifted
    EXPECT_BOX(ui, b, 90, 0, 10, 6);
}

TEST(UiLayout, SizeFromTextAndFromImages) {
    Ui ui;
    ui.ctx = {{640, 360}, 2.0f};
    Node splash;
    splash.width = percent(100);
    splash.height = percent(100);
    splash.justify_content = JustifyContent::Center;
    splash.align_items = AlignItems::Center;
    const Id root = ui.add(splash);
    Node logo;
    // Only the width is set, and the height comes from the image's aspect: half of 640 is 320, and
    // 320 / 4 is 80.
    logo.width = percent(50);
    const Id img = ui.add(logo, root);
    ui.tree.set_image_size(img, {200, 50}); // aspect 4:1
    ui.run();
    EXPECT_BOX(ui, img, 160, 140, 320, 80);

    // Natural size, scaled: an icon of 16 x 16 UI px inside a padded centred box.
    Ui ui2;
    ui2.ctx = {{640, 360}, 2.0f};
    // At scale 2 the box is 76 px with 6 of padding, which leaves 64. The 32 px icon is centred
    // there with 16 on each side, so it starts at 6 + 16 = 22.
    Node icon_box = sized(38, 38);
    icon_box.padding = UiRect::all(px(3));
    icon_box.justify_content = JustifyContent::Center;
    icon_box.align_items = AlignItems::Center;
    const Id box = ui2.add(icon_box);
    const Id icon = ui2.add(Node{}, box);
    ui2.tree.set_image_size(icon, {16, 16});
    // A stretched image in a column keeps its aspect from the stretched width.
    Node col = container(100, 200, FlexDirection::Column);
    col.left = px(100);
    col.position_type = PositionType::Absolute;
    const Id colid = ui2.add(col);
    const Id wide = ui2.add(Node{}, colid);
    ui2.tree.set_image_size(wide, {10, 5});
    ui2.run();
    EXPECT_BOX(ui2, icon, 22, 22, 32, 32);
    EXPECT_BOX(ui2, wide, 200, 0, 200, 100);

    // Text: a button sized by its label plus the label's margins.
    Ui ui3;
    // A root without a size takes that of its content, not the viewport's: 44 + 20 wide and 8 + 12
    // high, margins included.
    Node button;
    button.justify_content = JustifyContent::Center;
    button.align_items = AlignItems::Center;
    const Id b = ui3.add(button);
    Node label;
    label.margin = UiRect{px(10), px(10), px(6), px(6)};
    const Id t = ui3.add(label, b);
    ui3.tree.set_measure(t, words(2, 20, 4, 8));
    ui3.run();
    EXPECT_BOX(ui3, b, 0, 0, 64, 20);
    EXPECT_BOX(ui3, t, 10, 6, 44, 8);
}

TEST(UiLayout, TextWrapsToTheColumnWidth) {
    Ui ui;
    Node col = container(50, 200, FlexDirection::Column);
    col.padding = UiRect::all(px(5));
    const Id root = ui.add(col);
    const Id t = ui.add(Node{}, root);
    // The third word would need 55. The column's stretch makes the text 40 wide although its
    // longest line is just 35, and its two lines of 10 push the next item down to 5 + 20 = 25.
    ui.tree.set_measure(t, words(4, 15, 5, 10)); // fits two words in 40
    const Id after = ui.add(sized(10, 10), root);
    ui.run();
    EXPECT_BOX(ui, t, 5, 5, 40, 20);
    EXPECT_BOX(ui, after, 5, 25, 10, 10);
}

TEST(UiLayout, ScrollIsClampedToTheContent) {
    Ui ui;
    Node body = container(100, 100, FlexDirection::Column);
    // Scrolling on this axis lets content be longer than the box. Without it the rows would be
    // squeezed to fit the 100 px.
    body.overflow = Overflow::scroll_y();
    body.padding = UiRect::all(px(2));
    const Id root = ui.add(body);
    std::vector<Id> rows;
    for (int i = 0; i < 10; ++i) {
        Node row;
        row.width = px(50);
        rows.push_back(ui.add(row, root));
        ui.tree.set_measure(rows.back(), [](const MeasureInput&) { return Vec2{50, 30}; });
    }
    Node pinned = sized(20, 10);
    pinned.position_type = PositionType::Absolute;
    // No top is set, so the node keeps its place at the start of the content box, 2 px down, at
    // each scroll position.
    pinned.right = px(0);
    const Id pin = ui.add(pinned, root);
    // The flags are for x and y in that order: this child still moves with horizontal scrolling.
    ui.tree.set_ignore_scroll(pin, false, true);
    ui.run();
    // Rows keep their content height instead of shrinking into the body.
    EXPECT_NEAR(ui.box(rows[9]).h, 30.0f, 0.01f);
    EXPECT_NEAR(ui.tree.global(root).max_scroll.y, 2 + 300 + 2 - 100, 0.01f);

    struct Case {
        float request, expected;
    };
    // The request is limited to between 0 and 204 when run applies it, and NaN counts as 0. Asking
    // for 500 puts the first row at 2 - 204 = -202.
    for (Case tc : {Case{20, 20}, Case{500, 204}, Case{-5, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        ui.tree.set_scroll(root, {0, tc.request});
        EXPECT_FALSE(ui.run()) << "scrolling needs no new layout";
        EXPECT_NEAR(ui.tree.global(root).scroll.y, tc.expected, 0.01f);
        EXPECT_NEAR(ui.box(rows[0]).y, 2 - tc.expected, 0.01f);
        EXPECT_NEAR(ui.box(pin).y, 2, 0.01f) << "a pinned child ignores vertical scrolling";
        // Scrolled-out rows are clipped to the padding box.
        EXPECT_TRUE(ui.tree.global(rows[0]).clipped);
        // Clipping is expected even at scroll 0, where this row is in full view: the flag says
        // that a clip rectangle applies, not that part of the row is cut off.
        EXPECT_EQ(ui.tree.global(rows[0]).clip.max.y, 100);
    }
    // Content smaller than the box allows no scrolling.
    Ui small;
    const Id r2 = small.add(body);
    small.add(sized(10, 10), r2);
    small.tree.set_scroll(r2, {0, 40});
    small.run();
    EXPECT_EQ(small.tree.global(r2).scroll.y, 0.0f);
}

TEST(UiLayout, DisplayNoneRemovesNodeAndSubtree) {
    Ui ui;
    const Id root = ui.add(container(100, 20));
    // A node that is not displayed takes up no room, so the next sibling starts at 0 and not at
    // 40.
    Node hidden = sized(40, 20);
    hidden.display = Display::None;
    const Id h = ui.add(hidden, root);
    // This child's own style is visible; it is hidden by its parent alone, and must come back when
    // the parent does.
    const Id inner = ui.add(sized(5, 5), h);
    const Id v = ui.add(sized(30, 20), root);
    ui.run();
    EXPECT_BOX(ui, v, 0, 0, 30, 20);
    EXPECT_FALSE(ui.tree.global(h).visible);
    EXPECT_FALSE(ui.tree.global(inner).visible);
    const auto order = ui.tree.stacking_order();
    EXPECT_EQ(std::find(order.begin(), order.end(), inner), order.end());

    // Replacing the parent's style is enough to bring back the whole subtree, and the sibling
    // moves over to 40.
    ui.tree.set_style(h, sized(40, 20));
    ui.run();
    EXPECT_TRUE(ui.tree.global(inner).visible);
    EXPECT_BOX(ui, v, 40, 0, 30, 20);
}

TEST(UiLayout, StackingFollowsLocalAndGlobalZ) {
    Ui ui;
    const Id hud = ui.add(container(100, 100));
    const Id bg = ui.add(sized(10, 10), hud);
    const Id label = ui.add(sized(10, 10), hud);
    const Id frame = ui.add(sized(10, 10), hud);
    const Id track = ui.add(sized(10, 10), hud);
    const Id backing = ui.add(sized(10, 10), track);
    const Id fill = ui.add(sized(10, 10), track);
    // The second argument orders a node among its siblings. The third, when set, takes it out of
    // its parent and orders it among the roots.
    ui.tree.set_z(label, 10, std::nullopt);
    ui.tree.set_z(frame, 3, std::nullopt);
    ui.tree.set_z(fill, 2, std::nullopt);
    const Id prompt = ui.add(sized(10, 10), hud);
    ui.tree.set_z(prompt, 0, 50); // lifted out of its parent's order
    const Id tooltip = ui.add(sized(10, 10));
    ui.tree.set_z(tooltip, 0, 100);
    const Id bar = ui.add(sized(10, 10));
    ui.tree.set_z(bar, 0, 20);
    const Id later_root = ui.add(sized(10, 10));
    ui.run();
    // Back to front. Equal values keep tree order, and a subtree stays together: fill has z 2 but
    // counts only inside track, so it comes before frame. The roots without a global value come
    // first in creation order, then 20, 50 and 100.
    const std::vector<Id> expected{hud, bg, track, backing, fill, frame, label, later_root, bar, prompt, tooltip};
    const auto order = ui.tree.stacking_order();
    EXPECT_EQ(std::vector<Id>(order.begin(), order.end()), expected);
}

TEST(UiLayout, UnchangedTreesSkipTheWork) {
    Ui ui;
    Node root_style = container(400, 400, FlexDirection::Column);
    const Id root = ui.add(root_style);
    std::vector<Id> rows;
    for (int i = 0; i < 20; ++i) {
        const Id r = ui.add(sized(100, 10), root);
        ui.add(sized(5, 5), r);
        rows.push_back(r);
    }
    const Id other_root = ui.add(sized(10, 10));
    EXPECT_TRUE(ui.run());
    // One root, 20 rows with a child each, and the second root: 1 + 40 + 1 = 42, so each node is
    // laid out once.
    EXPECT_EQ(ui.tree.last_layout_count(), 42u);
    EXPECT_FALSE(ui.run());
    EXPECT_EQ(ui.tree.last_layout_count(), 0u);

    // One row grows: its root relays out, the untouched subtrees and roots do not.
    ui.tree.set_style(rows[3], sized(100, 30));
    EXPECT_TRUE(ui.run());
    // An upper bound, not an exact count, so the test holds however many of the other rows need a
    // new look. Three rows of 10 and the one of 30 put the next row at 60.
    EXPECT_LT(ui.tree.last_layout_count(), 25u);
    EXPECT_NEAR(ui.box(rows[4]).y, 60.0f, 0.01f);
    EXPECT_NEAR(ui.box(other_root).w, 10.0f, 0.01f);

    // Setting an equal style is no change at all.
    ui.tree.set_style(rows[3], sized(100, 30));
    EXPECT_FALSE(ui.run());

    // A new viewport or scale lays everything out again.
    ui.ctx.scale = 2.0f;
    // No node was edited here: the context itself must count as a change, or sizes for the old
    // scale would remain.
    EXPECT_TRUE(ui.run());
    EXPECT_NEAR(ui.box(rows[4]).y, 120.0f, 0.01f);
}

TEST(UiLayout, HierarchyEditsAndBadValuesAreSafe) {
    Ui ui;
    const Id root = ui.add(container(100, 100));
    const Id a = ui.add(sized(10, 10), root);
    const Id b = ui.add(sized(10, 10), a);
    // A node cannot become a child of its own descendant.
    std::vector<Id> cyc{root};
    // The nodes form the chain root, a, b. Accepting this call would close it into a loop that a
    // walk of the tree could never leave, so it must change nothing.
    ui.tree.set_children(b, cyc);
    EXPECT_EQ(ui.tree.parent(root), LayoutTree::NONE);
    // Destroying a parent turns its children into roots.
    ui.tree.destroy(a);
    EXPECT_EQ(ui.tree.parent(b), LayoutTree::NONE);
    EXPECT_FALSE(ui.tree.contains(a));
    ui.tree.destroy(a); // twice is harmless
    // The id no longer names a node, and setting a style through it must do nothing.
    ui.tree.set_style(a, Node{});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Broken numbers arrive from three sides at once: the style, the measure function below, and
    // the viewport and scale.
    Node bad;
    bad.width = px(nan);
    bad.height = px(inf);
    bad.margin = UiRect::all(px(nan));
    bad.padding = UiRect::all(px(-5));
    bad.flex_grow = nan;
    bad.flex_shrink = -inf;
    bad.aspect_ratio = 0.0f;
    bad.row_gap = percent(inf);
    const Id c = ui.add(bad, root);
    ui.tree.set_measure(c, [](const MeasureInput&) { return Vec2{std::numeric_limits<float>::quiet_NaN(), -3}; });
    ui.ctx = {{nan, -1}, nan};
    ui.run();
    const Box box = ui.box(c);
    // The test asks just for finite numbers, not for certain values, so how a bad value is
    // replaced stays open.
    EXPECT_TRUE(std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.w) && std::isfinite(box.h));
}

// A box that gains content is measured afresh, and a later pass for a sibling's sake does not bring
// back the size it had while empty.
TEST(UiLayout, MeasurementsOfABoxThatGainedContentOutliveASiblingsRelayout) {
    Ui ui;
    const Id root = ui.add(container(1280, 720));
    const Id b = ui.add(corner_prompt(), root);
    const Id sibling = ui.add(Node{}, root);
    // The sibling is there to be changed later: it makes the shared parent lay out again while the
    // prompt itself stays as it was.
    ui.tree.set_measure(sibling, words(1, 10, 0, 8));
    ui.run();
    EXPECT_BOX(ui, b, 2, 702, 16, 16);

    // The text of 27 plus 10 of padding makes 37 wide. Its height of 7 plus 4 is only 11, so the
    // prompt's minimum of 16 holds, and the text is stretched to 16 - 4 = 12.
    Node badge;
    badge.padding = UiRect::new_(px(5), px(5), px(2), px(2));
    const Id c = ui.add(badge, b);
    const Id text = ui.add(Node{}, c);
    ui.tree.set_measure(text, words(2, 12, 3, 7)); // 27 x 7 on one line
    ui.run();
    EXPECT_BOX(ui, b, 2, 702, 37, 16);

    // The change dirties the parent but not the prompt, so sizes kept from earlier passes may be
    // used for it. Those from the empty state would bring the width back to 16.
    ui.tree.set_measure(sibling, words(2, 10, 0, 8));
    ui.run();
    EXPECT_BOX(ui, b, 2, 702, 37, 16);
    EXPECT_BOX(ui, text, 7, 704, 27, 12);
}
