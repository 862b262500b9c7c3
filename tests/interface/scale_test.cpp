// UI scale: the fit of the 640 x 360 reference into the window times the size preset, kept up to
// date through resizes and preset changes; and the toolkit plugin's registrations.
#include "src/interface/components/tools/scale.hpp"
#include "toolkit_app.hpp"

#include "engine/ui/ui_scale.hpp"
#include "src/interface/components/element_map.hpp"
#include "tests/support/log_filter.hpp"

namespace {

using namespace toolkit_test;
using duskmere::interface::components::tools::scale::UiScaleConfig;

float scale_of(ToolkitApp& t) {
    return t.world().resource<engine::ui::UiScale>().value;
}

// The smaller of width / 640 and height / 360 is multiplied by the preset: 1.25, 1.5 or 1.75. At
// 1280 x 1024 the ratios are 2 and about 2.84, so the result is 2 x 1.25 = 2.5. At 700 x 360 the
// height limits the fit to 1, which gives 1.25.
TEST(UiScale, FitsTheReferenceTimesThePreset) {
    struct Case {
        std::uint32_t width, height;
        UiScaleConfig preset;
        float expected;
        std::string line;
    };
    const Case cases[] = {
        {1280, 720, UiScaleConfig::Small, 2.5f, "Initial UI scale set to: 2.5"},
        {1280, 720, UiScaleConfig::Medium, 3.0f, "Initial UI scale set to: 3"},
        {1280, 720, UiScaleConfig::Large, 3.5f, "Initial UI scale set to: 3.5"},
        {1920, 1080, UiScaleConfig::Small, 3.75f, "Initial UI scale set to: 3.75"},
        {1280, 1024, UiScaleConfig::Small, 2.5f, "Initial UI scale set to: 2.5"},
        {700, 360, UiScaleConfig::Small, 1.25f, "Initial UI scale set to: 1.25"},
    };
    for (const auto& c : cases) {
        // The sink has to be there before the first frame, since that is when the startup system
        // logs the initial scale.
        engine::log::CaptureSink logs;
        ToolkitApp t(c.width, c.height);
        // Replaces the plugin's default preset before any frame runs. Set after the first update,
        // it would count as a preset change and not as the initial scale.
        t.world().insert_resource(c.preset);
        t.update();
        EXPECT_EQ(scale_of(t), c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE(logs.contains(engine::log::Level::Info, c.line)) << c.line;
    }
}

TEST(UiScale, FollowsResizesAndPresetChanges) {
    ToolkitApp t;
    // After the app, since building it sets the filter: the toolkit's debug lines come through.
    const test_support::LogFilterGuard debug("info,duskmere=debug");
    // Lets the startup scaling pass before the sink opens, so the record count below covers the
    // resizes alone.
    t.update(2);
    engine::log::CaptureSink logs;
    // Two resizes in one frame are handled one after the other, and the last one stands. The sizes
    // come from the messages, as the window itself stays 1280 x 720: for 800 x 600 the width
    // limits the fit to 1.25, and 1.25 x 1.25 = 1.5625.
    t.world().write_message(engine::window::WindowResized{t.window, 800, 600});
    t.world().write_message(engine::window::WindowResized{t.window, 1280, 720});
    t.update();
    EXPECT_EQ(scale_of(t), 2.5f);
    ASSERT_EQ(logs.records().size(), 2u);
    EXPECT_EQ(logs.records()[0].message, "Window resized to 800x600, UI scale updated to: 1.5625");
    EXPECT_EQ(logs.records()[1].message, "Window resized to 1280x720, UI scale updated to: 2.5");

    // A minimised window reports no size; the scale stays.
    logs.clear();
    // A zero in either direction must be ignored. Taken into the formula, a width of 0 would make
    // the fit, and with it the whole interface scale, 0.
    t.world().write_message(engine::window::WindowResized{t.window, 0, 720});
    t.world().write_message(engine::window::WindowResized{t.window, 1280, 0});
    t.update();
    EXPECT_EQ(scale_of(t), 2.5f);
    EXPECT_TRUE(logs.records().empty());

    // A new preset re-scales in the next frame, once.
    t.world().resource_mut<UiScaleConfig>() = UiScaleConfig::Large;
    // The second frame is there to show that the change is not applied and logged again. The fit
    // is still 2, so the large preset gives 2 x 1.75 = 3.5.
    t.update(2);
    EXPECT_EQ(scale_of(t), 3.5f);
    std::size_t lines = 0;
    for (const auto& r : logs.records())
        lines += r.message == "Updated via scale config; UI scale set to: 3.5";
    EXPECT_EQ(lines, 1u);
}

// No frame is run; the test reads what the plugin registered. The lists are compared whole, so
// adding, renaming or moving a system means changing the expected names here too.
TEST(ToolkitPlugin, RegistersItsPartsInOrder) {
    engine::app::App app;
    app.add_plugins(&duskmere::interface::components::plugin);
    EXPECT_EQ(app.world().resource<UiScaleConfig>(), UiScaleConfig::Small);
    EXPECT_TRUE(app.world().has_resource<duskmere::interface::components::ElementMap>());
    EXPECT_TRUE(app.world()
                    .has_resource<engine::ecs::Messages<
                        duskmere::interface::components::widgets::rich_text::RichTextClicked>>());
    EXPECT_EQ(app.system_names(engine::app::Startup),
              (std::vector<std::string>{"duskmere::interface::components::tools::scale::setup_ui_scale"}));
    // The two tween ticks come first, and the resize system precedes the one for preset changes.
    // The button system stands ahead of the web link opener, and the tooltip systems close the
    // list.
    EXPECT_EQ(app.system_names(engine::app::Update),
              (std::vector<std::string>{
                  "norrick_tween::systems::tick_tweens<duskmere::interface::components::tools::tweens::"
                  "TweenBackgroundColour>",
                  "norrick_tween::systems::tick_tweens<duskmere::interface::components::tools::tweens::"
                  "TweenNodeBottom>",
                  "duskmere::interface::components::tools::scale::update_ui_scale",
                  "duskmere::interface::components::tools::scale::update_ui_config_scale",
                  "duskmere::interface::components::widgets::button::on_button_interaction",
                  "duskmere::interface::components::widgets::links::open_web_rich_text_links",
                  "duskmere::interface::components::tools::tooltip_manager::adjust_tooltip_offset",
                  "duskmere::interface::components::tools::tooltip_manager::hide_orphaned_tooltip",
              }));
    EXPECT_EQ(app.system_names(engine::app::PreUpdate),
              (std::vector<std::string>{
                  "duskmere::interface::components::widgets::item_list::track_pointer_motion"}));
    // Observers are checked by number alone, so swapping one for another would go unnoticed here.
    EXPECT_EQ(app.world().observer_count(), 2u);
}

} // namespace
