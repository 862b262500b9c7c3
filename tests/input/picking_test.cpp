// Sprite picking with synthetic pointer input: hover order, blocking, bubbling, clicks and the
// window as the target of presses on empty space.
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/cursor_motion.hpp"
#include "engine/window/plugin.hpp"

using namespace engine;
using namespace engine::picking;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::ecs::Transform;
using engine::render::Sprite;
using engine::math::Vec2;

namespace {

struct Log {
    std::vector<std::string> lines;
};

std::string tag(ecs::World& w, Entity e) {
    const auto* n = w.get<ecs::Name>(e);
    return n ? n->value : (w.has<window::Window>(e) ? "window" : "?");
}

struct PickingApp : ::testing::Test {
    app::App app;
    Entity window_entity;

    void SetUp() override {
        app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{}, input::InputPlugin{}, render::RenderCorePlugin{},
                        PickingPlugin{}, SpritePickingPlugin{});
        auto& w = app.world();
        w.insert_resource(asset::Assets<render::Image>{});
        w.insert_resource(asset::Assets<render::TextureAtlasLayout>{});
        w.insert_resource(Log{});
        w.resource<SpritePickingSettings>().picking_mode = SpritePickingMode::BoundingBox;
        render::OrthographicProjection p;
        p.scaling_mode = render::ScalingMode::auto_min(640, 360); // 2 pixels a world unit at 1280x720
        w.spawn(render::Camera2d{}, render::Projection{p});
        for (auto [e, win] : ecs::Query<Entity, const window::Window&>(w, 0, w.change_tick())) window_entity = e;
        record<Over>("over");
        record<Out>("out");
        record<Press>("press");
        record<Release>("release");
        record<Click>("click");
    }
    template <class E>
    void record(std::string what) {
        app.add_observer([what](ecs::On<Pointer<E>> ev, ecs::World& w) {
            // Global observers see every step of the bubbling; note only where it started.
            if (ev.target() == ev.original_target())
                w.resource_mut<Log>().lines.push_back(what + " " + tag(w, ev.target()));
        });
    }
    Entity square(const char* name, float x, float y, float z, Vec2 size = {16, 16}) {
        return app.world().spawn(Sprite::sized(size), Transform::from_xyz(x, y, z), ecs::Name(name));
    }
    // Cursor in world units (camera at the origin, 2 logical pixels per unit, y up).
    void cursor_at(float wx, float wy) {
        for (auto win : ecs::Query<ecs::Mut<window::Window>>(app.world(), 0, app.world().change_tick()))
            win->set_cursor_position(Vec2{640 + wx * 2, 360 - wy * 2});
    }
    // The window pixel over world units (wx, wy).
    static Vec2 screen(float wx, float wy) { return {640 + wx * 2, 360 - wy * 2}; }
    // A frame without a pointer: cameras learn the window size and new sprites get their place.
    void settle() {
        for (auto win : ecs::Query<ecs::Mut<window::Window>>(app.world(), 0, app.world().change_tick()))
            win->set_cursor_position(std::nullopt);
        app.update();
    }
    std::vector<std::string> frame() {
        app.world().resource<Log>().lines.clear();
        app.update();
        return app.world().resource<Log>().lines;
    }
};
using Lines = std::vector<std::string>;

} // namespace

TEST_F(PickingApp, TopmostBlockingSpriteIsHoveredAndHoverFollowsMovingSprites) {
    Entity front = square("front", 0, 0, 200);
    square("back", 4, 0, 150);
    Entity tile = square("tile", 0, 0, 50);
    app.world().insert(tile, Pickable(Pickable::IGNORE));
    settle();
    cursor_at(2, 2);
    EXPECT_EQ(frame(), (Lines{"over front"}));
    EXPECT_EQ(frame(), Lines{}); // still pointer, same hover: nothing new

    // The sprite moves away under a still pointer: hover is recomputed anyway.
    app.world().get_mut<Transform>(front)->translation.x = 100;
    frame(); // transforms propagate at the end of the frame
    EXPECT_EQ(frame(), (Lines{"out front", "over back"}));
}

TEST_F(PickingApp, NonBlockingSpritesLetLowerOnesBeHoveredToo) {
    Entity glass = square("glass", 0, 0, 300);
    app.world().insert(glass, Pickable{false, true});
    square("floor", 0, 0, 100);
    settle();
    cursor_at(0, 0);
    EXPECT_EQ(frame(), (Lines{"over glass", "over floor"}));
}

TEST_F(PickingApp, PressReleaseClickAndBubbling) {
    Entity parent = app.world().spawn(Transform{}, ecs::Name("set"));
    Entity marker = app.world().spawn(Sprite::sized({8, 8}), Transform::from_xyz(0, 0, 150), ecs::Name("marker"),
                                      ChildOf{parent});
    int bubbled = 0;
    app.world().spawn(); // keep ids apart
    ecs::add_observer(app.world(), [&bubbled, marker](ecs::On<Pointer<Click>> ev) {
        if (ev.original_target() == marker) ++bubbled;
    }, parent);
    settle();
    cursor_at(1, 1);
    EXPECT_EQ(frame(), (Lines{"over marker"}));
    input::synthetic::press_mouse(app.world(), input::MouseButton::Left);
    EXPECT_EQ(frame(), (Lines{"press marker"}));
    input::synthetic::release_mouse(app.world(), input::MouseButton::Left);
    EXPECT_EQ(frame(), (Lines{"release marker", "click marker"}));
    EXPECT_EQ(bubbled, 1); // the click reached the parent's observer

    // Pressed on the marker, released elsewhere: no click.
    input::synthetic::press_mouse(app.world(), input::MouseButton::Right);
    frame();
    cursor_at(100, 100);
    input::synthetic::release_mouse(app.world(), input::MouseButton::Right);
    EXPECT_EQ(frame(), (Lines{"out marker", "over window", "release window"}));
}

TEST_F(PickingApp, PressesOnEmptySpaceGoToTheWindow) {
    settle();
    cursor_at(-50, 30);
    EXPECT_EQ(frame(), (Lines{"over window"}));
    input::synthetic::press_mouse(app.world(), input::MouseButton::Left);
    EXPECT_EQ(frame(), (Lines{"press window"}));
    // The event carries the window position the game turns into a tile.
    Vec2 where;
    app.add_observer([&where](ecs::On<Pointer<Press>> ev) { where = ev->pointer_location.position; });
    input::synthetic::press_mouse(app.world(), input::MouseButton::Middle);
    frame();
    EXPECT_EQ(where, Vec2(640 - 100, 360 - 60));
}

// A quick hand presses, releases and moves on before the frame runs: each button counts on what lay
// under the pointer when it changed, and hover follows the pointer through those places in order.
TEST_F(PickingApp, ButtonsCountWhereTheyHappenedWhenThePointerMovesOnInTheSameFrame) {
    using window::synthetic::click_at;
    using window::synthetic::move_cursor_to;
    const auto left = input::MouseButton::Left;
    square("marker", 0, 0, 150, {8, 8});
    square("other", 50, 0, 150, {8, 8});
    settle();
    move_cursor_to(app.world(), window_entity, screen(100, 100));
    EXPECT_EQ(frame(), (Lines{"over window"}));

    click_at(app.world(), window_entity, left, screen(1, 1));
    move_cursor_to(app.world(), window_entity, screen(100, 100));
    EXPECT_EQ(frame(), (Lines{"out window", "over marker", "press marker", "release marker", "click marker",
                              "out marker", "over window"}));

    // Pressed on one, released on another: no click.
    window::synthetic::press_and_release_apart(app.world(), window_entity, left, screen(1, 1), screen(50, 1));
    move_cursor_to(app.world(), window_entity, screen(100, 100));
    EXPECT_EQ(frame(), (Lines{"out window", "over marker", "press marker", "out marker", "over other",
                              "release other", "out other", "over window"}));

    // Two clicks in one frame each reach their own target; a click where the pointer rests leaves
    // it hovered.
    click_at(app.world(), window_entity, left, screen(1, 1));
    click_at(app.world(), window_entity, left, screen(50, 1));
    EXPECT_EQ(frame(), (Lines{"out window", "over marker", "press marker", "release marker", "click marker",
                              "out marker", "over other", "press other", "release other", "click other"}));
    EXPECT_EQ(frame(), Lines{});

    // A release after the pointer left the window still ends the click where it was made.
    click_at(app.world(), window_entity, left, screen(1, 1));
    for (auto win : ecs::Query<ecs::Mut<window::Window>>(app.world(), 0, app.world().change_tick()))
        win->set_cursor_position(std::nullopt);
    EXPECT_EQ(frame(), (Lines{"out other", "over marker", "press marker", "release marker", "click marker",
                              "out marker"}));
}

// Where a press reports the pointer: the place of the press, not where the pointer went.
TEST_F(PickingApp, APressOnEmptySpaceCarriesThePlaceItWasMadeAt) {
    settle();
    std::vector<Vec2> at;
    app.add_observer([&at](ecs::On<Pointer<Press>> ev) { at.push_back(ev->pointer_location.position); });
    window::synthetic::click_at(app.world(), window_entity, input::MouseButton::Left, screen(-50, 30));
    window::synthetic::move_cursor_to(app.world(), window_entity, screen(60, -20));
    frame();
    EXPECT_EQ(at, (std::vector<Vec2>{screen(-50, 30)}));
}

TEST_F(PickingApp, SquashedAndHiddenSpritesAreNotHit) {
    Entity grown = app.world().spawn(Sprite::sized({8, 8}), Transform::from_xyz(0, 0, 150).with_scale({0, 0, 1}),
                                     ecs::Name("marker"));
    Entity hidden = square("hidden", 0, 0, 300);
    app.world().insert(hidden, render::Visibility::Hidden);
    settle();
    cursor_at(0, 0);
    EXPECT_EQ(frame(), (Lines{"over window"}));
    app.world().get_mut<Transform>(grown)->scale = {1, 1, 1}; // the marker's grow-in tween finished
    frame();
    EXPECT_EQ(frame(), (Lines{"out window", "over marker"}));
}

// A sprite with a picking area is hit over that ground whatever its drawing's scale, and only there.
TEST_F(PickingApp, APickingAreaIsHitWhateverTheSpritesScale) {
    Entity marker =
        app.world().spawn(Sprite::sized({8, 8}), Transform::from_xyz(0, 0, 150).with_scale({0, 0, 1}),
                          PickingArea{{8, 8}}, ecs::Name("marker"));
    settle();
    cursor_at(3.5f, -3.5f);
    EXPECT_EQ(frame(), (Lines{"over marker"})) << "not grown at all";
    app.world().get_mut<Transform>(marker)->scale = {0.1f, 0.1f, 1};
    frame();
    EXPECT_EQ(frame(), Lines{}) << "growing, it still covers the pointer";
    cursor_at(4, 0);
    EXPECT_EQ(frame(), (Lines{"out marker", "over window"})) << "the area's far edges are outside";
    app.world().get_mut<Transform>(marker)->scale = {3, 3, 1};
    frame();
    EXPECT_EQ(frame(), Lines{}) << "a drawing larger than the area does not widen it";
}

TEST_F(PickingApp, PointerLeavingTheWindowEndsHover) {
    square("front", 0, 0, 200);
    settle();
    cursor_at(0, 0);
    EXPECT_EQ(frame(), (Lines{"over front"}));
    for (auto win : ecs::Query<ecs::Mut<window::Window>>(app.world(), 0, app.world().change_tick()))
        win->set_cursor_position(std::nullopt);
    EXPECT_EQ(frame(), (Lines{"out front"}));
    input::synthetic::press_mouse(app.world(), input::MouseButton::Left);
    EXPECT_EQ(frame(), Lines{});
}

TEST(SpriteAlphaPicking, TransparentPixelsPassUnlessBoundingBox) {
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{}, input::InputPlugin{}, render::RenderCorePlugin{},
                    PickingPlugin{}, SpritePickingPlugin{});
    auto& w = app.world();
    w.insert_resource(asset::Assets<render::Image>{});
    // Left half opaque, right half transparent.
    render::Image img = render::Image::filled(2, 1, {255, 255, 255, 255});
    img.data[7] = 0;
    auto handle = w.resource<asset::Assets<render::Image>>().add(std::move(img));
    render::Sprite s = Sprite::from_image(handle);
    s.custom_size = Vec2{16, 16};
    Entity e = w.spawn(std::move(s), Transform{});
    w.spawn(render::Camera2d{}, render::Projection{});
    for (auto win : ecs::Query<ecs::Mut<window::Window>>(w, 0, w.change_tick()))
        win->set_cursor_position(Vec2{640 + 4, 360}); // right half of the sprite (1 unit a pixel)
    app.update();
    app.update();
    auto hovered = [&] {
        const auto* h = w.resource<HoverMap>().find(PointerId::MOUSE);
        return h && !h->empty() && h->front().first == e;
    };
    EXPECT_FALSE(hovered());
    w.resource<SpritePickingSettings>().picking_mode = SpritePickingMode::BoundingBox;
    app.update();
    EXPECT_TRUE(hovered());
}
