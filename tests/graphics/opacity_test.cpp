// Tree-wide opacity in a headless app: a faded panel tree with filters, a pass-through container,
// a nested root and a sibling outside the faded subtree.
#include "engine/app/app.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/text.hpp"
#include "libs/tween/tween.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/graphics/opacity/plugin.hpp"

#include <gtest/gtest.h>

namespace {

using namespace duskmere::graphics::opacity;
using engine::app::Duration;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::render::Color;
using engine::render::TextColor;
using engine::ui::BackgroundColor;

struct OpacityApp {
    engine::app::App app;
    OpacityApp() {
        app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{}, plugin);
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(Duration::from_millis(50)));
        app.update();
    }
    engine::ecs::World& world() { return app.world(); }
    float text_alpha(Entity e) { return world().get<TextColor>(e)->color.a; }
    float background_alpha(Entity e) { return world().get<BackgroundColor>(e)->color.a; }
    void fade(Entity root, float to) {
        world().spawn(norrick_tween::TweenTarget{root},
                      norrick_tween::Tween<TweenTreeOpacity>::between(
                          world().get<ComputedTreeOpacity>(root)->value, to, Duration::from_millis(200),
                          norrick_tween::EaseKind::Linear));
    }
};

TEST(TreeOpacity, FadesATreeAsFiltersAndMarkersAllow) {
    OpacityApp t;
    auto& w = t.world();
    const Entity screen = w.spawn(BackgroundColor{Color::srgba(0, 0, 1, 0.3f)});
    const Entity panel =
        w.spawn(ChildOf{screen}, ComputedTreeOpacity{1.0f}, BackgroundColor{Color::srgba(1, 0, 0, 0.5f)});
    const Entity sibling = w.spawn(ChildOf{screen}, BackgroundColor{Color::srgba(0, 1, 0, 0.4f)});
    const Entity label = w.spawn(ChildOf{panel}, TextColor{Color::WHITE}, BackgroundColor{Color::BLACK},
                                 OpacityFilter::text_only());
    const Entity container =
        w.spawn(ChildOf{panel}, OpacityPassThrough{}, BackgroundColor{Color::srgba(1, 1, 1, 0.2f)});
    const Entity inner = w.spawn(ChildOf{container}, TextColor{Color::WHITE});
    const Entity icon = w.spawn(ChildOf{panel}, engine::ui::ImageNode{});
    const Entity nested = w.spawn(ChildOf{panel}, ComputedTreeOpacity{0.75f}, TextColor{Color::WHITE});
    const Entity nested_child = w.spawn(ChildOf{nested}, TextColor{Color::WHITE});

    t.app.update();
    // At rest at 1.0 the panel's own half-transparent red becomes opaque: the alpha is replaced.
    EXPECT_FLOAT_EQ(t.background_alpha(panel), 1.0f);
    EXPECT_FLOAT_EQ(t.text_alpha(nested_child), 0.75f);

    t.fade(panel, 0.0f);
    for (int i = 0; i < 6; ++i)
        t.app.update();
    EXPECT_FLOAT_EQ(t.background_alpha(panel), 0.0f);
    EXPECT_FLOAT_EQ(t.text_alpha(label), 0.0f);
    EXPECT_FLOAT_EQ(t.background_alpha(label), 1.0f);     // filtered to text only
    EXPECT_FLOAT_EQ(t.background_alpha(container), 0.2f); // passes the value on, keeps its own
    EXPECT_FLOAT_EQ(t.text_alpha(inner), 0.0f);
    EXPECT_FLOAT_EQ(w.get<engine::ui::ImageNode>(icon)->color.a, 0.0f);
    EXPECT_FLOAT_EQ(t.text_alpha(nested), 0.75f);
    EXPECT_FLOAT_EQ(t.text_alpha(nested_child), 0.75f);
    // Outside the panel's subtree nothing is touched, though the walk starts at the screen root.
    EXPECT_FLOAT_EQ(t.background_alpha(screen), 0.3f);
    EXPECT_FLOAT_EQ(t.background_alpha(sibling), 0.4f);
    EXPECT_FALSE(w.get<TreeOpacity>(sibling));

    // After the tween has ended the last value stays.
    t.app.update();
    EXPECT_FLOAT_EQ(t.text_alpha(label), 0.0f);
    EXPECT_FLOAT_EQ(w.get<ComputedTreeOpacity>(panel)->value, 0.0f);
}

TEST(TreeOpacity, HalfwayValuesReachEveryPartTogether) {
    OpacityApp t;
    auto& w = t.world();
    const Entity root = w.spawn(ComputedTreeOpacity{0.0f}, TreeOpacity{0.0f}, BackgroundColor{Color::BLACK});
    const Entity text =
        w.spawn(ChildOf{root}, TextColor{Color::WHITE}, TreeOpacity{0.0f}, OpacityFilter::text_only());
    t.app.update();
    t.fade(root, 1.0f);
    t.app.update(); // 50 ms of 200
    t.app.update();
    const float halfway = w.get<ComputedTreeOpacity>(root)->value;
    EXPECT_NEAR(halfway, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(t.background_alpha(root), halfway);
    EXPECT_FLOAT_EQ(t.text_alpha(text), halfway);
}

TEST(TreeOpacity, SpritesFollowTheImageFlag) {
    OpacityApp t;
    auto& w = t.world();
    const Entity root = w.spawn(ComputedTreeOpacity{0.25f});
    const Entity gated_by_unused =
        w.spawn(ChildOf{root}, engine::render::Sprite{}, OpacityFilter{false, false, true, false});
    const Entity gated_by_image =
        w.spawn(ChildOf{root}, engine::render::Sprite{}, OpacityFilter{false, false, false, true});
    t.app.update();
    EXPECT_FLOAT_EQ(w.get<engine::render::Sprite>(gated_by_unused)->color.a, 1.0f);
    EXPECT_FLOAT_EQ(w.get<engine::render::Sprite>(gated_by_image)->color.a, 0.25f);
}

TEST(TreeOpacity, ChildrenJoiningMovingAndNestedRootsFollowTheirTree) {
    OpacityApp t;
    auto& w = t.world();
    const Entity faded = w.spawn(ComputedTreeOpacity{1.0f});
    const Entity body = w.spawn(ChildOf{faded}, BackgroundColor{Color::BLACK});
    const Entity other = w.spawn(ComputedTreeOpacity{0.6f});
    const Entity panel = w.spawn(ChildOf{other}, BackgroundColor{Color::BLACK});
    const Entity panel_text = w.spawn(ChildOf{panel}, TextColor{Color::WHITE});
    const Entity nested = w.spawn(ChildOf{body}, ComputedTreeOpacity{0.8f});
    const Entity nested_text = w.spawn(ChildOf{nested}, TextColor{Color::WHITE});
    const Entity hidden = w.spawn(ChildOf{body}, TextColor{Color::WHITE}, engine::ecs::Disabled{});
    w.get_mut<ComputedTreeOpacity>(faded)->value = 0.2f;
    t.app.update();
    ASSERT_FLOAT_EQ(t.background_alpha(body), 0.2f);
    EXPECT_FLOAT_EQ(t.text_alpha(hidden), 0.2f) << "a disabled part is kept current";
    ASSERT_FLOAT_EQ(t.text_alpha(panel_text), 0.6f);

    // A child spawned into the faded tree, below a node that is itself at rest.
    const Entity late = w.spawn(ChildOf{body}, TextColor{Color::WHITE});
    t.app.update();
    EXPECT_FLOAT_EQ(t.text_alpha(late), 0.2f);

    // A subtree moved from one root to the other takes the new tree's value.
    w.insert(panel, ChildOf{faded});
    t.app.update();
    EXPECT_FLOAT_EQ(t.background_alpha(panel), 0.2f);
    EXPECT_FLOAT_EQ(t.text_alpha(panel_text), 0.2f);

    // The nested root changes while its parent fades: each keeps its own value.
    t.fade(faded, 1.0f);
    w.get_mut<ComputedTreeOpacity>(nested)->value = 0.5f;
    for (int i = 0; i < 6; ++i)
        t.app.update();
    EXPECT_FLOAT_EQ(t.text_alpha(late), 1.0f);
    EXPECT_FLOAT_EQ(t.text_alpha(nested_text), 0.5f);

    // The nested root removed while its parent fades: its subtree follows the parent from then on.
    t.fade(faded, 0.0f);
    t.app.update();
    t.app.update();
    w.remove<ComputedTreeOpacity>(nested);
    w.remove<TreeOpacitySource>(nested);
    t.app.update();
    EXPECT_FLOAT_EQ(t.text_alpha(nested_text), w.get<ComputedTreeOpacity>(faded)->value);
    for (int i = 0; i < 6; ++i)
        t.app.update();
    EXPECT_FLOAT_EQ(t.text_alpha(nested_text), 0.0f);
    EXPECT_FLOAT_EQ(t.text_alpha(late), 0.0f);
}

} // namespace
