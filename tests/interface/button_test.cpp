// The push button under a real pointer: frames and label shift by state, and the action only for a
// press and release on the button.
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "toolkit_app.hpp"

#include "engine/ui/image_node.hpp"

namespace {

using namespace toolkit_test;
using namespace duskmere::interface::components::widgets::button;
using engine::ui::px;
using engine::ui::UiRect;

// Lists the clicked buttons in order, so a test can check both how often the action ran and for
// which button.
struct Clicks {
    std::vector<Entity> on;
};

// An action is a plain function and cannot capture the fixture, so it reaches the world through a
// queued command. The button's entity is copied into the closure because that runs after the click
// event has been handled.
void record_click(On<Pointer<engine::picking::Click>> click, engine::ecs::Commands commands) {
    commands.queue([button = click.target()](World& w) { w.resource_mut<Clicks>().on.push_back(button); });
}

struct ButtonFixture {
    ToolkitApp t;
    Entity root;
    ButtonFixture() {
        // Has to exist before the first click, as the queued command writes to it.
        t.world().insert_resource(Clicks{});
        engine::ui::Node place;
        place.position_type = engine::ui::PositionType::Absolute;
        place.left = px(40);
        place.top = px(40);
        place.column_gap = px(20);
        root = t.world().spawn(std::move(place));
        // Screens spawn widgets through the spawner parameter.
        auto spawned = engine::ecs::run_system_cached_with(
            t.world(),
            +[](engine::ecs::In<Entity> parent,
                duskmere::interface::components::tools::spawner::ComponentSpawner ui) {
                // Both ways of making a button, the helper and the widget struct, share one
                // action.
                const Entity start = ui.spawn(basic_button("Start", &record_click), parent.value);
                const Entity quit = ui.spawn(ButtonWidget{"Quit", &record_click}, parent.value);
                EXPECT_NE(start, quit);
            },
            root);
        EXPECT_TRUE(spawned.has_value());
        // Lays the buttons out, so that the tests can aim the pointer at their centres.
        t.update();
    }
    // Children keep their spawn order: 0 is "Start", 1 is "Quit".
    Entity button(std::size_t i) { return t.children(root).at(i); }
    // Frame index and label margin (top/bottom) of a button.
    std::string look(Entity b) {
        const auto& image = *t.world().get<engine::ui::ImageNode>(b);
        const auto& margin = t.world().get<engine::ui::Node>(t.children(b).at(0))->margin;
        // The side margins stay at 10 in every state; only top and bottom shift.
        EXPECT_EQ(margin.left, px(10));
        EXPECT_EQ(margin.right, px(10));
        return fmt::format("frame {} margin {}/{}", image.texture_atlas->index, margin.top.value,
                           margin.bottom.value);
    }
    const std::vector<Entity>& clicks() { return t.world().resource<Clicks>().on; }
};

TEST(Button, StatesAndActionFollowThePointer) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ButtonFixture f;
    const Entity start = f.button(0);
    const Entity quit = f.button(1);
    EXPECT_EQ(f.look(start), "frame 0 margin 6/6");
    EXPECT_EQ(*f.t.world().get<UiState>(start), (UiState{false, false}));

    f.t.move_to(centre(f.t.world(), start));
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 1 margin 6/6");
    f.t.press();
    f.t.update();
    // Hovering adds 1 to the frame and pressing adds 2, giving 3 for both. The margin goes from
    // 6/6 to 7/5: the sum stays 12, so the label drops by one pixel without changing the button's
    // height.
    EXPECT_EQ(f.look(start), "frame 3 margin 7/5");
    f.t.release();
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 1 margin 6/6");
    EXPECT_EQ(f.clicks(), std::vector<Entity>{start});

    // Press, drag off, release: idle and no action.
    f.t.press();
    f.t.update();
    // This point lies outside both buttons. Leaving clears the pressed look at once, even though
    // the pointer is still held down.
    f.t.move_to(Vec2{5, 700});
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 0 margin 6/6");
    f.t.release();
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 0 margin 6/6");
    EXPECT_EQ(f.clicks().size(), 1u);

    // The other button with the same action runs it for its own click only.
    f.t.move_to(centre(f.t.world(), quit));
    f.t.update();
    f.t.press();
    f.t.update();
    f.t.release();
    f.t.update();
    // The action is told which button was clicked, so sharing the function adds exactly one entry,
    // for the second button.
    EXPECT_EQ(f.clicks(), (std::vector<Entity>{start, quit}));
    EXPECT_EQ(f.look(start), "frame 0 margin 6/6");
}

TEST(Button, PressWithoutHoverShowsThePressedFrame) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ButtonFixture f;
    const Entity start = f.button(0);
    // Triggers the press directly on the entity. The pointer never moves over it, so the hover
    // flag stays off and the frame is 2, not 3.
    f.t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles&) {
        commands.trigger_targets(Pointer<engine::picking::Press>{}, start);
    });
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 2 margin 7/5");
    f.t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles&) {
        // The release must clear the pressed state without any hover, back to frame 0.
        commands.trigger_targets(Pointer<engine::picking::Release>{}, start);
    });
    f.t.update();
    EXPECT_EQ(f.look(start), "frame 0 margin 6/6");
}

TEST(Button, DespawnedBetweenPressAndReleaseDoesNothing) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ButtonFixture f;
    const Entity start = f.button(0);
    f.t.move_to(centre(f.t.world(), start));
    f.t.update();
    f.t.press();
    f.t.update();
    // The button goes away while held, so the release that follows has no target left to click.
    f.t.world().despawn(start);
    f.t.release();
    // Commands queued against the dead entity would surface in these updates; they must neither
    // run the action nor bring the entity back.
    f.t.update(2);
    EXPECT_TRUE(f.clicks().empty());
    EXPECT_FALSE(f.t.world().contains(start));
}

} // namespace
