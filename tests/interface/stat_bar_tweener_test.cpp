// Stat bars: the bar, its trailing backing and the counting label, found by element id and moved
// with tweens in a headless app stepped 50 ms at a time.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "libs/tween/tween.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/tweens/tweens.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/plugin.hpp"
#include "src/interface/components/tools/stat_bar_tweener.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using duskmere::graphics::tweens::NodeWidthPercentTween;
using duskmere::interface::components::ElementID;
using duskmere::interface::components::tools::stat_bar_tweener::StatBarTweener;
using engine::app::Duration;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::ui::Val;
using norrick_tween::EaseKind;
using norrick_tween::Tween;
using norrick_tween::TweenMode;
using norrick_tween::TweenTarget;

namespace stat_bar_test {

// What a test asks of the tweener, packed into one value so that it can be passed into a system.
struct Request {
    std::string name;
    std::optional<std::int32_t> label; // none: animate_bar only
    float percentage = 0.0f;
};

// The tweener is a system parameter, so it is reached from inside a system. Whether a label value
// is given picks between moving bars and label together or the bars alone.
void animate(engine::ecs::In<Request> in, StatBarTweener bars) {
    const Request& r = in.value;
    if (r.label)
        bars.animate_stat_int(r.name, *r.label, r.percentage);
    else
        bars.animate_bar(r.name, r.percentage);
}

// At this step the backing's 250 ms delay is 5 frames, the bar's 400 ms is 8 and the backing's 300
// ms is 6.
constexpr Duration FRAME = Duration::from_millis(50);

// Which of the three elements exist, and the bars' starting width.
struct Layout {
    bool bar = true;
    bool backing = true;
    bool label = true;
    // The unit matters: the tweener moves percentage widths, and a width in pixels gets no tween.
    Val width = Val::percent(80);
};

// An app with the toolkit and tween plugins plus up to three elements for one bar. The optionals
// stay empty for elements the layout leaves out, so tests check them before use.
struct Hud {
    engine::app::App app;
    std::optional<Entity> bar, backing, label;

    explicit Hud(Layout layout = {}) {
        app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{},
                        &duskmere::graphics::tweens::plugin, &duskmere::interface::components::plugin);
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(FRAME));
        app.update(); // the first frame has no delta
        engine::ui::Node node;
        node.width = layout.width;
        if (layout.bar)
            bar = world().spawn(node, ElementID{"health_bar"});
        if (layout.backing)
            backing = world().spawn(node, ElementID{"health_bar_backing"});
        // The ids follow from the bar's name: "health_bar" leads to "health_bar_backing" and
        // "stat_bar_health_bar_label". The starting 57 is the number the count begins from.
        if (layout.label)
            label = world().spawn(engine::ui::Text{"57"}, ElementID{"stat_bar_health_bar_label"});
    }
    World& world() { return app.world(); }
    // A failed assertion leaves this helper but not the calling test, which runs on with the
    // failure recorded.
    void call(Request r) { ASSERT_TRUE(engine::ecs::run_system_cached_with(world(), &animate, std::move(r))); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i)
            app.update();
    }
    // Gives the bare number without its unit, so 30 px and 30 percent look the same.
    float width(Entity e) { return world().get<engine::ui::Node>(e)->width.value; }
    std::string text() { return world().get<engine::ui::Text>(*label)->text; }
    // Tweens live on entities of their own and point to the element they move, so they are found
    // through that link and not on the bar.
    std::vector<Entity> width_tweens(Entity target) {
        std::vector<Entity> out;
        for (auto [e, link] : engine::ecs::Query<Entity, const TweenTarget&, engine::ecs::With<Tween<NodeWidthPercentTween>>>(
                 world(), 0, world().change_tick()))
            if (link.entity == target)
                out.push_back(e);
        return out;
    }
    const Tween<NodeWidthPercentTween>& only_width_tween(Entity target) {
        // The reference returned below points into the world's storage, so it should be read
        // before the next step or call changes the tweens. With no tween at all, at(0) throws
        // instead of reading past the end.
        auto tweens = width_tweens(target);
        EXPECT_EQ(tweens.size(), 1u);
        return *world().get<Tween<NodeWidthPercentTween>>(tweens.at(0));
    }
};

} // namespace stat_bar_test

using namespace stat_bar_test;

// The tweens' settings are checked before any frame runs, then the three movements at 150, 300,
// 450 and 600 ms. The label is done at 300 ms, the bar at 400 and the backing at 250 + 300 = 550.
TEST(StatBarTweener, BarLeadsBackingTrailsAndLabelCounts) {
    Hud hud;
    hud.call({"health_bar", 40, 50.0f});

    const auto& bar = hud.only_width_tween(*hud.bar);
    EXPECT_EQ(bar.start, 80.0f);
    EXPECT_EQ(bar.end, 50.0f);
    EXPECT_EQ(bar.delay, Duration::zero());
    // The odd nanoseconds come from seconds held in a float: 0.4f is about 0.40000000596 s, which
    // rounds to 400000006 ns. In the same way 0.3f gives the backing's 300000012.
    EXPECT_EQ(bar.duration, Duration::from_nanos(400'000'006));
    EXPECT_EQ(bar.easing.kind, EaseKind::ExponentialInOut);
    EXPECT_FALSE(bar.user_data);
    EXPECT_EQ(*hud.world().get<TweenMode>(hud.width_tweens(*hud.bar)[0]), TweenMode::Once);
    const auto& backing = hud.only_width_tween(*hud.backing);
    EXPECT_EQ(backing.start, 80.0f);
    EXPECT_EQ(backing.end, 50.0f);
    EXPECT_EQ(backing.delay, Duration::from_millis(250));
    EXPECT_EQ(backing.duration, Duration::from_nanos(300'000'012));
    EXPECT_EQ(backing.easing.kind, EaseKind::ExponentialInOut);
    EXPECT_FALSE(backing.user_data);

    hud.step(3); // 150 ms: the label is halfway, in whole numbers; the backing still waits
    // Halfway from 57 to 40 is 48.5, shown as 48.
    EXPECT_EQ(hud.text(), "48");
    EXPECT_EQ(hud.width(*hud.backing), 80.0f);
    EXPECT_LT(hud.width(*hud.bar), 80.0f);
    hud.step(3); // 300 ms
    EXPECT_EQ(hud.text(), "40");
    // The backing has used 200 ms of its 300 here.
    hud.step(3); // 450 ms: the bar has arrived, the backing is on its way
    EXPECT_EQ(hud.width(*hud.bar), 50.0f);
    EXPECT_GT(hud.width(*hud.backing), 50.0f);
    EXPECT_LT(hud.width(*hud.backing), 80.0f);
    hud.step(3); // 600 ms
    EXPECT_EQ(hud.width(*hud.backing), 50.0f);
    // Finished tweens are removed, so a count of zero means done.
    EXPECT_TRUE(hud.width_tweens(*hud.bar).empty());
    EXPECT_TRUE(hud.width_tweens(*hud.backing).empty());
}

TEST(StatBarTweener, ASecondCallRestartsFromTheWidthReached) {
    Hud hud;
    hud.call({"health_bar", 40, 50.0f});
    hud.step(2); // 100 ms
    // The width is read back, not worked out, because the easing makes it something other than a
    // straight-line value.
    const float reached = hud.width(*hud.bar);
    ASSERT_LT(reached, 80.0f);
    hud.call({"health_bar", 30, 20.0f});

    // Finding exactly one tween shows that the second call replaced the first, which would
    // otherwise keep pulling the bar towards 50.
    const auto& bar = hud.only_width_tween(*hud.bar);
    EXPECT_EQ(bar.start, reached);
    EXPECT_EQ(bar.end, 20.0f);
    // The backing's first tween was still waiting; its new one waits the full delay again.
    const auto& backing = hud.only_width_tween(*hud.backing);
    EXPECT_EQ(backing.start, 80.0f);
    EXPECT_EQ(backing.delay, Duration::from_millis(250));
    // Five frames use up exactly the 250 ms delay, leaving no time for movement; the sixth frame
    // is the first that moves the backing.
    hud.step(5);
    EXPECT_EQ(hud.width(*hud.backing), 80.0f) << "250 ms after the second call the backing has not moved";
    hud.step(1);
    EXPECT_LT(hud.width(*hud.backing), 80.0f);
    // Twelve frames after the second call make 600 ms, past the 550 ms the backing needs.
    hud.step(6);
    EXPECT_EQ(hud.width(*hud.bar), 20.0f);
    EXPECT_EQ(hud.width(*hud.backing), 20.0f);
    EXPECT_EQ(hud.text(), "30");
}

// NaN plays two parts here: as an expected width it means that no tween is made, and as a
// requested percentage it is bad input that must leave the bars alone.
TEST(StatBarTweener, MissingOrUnusableElementsAreSkipped) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Layout layout;
        Request request;
        float bar_end;     // final bar width; NaN: the bar gets no tween
        float backing_end; // the same for the backing
        const char* label; // final label text
    };
    // The label is looked up on its own, so it still counts when the bars are missing, measured in
    // pixels or given a percentage that is not finite. The backing depends on the bar and gets no
    // tween without it. Percentages outside 0 to 100 are not clamped.
    const Case cases[] = {
        {"overflow is used as is", {}, {"health_bar", 40, 130.0f}, 130.0f, 130.0f, "40"},
        {"below zero is used as is", {}, {"health_bar", -5, -10.0f}, -10.0f, -10.0f, "-5"},
        {"no backing", {.backing = false}, {"health_bar", 40, 50.0f}, 50.0f, nan, "40"},
        {"no label", {.label = false}, {"health_bar", 40, 50.0f}, 50.0f, 50.0f, nullptr},
        {"only the label", {.bar = false, .backing = false}, {"health_bar", 40, 50.0f}, nan, nan, "40"},
        {"no bar: the backing is not looked at", {.bar = false}, {"health_bar", 40, 50.0f}, nan, nan, "40"},
        {"pixel widths", {.width = Val::px(30)}, {"health_bar", 40, 50.0f}, nan, nan, "40"},
        {"bar only, label untouched", {}, {"health_bar", std::nullopt, 50.0f}, 50.0f, 50.0f, "57"},
        {"another name finds nothing", {}, {"mana_bar", 40, 50.0f}, nan, nan, "57"},
        {"no maximum: NaN", {}, {"health_bar", 0, nan}, nan, nan, "0"},
        {"no maximum: infinity", {}, {"health_bar", 3, inf}, nan, nan, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hud hud(c.layout);
        const float start = c.layout.width.value;
        hud.call(c.request);
        if (hud.bar) {
            // Counted before any frame runs, because a finished tween is removed and would look
            // like one that was never made. isnan is needed since NaN does not equal itself.
            EXPECT_EQ(hud.width_tweens(*hud.bar).size(), std::isnan(c.bar_end) ? 0u : 1u);
        }
        if (hud.backing) {
            EXPECT_EQ(hud.width_tweens(*hud.backing).size(), std::isnan(c.backing_end) ? 0u : 1u);
        }
        hud.step(12);
        if (hud.bar) {
            EXPECT_EQ(hud.width(*hud.bar), std::isnan(c.bar_end) ? start : c.bar_end);
        }
        if (hud.backing) {
            EXPECT_EQ(hud.width(*hud.backing), std::isnan(c.backing_end) ? start : c.backing_end);
        }
        // A null label marks the case without a label element, where text() would read an empty
        // optional.
        if (c.label) {
            EXPECT_EQ(hud.text(), c.label);
        }
    }
}

// A bare app has no element map, so the system's parameter cannot be built. The run returns an
// error that names the missing resource and the field that wanted it, and the body of animate is
// not entered.
TEST(StatBarTweener, NeedsTheElementMap) {
    engine::app::App app;
    auto ran = engine::ecs::run_system_cached_with(app.world(), &animate, Request{"health_bar", 1, 1.0f});
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().find("Resource does not exist"), std::string::npos) << ran.error();
    EXPECT_NE(ran.error().find("StatBarTweener::elements"), std::string::npos) << ran.error();
}
