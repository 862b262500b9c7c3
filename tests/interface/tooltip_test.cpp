// The shared tooltip: what its manager's commands leave behind when they are applied, its content
// shapes, its place beside the cursor, and the pointer passing through it.
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "toolkit_app.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/z_index.hpp"

#include <functional>

namespace {

using namespace toolkit_test;
using duskmere::graphics::opacity::ComputedTreeOpacity;
using duskmere::graphics::opacity::OpacityFilter;
using duskmere::graphics::opacity::OpacityPassThrough;
using duskmere::graphics::opacity::TreeOpacity;
using duskmere::interface::components::tools::tooltip_manager::TooltipContent;
using duskmere::interface::components::tools::tooltip_manager::TooltipManager;
using duskmere::interface::components::widgets::tooltip::FollowMouse;
using duskmere::interface::components::widgets::tooltip::titled_panel;

using Script = std::function<void(TooltipManager&)>;
// Gives a test's lambda access to the manager, which exists just as a system parameter. The script
// comes in as a pointer and must outlive the call; TooltipFixture::run keeps it as its own
// argument for that long.
void run_script(engine::ecs::In<Script*> script, TooltipManager manager) {
    (*script.value)(manager);
}

// An app with one tooltip in it, already updated once. Tests change the tooltip through run and
// then step frames with t.update, so they can tell what happens on applying the commands from what
// needs frames to pass.
struct TooltipFixture {
    ToolkitApp t;
    // Stays a placeholder when the fixture is made without a tooltip; opacity and texts are meant
    // for fixtures that have one.
    Entity tooltip = Entity::PLACEHOLDER;

    explicit TooltipFixture(bool with_tooltip = true) {
        if (with_tooltip) {
            t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
                tooltip = titled_panel(commands, handles, "tooltip", "", Vec2{20, 20});
            });
        }
        // This first frame lets the computed opacity and layout exist before a test reads them.
        t.update();
    }
    World& w() { return t.world(); }
    // Runs the manager calls in one system; its commands are applied when it ends.
    void run(Script script) {
        // A failed assertion here leaves just this helper, so the calling test records the failure
        // and carries on.
        ASSERT_TRUE(engine::ecs::run_system_cached_with(w(), &run_script, &script).has_value());
    }
    // Reads the computed opacity, which follows the fade frame by frame. The component is
    // dereferenced directly, so the tooltip must exist.
    float opacity() { return w().get<ComputedTreeOpacity>(tooltip)->value; }
    // The texts under the tooltip, depth first.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // Held in a std::function so that the lambda can call itself for the children.
        std::function<void(Entity)> walk = [&](Entity e) {
            // The tooltip's own node is left out even if it carries text; the list describes its
            // content.
            if (const auto* text = w().get<engine::ui::Text>(e); text && e != tooltip)
                out.push_back(text->text);
            for (Entity child : t.children(e))
                walk(child);
        };
        walk(tooltip);
        return out;
    }
};

// Checks the state after one frame with no show command: found by name, drawn above other nodes
// through its z index, ignored by picking, and fully transparent in both the computed opacity and
// the image colour.
TEST(Tooltip, WidgetStartsHiddenAboveEverythingAndRegistered) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    TooltipFixture f;
    World& w = f.w();
    EXPECT_EQ(w.resource<duskmere::interface::components::ElementMap>().get("tooltip"), f.tooltip);
    EXPECT_EQ(w.get<engine::ui::GlobalZIndex>(f.tooltip)->value, 100);
    EXPECT_EQ(*w.get<engine::picking::Pickable>(f.tooltip), engine::picking::Pickable::IGNORE);
    EXPECT_EQ(w.get<FollowMouse>(f.tooltip)->offset, (Vec2{20, 20}));
    EXPECT_EQ(f.opacity(), 0.0f);
    EXPECT_EQ(w.get<engine::ui::ImageNode>(f.tooltip)->color.a, 0.0f);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{""}));
}

// Content changes as soon as the commands are applied, while opacity needs frames. The fade out
// below reaches 0.5 after two updates and 0 after four, so the five updates used for the fade in
// are enough to finish it.
TEST(Tooltip, CommandsApplyInQueueOrder) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    TooltipFixture f;
    f.run([](TooltipManager& m) { m.show_tooltip("First"); });
    f.t.update(5);
    EXPECT_EQ(f.opacity(), 1.0f);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"First"}));

    // A show while visible replaces the content at once and keeps the opacity.
    f.run([](TooltipManager& m) { m.show_tooltip("Second"); });
    // Checked before the next update on purpose: the new content must be there without a frame in
    // between.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Second"}));
    f.t.update();
    EXPECT_EQ(f.opacity(), 1.0f);

    // Out of one element and over the next in the same frame: visible, with the next content.
    f.run([](TooltipManager& m) {
        m.hide_tooltip();
        m.show_tooltip("Third");
    });
    // Had the hide counted, two updates would have brought the opacity down to 0.5, so a value of
    // 1 shows that the show replaced it.
    f.t.update(2);
    EXPECT_EQ(f.opacity(), 1.0f);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Third"}));

    // The last command decides: a show then a hide fades out and keeps the shown content.
    f.run([](TooltipManager& m) {
        m.show_tooltip("Fourth");
        m.hide_tooltip();
    });
    // Stops halfway through the fade, which proves that the tooltip fades out and does not vanish
    // at once.
    f.t.update(2);
    EXPECT_FLOAT_EQ(f.opacity(), 0.5f);
    f.t.update(2);
    EXPECT_EQ(f.opacity(), 0.0f);
    // The text outlives the fade, so the panel does not empty itself while it is still partly
    // visible.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Fourth"}));

    // A hide while hidden changes nothing.
    f.run([](TooltipManager& m) { m.hide_tooltip(); });
    f.t.update(2);
    EXPECT_EQ(f.opacity(), 0.0f);
}

// The text is spawned by the show command, later than the panel, so it has an opacity of its own
// that must keep step with the panel's.
TEST(Tooltip, ShownTextFadesInWithThePanel) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    TooltipFixture f;
    f.run([](TooltipManager& m) { m.show_tooltip(""); });
    World& w = f.w();
    const auto badge = f.t.children(f.tooltip);
    ASSERT_EQ(badge.size(), 1u);
    // The node between the panel and the text hands the opacity on, so the fade can reach the text
    // beneath it.
    EXPECT_TRUE(w.has<OpacityPassThrough>(badge[0]));
    const auto text = f.t.children(badge[0]);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(w.get<engine::ui::Text>(text[0])->text, "");
    EXPECT_EQ(*w.get<OpacityFilter>(text[0]), OpacityFilter::text_only());
    EXPECT_EQ(w.get<engine::ui::TextFont>(text[0])->font_size, 6.0f);
    // Read before any update: the new text starts at zero, so it cannot flash at full strength
    // before the fade begins.
    EXPECT_EQ(w.get<TreeOpacity>(text[0])->value, 0.0f);
    f.t.update(2);
    // After two updates the text colour and the panel image must both be at one half, which shows
    // that they fade together.
    EXPECT_FLOAT_EQ(w.get<engine::ui::TextColor>(text[0])->color.a, 0.5f);
    EXPECT_FLOAT_EQ(w.get<engine::ui::ImageNode>(f.tooltip)->color.a, 0.5f);
}

// Shows each content in a fresh fixture and compares both the texts found and the number of nodes
// directly in the column.
TEST(Tooltip, ContentShapes) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    struct Case {
        TooltipContent content;
        std::vector<std::string> texts; // depth first; rich text roots are empty
        // Title and description take one child each. Rows take one each plus one further child
        // without text for the group. The last case is therefore 1 + 1 + 1 + 2 = 5, although it
        // lists six texts.
        std::size_t column_children;
    };
    const Case cases[] = {
        {{"Title", "", {}}, {"Title"}, 1},
        {{"Sword", "A [b]sharp[/b] blade", {}}, {"Sword", ""}, 2},
        {{"Sword", "", {{"Kind", "Usable"}}}, {"Sword", "Kind", "Usable"}, 3},
        {{"Sword", "Old", {{"Kind", "Usable"}, {"Value", "3 coins"}}},
         {"Sword", "", "Kind", "Usable", "Value", "3 coins"},
         5},
    };
    for (const auto& c : cases) {
        TooltipFixture f;
        f.run([&](TooltipManager& m) { m.show_tooltip_content(c.content); });
        EXPECT_EQ(f.texts(), c.texts) << c.content.title;
        const auto column = f.t.children(f.tooltip);
        // An assertion and not an expectation, because the lines below index into this list.
        ASSERT_EQ(column.size(), 1u);
        EXPECT_EQ(f.t.children(column[0]).size(), c.column_children);
        // The title must be the column's first child. Its size of 9 and weight of 700 set it apart
        // from a plain text tooltip, which uses size 6.
        const auto title = f.t.children(column[0])[0];
        EXPECT_EQ(f.w().get<engine::ui::FontWeight>(title)->value, 700);
        EXPECT_EQ(f.w().get<engine::ui::TextFont>(title)->font_size, 9.0f);
    }
}

// The commands must cope with a world that has no tooltip. Comparing the entity count also catches
// content that was spawned and then left without a parent.
TEST(Tooltip, WithoutATooltipNothingHappens) {
    TooltipFixture f(false);
    // Counted after the fixture's first update, so entities made during startup do not disturb the
    // comparison.
    const auto before = f.w().entity_count();
    f.run([](TooltipManager& m) {
        m.show_tooltip("x");
        m.show_tooltip_content({"t", "d", {{"a", "b"}}});
        m.hide_tooltip();
    });
    f.t.update();
    EXPECT_EQ(f.w().entity_count(), before);
}

// Checks the clamping to the window in physical pixels, while the node itself is set up in UI
// pixels at a scale of 2.5.
TEST(Tooltip, StaysBesideTheCursorInsideTheWindow) {
    struct Case {
        // The failure messages below dereference this, so a case without a cursor would need them
        // changed.
        std::optional<Vec2> cursor;
        Vec2 offset;
        float width; // UI px; the scale is 2.5
        Vec2 expected_physical;
    };
    // A width of 40 becomes 100 physical pixels and the height of 16 becomes 40. In the fourth
    // case 600 becomes 1500, wider than 1280, so the left edge wins and stays at 0; its top of 700
    // + 20 = 720 is pushed up by the height to 680.
    const Case cases[] = {
        {Vec2{100, 100}, {20, 20}, 40, {120, 120}},
        {Vec2{1200, 100}, {20, 20}, 40, {1180, 120}}, // 100 px wide in 1280: pushed back to 1280 - 100
        {Vec2{0, 0}, {-30, -30}, 40, {0, 0}},
        {Vec2{600, 700}, {20, 20}, 600, {0, 680}}, // wider than the window; 40 px high at the bottom edge
        {Vec2{1280, 100}, {20, 20}, 40, {-1, -1}}, // outside the window: left where it was
    };
    for (const auto& c : cases) {
        ToolkitApp t;
        engine::ui::Node node;
        node.position_type = engine::ui::PositionType::Absolute;
        node.width = engine::ui::px(c.width);
        node.height = engine::ui::px(16);
        // Starts at -1 physical pixel, a place that clamping to the window cannot produce. The
        // last case uses this to show that the node was not moved.
        node.left = engine::ui::px(-1 / 2.5f);
        node.top = engine::ui::px(-1 / 2.5f);
        // A bare node is enough here: its size is fixed by the case and does not depend on fonts
        // or on the tooltip's content.
        const Entity e = t.world().spawn(std::move(node), FollowMouse{c.offset});
        // Lays the node out before the pointer moves, so that its size is known when it has to be
        // kept inside the window.
        t.update();
        t.move_to(c.cursor);
        t.update(2);
        const auto& n = *t.world().get<engine::ui::Node>(e);
        EXPECT_FLOAT_EQ(n.left.value * 2.5f, c.expected_physical.x) << c.cursor->x;
        EXPECT_FLOAT_EQ(n.top.value * 2.5f, c.expected_physical.y) << c.cursor->x;
    }
}

// Gives the button a handler to call. The test below moves the pointer without clicking, so hover
// alone decides its result.
void count_click(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>>,
                 engine::ecs::Commands commands) {
    commands.queue([](World& w) { w.resource_mut<int>() += 1; });
}

// Puts the tooltip over a button and checks that the button is still hovered through it.
TEST(Tooltip, ThePointerPassesThroughToWhatLiesBelow) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    using duskmere::interface::components::widgets::button::UiState;
    TooltipFixture f;
    World& w = f.w();
    engine::ui::Node place;
    place.position_type = engine::ui::PositionType::Absolute;
    place.left = engine::ui::px(100);
    place.top = engine::ui::px(100);
    const Entity root = w.spawn(std::move(place));
    f.t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
        engine::ecs::ChildSpawner parent(commands, root);
        duskmere::interface::components::widgets::button::basic_button("Go", &count_click, parent, handles);
    });
    f.run([](TooltipManager& m) {
        // The long title and the description make the panel large enough to reach across the
        // button.
        m.show_tooltip_content({"A long tooltip title", "With a description", {{"Row", "1"}}});
    });
    // A negative offset puts the tooltip's corner above and left of the pointer, so the panel
    // covers the pointer itself. With the usual 20, 20 the pointer would stay outside it.
    w.get_mut<FollowMouse>(f.tooltip)->offset = Vec2{-20, -20};
    f.t.update(2);
    const Entity button = f.t.children(root)[0];
    const Vec2 target = centre(w, button);
    const float half_width = w.get<engine::ui::ComputedNode>(button)->size.x / 2;
    // First beside the button, so that the tooltip is already over the button when the pointer
    // arrives there.
    f.t.move_to(target - Vec2{half_width + 8, 0});
    f.t.update(2);
    EXPECT_FALSE(w.get<UiState>(button)->hovered);
    // If the tooltip did not cover the target, the hover below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(
        engine::render::rect_contains_half_open(w.get<engine::ui::ComputedNode>(f.tooltip)->rect(), target));
    f.t.move_to(target);
    f.t.update();
    EXPECT_TRUE(w.get<UiState>(button)->hovered);
    // The tooltip has moved along with the pointer, so its cover is checked again at the moment
    // the hover counts.
    EXPECT_TRUE(
        engine::render::rect_contains_half_open(w.get<engine::ui::ComputedNode>(f.tooltip)->rect(), target));
}

// Drives the tooltip through real pointer movement instead of calling the manager, so the hover
// handling added by add_text_tooltip is tested as well.
TEST(Tooltip, TextTooltipOfAnElementFollowsTheHover) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    TooltipFixture f;
    World& w = f.w();
    engine::ui::Node place;
    place.position_type = engine::ui::PositionType::Absolute;
    place.left = engine::ui::px(100);
    place.top = engine::ui::px(100);
    // The node has no content, so it needs a fixed size to give the pointer something to hit.
    place.width = engine::ui::px(40);
    place.height = engine::ui::px(20);
    const Entity icon = w.spawn(std::move(place));
    f.t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles&) {
        engine::ecs::EntityCommands element = commands.entity(icon);
        duskmere::interface::components::tools::tooltip_manager::add_text_tooltip(element, "Fireball");
    });
    f.t.update();
    f.t.move_to(centre(w, icon));
    // Enough frames for the hover to be noticed and the fade, which takes four, to finish.
    f.t.update(5);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Fireball"}));
    EXPECT_EQ(f.opacity(), 1.0f);
    // Well away from the icon but still inside the window, so this tests leaving the element and
    // not leaving the window.
    f.t.move_to(Vec2{5, 700});
    f.t.update(5);
    EXPECT_EQ(f.opacity(), 0.0f);
    // Leaving hides the panel but keeps its text, just as a direct hide does.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Fireball"}));
}

} // namespace
