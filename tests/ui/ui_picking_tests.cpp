// UI picking: hits across stacking order, blocking and clipping, hits on single text spans, and
// pointer events that bubble up the node tree and take priority over sprites.
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/picking/ui_picking.hpp"
#include "engine/window/cursor_motion.hpp"
#include "ui_app.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace engine::ui;
using namespace ui_test;
using engine::math::Vec2;
using engine::picking::Pickable;
using engine::picking::ui_hits_at;

namespace {

std::vector<Entity> hits(UiApp& ui, Vec2 p) {
    std::vector<Entity> out;
    for (const auto& h : ui_hits_at(ui.world(), p)) out.push_back(h.entity);
    return out;
}

Node placed(float x, float y, float w, float h) {
    Node n = sized(w, h);
    n.position_type = PositionType::Absolute;
    n.left = px(x);
    n.top = px(y);
    return n;
}

// "Read [this] now": a paragraph whose middle words are a link span holding a word span.
struct Paragraph {
    Entity root, read, link, word, now;
};
std::optional<Paragraph> paragraph(UiApp& ui) {
    auto sans = ui.font(SANS);
    if (!sans) return std::nullopt;
    Paragraph p;
    p.root = ui.spawn(placed(10, 10, 400, 50), Text(""), TextFont{*sans, 16.0f});
    p.read = ui.child(p.root, TextSpan("Read "), TextFont{*sans, 16.0f});
    p.link = ui.child(p.root, TextSpan(""), TextFont{*sans, 16.0f}, Pickable{}, Underline{});
    p.word = ui.child(p.link, TextSpan("this"), TextFont{*sans, 16.0f});
    p.now = ui.child(p.root, TextSpan(" now"), TextFont{*sans, 16.0f});
    return p;
}

// Centre of the first rectangle of a span, in window pixels.
Vec2 centre_of(UiApp& ui, Entity text, Entity span) {
    const TextLayoutInfo& info = *ui.world().get<TextLayoutInfo>(text);
    const Vec2 origin = ui.node(text).content_rect().min;
    for (const auto& r : info.rects)
        if (info.spans[r.section] == span) return origin + r.rect.center();
    ADD_FAILURE() << "span has no rectangle";
    return {};
}

} // namespace

TEST(UiPicking, NearestFirstUntilSomethingBlocks) {
    UiApp ui;
    const Entity root = ui.spawn(sized(200, 200));
    const Entity a = ui.child(root, placed(0, 0, 100, 100));
    const Entity b = ui.child(root, placed(50, 50, 100, 100), ZIndex{5});
    // A full-screen overlay that ignores the pointer, drawn above everything.
    ui.spawn(placed(0, 0, 1280, 720), GlobalZIndex{10}, Pickable::IGNORE);
    ui.update();
    EXPECT_EQ(hits(ui, {75, 75}), (std::vector<Entity>{b}));
    EXPECT_EQ(hits(ui, {10, 10}), (std::vector<Entity>{a}));
    EXPECT_EQ(hits(ui, {190, 190}), (std::vector<Entity>{root}));
    EXPECT_TRUE(hits(ui, {500, 500}).empty());
    EXPECT_TRUE(hits(ui, {200, 10}).empty()) << "right and bottom edges are outside";

    // Hoverable but not blocking: what lies below is hovered too.
    ui.world().insert(b, Pickable{false, true});
    ui.update();
    EXPECT_EQ(hits(ui, {75, 75}), (std::vector<Entity>{b, a}));
    // Blocking without hover: reported so that nothing below is reached; the hover step of
    // picking then leaves it out.
    ui.world().insert(b, Pickable{true, false});
    ui.update();
    EXPECT_EQ(hits(ui, {75, 75}), (std::vector<Entity>{b}));

    ui.world().insert(a, engine::render::Visibility::Hidden);
    ui.update();
    EXPECT_EQ(hits(ui, {10, 10}), (std::vector<Entity>{root}));
}

TEST(UiPicking, ScrolledOutNodesAreNotHit) {
    UiApp ui;
    Node body = placed(0, 0, 100, 100);
    body.flex_direction = FlexDirection::Column;
    body.overflow = Overflow::scroll_y();
    const Entity list = ui.spawn(body, ScrollPosition{{0, 60}}, Pickable{false, true});
    std::vector<Entity> rows;
    for (int i = 0; i < 5; ++i) {
        Node row = sized(100, 40);
        row.flex_shrink = 0;
        rows.push_back(ui.child(list, row));
    }
    const Entity below = ui.spawn(placed(0, 0, 300, 300), ZIndex{-1});
    ui.update();
    // Row 0 now spans -60..-20 and row 1 -20..20: only row 1 shows at the top of the list.
    EXPECT_EQ(hits(ui, {50, 10}), (std::vector<Entity>{rows[1]}));
    // Below the list's box, rows that overflow it are clipped away and the node beneath is hit.
    EXPECT_EQ(hits(ui, {50, 150}), (std::vector<Entity>{below}));
}

TEST(UiPicking, SpansOfAParagraphCanBeHitOneByOne) {
    UiApp ui;
    auto p = paragraph(ui);
    if (!p) GTEST_SKIP() << "fonts-dejavu-core missing";
    ui.update();
    // The word inside the link is hit before its paragraph, and blocks it.
    EXPECT_EQ(hits(ui, centre_of(ui, p->root, p->word)), (std::vector<Entity>{p->word}));
    // Plain words are not pickable: the paragraph node itself is hit.
    EXPECT_EQ(hits(ui, centre_of(ui, p->root, p->read)), (std::vector<Entity>{p->root}));
    EXPECT_EQ(hits(ui, centre_of(ui, p->root, p->now)), (std::vector<Entity>{p->root}));
    // A paragraph that ignores the pointer still lets its link be clicked.
    ui.world().insert(p->root, Pickable(Pickable::IGNORE));
    ui.update();
    EXPECT_EQ(hits(ui, centre_of(ui, p->root, p->word)), (std::vector<Entity>{p->word}));
    EXPECT_TRUE(hits(ui, centre_of(ui, p->root, p->read)).empty());
}

namespace {

struct Seen {
    std::vector<std::pair<std::string, Entity>> events; // kind and the entity hit
    std::vector<Entity> click_targets;                  // where the click observer ran
};

struct PickingApp : UiApp {
    PickingApp() {
        app.add_plugins(engine::input::InputPlugin{}, engine::picking::PickingPlugin{},
                        engine::picking::UiPickingPlugin{});
        app.init_resource<Seen>();
    }
    void move_to(Vec2 logical) { world().get_mut<engine::window::Window>(window)->set_cursor_position(logical); }
    void click() {
        engine::input::synthetic::press_mouse(world(), engine::input::MouseButton::Left);
        update();
        engine::input::synthetic::release_mouse(world(), engine::input::MouseButton::Left);
        update();
    }
    Seen& seen() { return world().resource<Seen>(); }
};

void record_over(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> ev, engine::ecs::ResMut<Seen> seen) {
    seen->events.emplace_back("over", ev->entity);
}
void record_out(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> ev, engine::ecs::ResMut<Seen> seen) {
    seen->events.emplace_back("out", ev->entity);
}

} // namespace

TEST(UiPicking, ClicksOnAWordBubbleToTheLinkAroundIt) {
    PickingApp ui;
    auto p = paragraph(ui);
    if (!p) GTEST_SKIP() << "fonts-dejavu-core missing";
    engine::ecs::add_observer(
        ui.world(),
        [](engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> ev, engine::ecs::ResMut<Seen> seen) {
            seen->click_targets.push_back(ev->entity);
        },
        p->link);
    ui.update(); // lay out once so that picking has something to hit
    ui.move_to(centre_of(ui, p->root, p->word));
    ui.click();
    EXPECT_EQ(ui.seen().click_targets, (std::vector<Entity>{p->word}));

    // A click on a plain word of the paragraph does not reach the link.
    ui.move_to(centre_of(ui, p->root, p->read));
    ui.click();
    EXPECT_EQ(ui.seen().click_targets.size(), 1u);
}

TEST(UiPicking, HoverFollowsThePointerAndUiBlocksSprites) {
    PickingApp ui;
    const Entity panel = ui.spawn(placed(100, 100, 200, 100));
    const Entity button = ui.child(panel, placed(10, 10, 50, 20));
    engine::ecs::add_observer(ui.world(), &record_over, panel);
    engine::ecs::add_observer(ui.world(), &record_out, panel);
    ui.update();
    ui.move_to({115, 115});
    ui.update();
    // The button was hit; the event reached the panel by bubbling.
    ASSERT_EQ(ui.seen().events.size(), 1u);
    EXPECT_EQ(ui.seen().events[0], (std::pair<std::string, Entity>{"over", button}));

    // A sprite under the pointer, reported by a world backend, is blocked by the UI.
    const Entity sprite = ui.spawn();
    engine::picking::PointerHits world_hits{
        engine::picking::PointerId::MOUSE,
        {{sprite, engine::picking::HitData{Entity::PLACEHOLDER, 1000.0f, {}}}},
        0.0f,
        std::nullopt};
    ui.world().write_message(world_hits);
    ui.update();
    const auto* hovered = ui.world().resource<engine::picking::HoverMap>().find(engine::picking::PointerId::MOUSE);
    ASSERT_NE(hovered, nullptr);
    ASSERT_EQ(hovered->size(), 1u);
    EXPECT_EQ(hovered->front().first, button);

    ui.move_to({1000, 600});
    ui.update();
    ASSERT_EQ(ui.seen().events.size(), 2u);
    EXPECT_EQ(ui.seen().events[1], (std::pair<std::string, Entity>{"out", button}));
}

// The UI backend tests each button's own place too: a node clicked as a quick hand clicks, the
// pointer moved off it before the frame runs, takes the click.
TEST(UiPicking, AQuickClickReachesTheNodeItWasMadeOn) {
    PickingApp ui;
    const Entity button = ui.spawn(placed(100, 100, 50, 20));
    engine::ecs::add_observer(
        ui.world(),
        [](engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> ev,
           engine::ecs::ResMut<Seen> seen) { seen->click_targets.push_back(ev->entity); },
        button);
    ui.update();
    engine::window::synthetic::click_at(ui.world(), ui.window, engine::input::MouseButton::Left, {110, 110});
    engine::window::synthetic::move_cursor_to(ui.world(), ui.window, {400, 300});
    ui.update();
    EXPECT_EQ(ui.seen().click_targets, (std::vector<Entity>{button}));
}
