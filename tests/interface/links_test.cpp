// Web links: which clicked values reach the browser opener, the web-link widget's click and its
// hover colour.
#include "src/interface/components/tools/tweens.hpp"
#include "src/interface/components/widgets/links.hpp"
#include "toolkit_app.hpp"

#include "engine/ui/background_color.hpp"

namespace {

using namespace toolkit_test;
using duskmere::interface::components::widgets::links::LINK_BACKGROUND;
using duskmere::interface::components::widgets::links::LINK_BACKGROUND_HOVERED;
using duskmere::interface::components::widgets::links::WebLinkBlock;
using duskmere::interface::components::widgets::rich_text::RichTextClicked;

TEST(WebLinks, OnlyWebValuesReachTheOpenerInOrder) {
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> opened;
        std::size_t errors;
    };
    const Case cases[] = {
        {{"web:https://example.org/page"}, {"https://example.org/page"}, 1},
        {{"web:"}, {""}, 1},
        {{"https://example.org"}, {}, 0},
        {{"plain-address"}, {}, 0},
        {{"WEB:https://example.org"}, {}, 0},
        {{"web:https://a.example", "web:http://b.example"}, {"https://a.example", "http://b.example"}, 2},
    };
    for (const auto& c : cases) {
        ToolkitApp t;
        t.update();
        engine::log::CaptureSink logs;
        // All values of a case go in before a single frame, so the last case checks that two
        // clicks in one frame are both handled, in the order written.
        for (const auto& value : c.values)
            t.world().write_message(RichTextClicked{"url", value});
        t.update();
        EXPECT_EQ(*t.opened, c.opened);
        std::size_t errors = 0;
        // The comparison yields 0 or 1, so this counts exact messages and other log lines do not
        // disturb the result.
        for (const auto& r : logs.records())
            errors += r.message == "Failed to open web browser: no browser in tests";
        EXPECT_EQ(errors, c.errors);
    }
}

TEST(WebLinks, TheRealOpenerRefusesWhatIsNoWebAddress) {
    ToolkitApp t;
    // Taken out before the first frame. With the recording opener gone the expected text changes
    // from "no browser in tests" to a refusal, which shows that another opener answered.
    t.world().remove_resource<duskmere::interface::components::widgets::links::WebBrowserOpener>();
    t.update();
    engine::log::CaptureSink logs;
    t.world().write_message(RichTextClicked{"url", "web:file:///etc/passwd"});
    t.world().write_message(RichTextClicked{"url", "web:"});
    t.update();
    EXPECT_TRUE(logs.contains(engine::log::Level::Error,
                              "Failed to open web browser: refused to open \"file:///etc/passwd\""));
    EXPECT_TRUE(logs.contains(engine::log::Level::Error, "Failed to open web browser: refused to open \"\""));
}

TEST(WebLinks, BlockReportsItsAddressAndFadesOnHover) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ToolkitApp t;
    engine::ui::Node place;
    place.position_type = engine::ui::PositionType::Absolute;
    place.left = engine::ui::px(20);
    place.top = engine::ui::px(20);
    const Entity root = t.world().spawn(std::move(place));
    Entity block;
    t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
        engine::ecs::ChildSpawner parent(commands, root);
        block = WebLinkBlock("Credits", "example-site").spawn_ui(parent, handles);
    });
    // centre() further down reads the computed layout, so frames have to run before the pointer
    // can be aimed at the block.
    t.update(2);
    World& w = t.world();
    EXPECT_EQ(w.get<engine::ui::BackgroundColor>(block)->color, LINK_BACKGROUND);

    // The cursor lives outside the lambda, so a call returns the messages written since the
    // previous call.
    std::size_t cursor = 0;
    auto clicks = [&] {
        std::vector<RichTextClicked> out;
        w.resource<engine::ecs::Messages<RichTextClicked>>().read_from(
            cursor, [&](const RichTextClicked& m) { out.push_back(m); });
        return out;
    };
    t.move_to(centre(w, block));
    t.update(3); // over, then the 0.1 s tween runs its two frames
    EXPECT_EQ(w.get<engine::ui::BackgroundColor>(block)->color, LINK_BACKGROUND_HOVERED);
    t.press();
    t.update();
    t.release();
    t.update(2);
    // The block was given the bare address. It puts "web:" in front for the message, and the link
    // system takes it off again, so the opener sees "example-site".
    EXPECT_EQ(clicks(), (std::vector<RichTextClicked>{{"url", "web:example-site"}}));
    EXPECT_EQ(*t.opened, (std::vector<std::string>{"example-site"}));

    // Leaving halfway through the fade back in turns the same tween around from where it stands.
    t.move_to(Vec2{1000, 600});
    // One 50 ms frame is half of the 0.1 s fade, so the pointer comes back while the colour is
    // between its two end values.
    t.update();
    t.move_to(centre(w, block));
    t.update();
    using BackgroundTween =
        norrick_tween::Tween<duskmere::interface::components::tools::tweens::TweenBackgroundColour>;
    std::vector<BackgroundTween> tweens;
    // The query is built outside a system, so the ticks a system would supply are passed by hand.
    // The tweens are copied out for the checks below.
    for (const BackgroundTween& tween : engine::ecs::Query<const BackgroundTween&>(w, 0, w.change_tick()))
        tweens.push_back(tween);
    // One tween after three hover changes means that a change does not stack a second tween on the
    // same colour.
    ASSERT_EQ(tweens.size(), 1u);
    EXPECT_EQ(tweens[0].end, LINK_BACKGROUND_HOVERED);
    // A fade begun afresh from the resting colour would start at LINK_BACKGROUND; a different
    // start shows that it continues from the colour reached.
    EXPECT_NE(tweens[0].start, LINK_BACKGROUND);
}

} // namespace
