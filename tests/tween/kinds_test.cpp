// The easing curves, the library's built-in kinds and the game's own kinds.
#include "tests/tween/tween_test_support.hpp"

#include "src/graphics/lighting/tween_point_light_radius.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/tweens/tweens.hpp"
#include "src/interface/components/tools/tweens.hpp"
#include "src/system/camera/tween_ortho_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tween_test;
using engine::ecs::Transform;
using engine::math::Vec3;
using engine::render::Color;
using engine::render::ColorSpace;

namespace {

// The colour space must match exactly, since equal channels in another space mean another colour.
// The tolerance applies to the channels alone and is widened where a conversion rounds.
void expect_colour(const Color& c, ColorSpace space, float r, float g, float b, float a,
                   float tolerance = 1e-5f) {
    EXPECT_EQ(c.space, space);
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
    EXPECT_NEAR(c.a, a, tolerance);
}

} // namespace

TEST(Easing, EveryCurveStartsAtZeroAndEndsExactlyAtOne) {
    // The cast needs the kinds to be numbered from 0 up to the count without gaps.
    for (int k = 0; k < EASE_KIND_COUNT; ++k) {
        const EaseFunction f{EaseKind(k), 3.0f};
        // Both ends are compared exactly: a curve that stopped at 0.9999 would leave a value
        // blended with it short of its end.
        EXPECT_EQ(f.sample(0.0f), 0.0f) << k;
        EXPECT_EQ(f.sample(1.0f), 1.0f) << k;
        for (float t = 0.05f; t < 1.0f; t += 0.05f)
            EXPECT_TRUE(std::isfinite(f.sample(t))) << k << " at " << t;
    }
}

TEST(Easing, KnownShapes) {
    struct Case {
        EaseFunction f;
        float t, expected;
    };
    // The step curves round down to a whole step: with 4 steps, 0.3 * 4 = 1.2 becomes 1, and 1 / 4
    // = 0.25. The back curve gives 0.3377 - 0.4254, about -0.088, so it first moves away from the
    // end value.
    const Case cases[] = {
        {EaseKind::Linear, 0.3f, 0.3f},
        {EaseKind::QuadraticIn, 0.5f, 0.25f},
        {EaseKind::QuadraticOut, 0.5f, 0.75f},
        {EaseKind::ExponentialInOut, 0.5f, 0.5f},
        {EaseKind::BackIn, 0.5f, 2.70158f * 0.125f - 1.70158f * 0.25f},
        {EaseFunction::steps(4), 0.3f, 0.25f},
        {EaseFunction::steps(0), 0.99f, 0.0f}, // taken as one step
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.f.sample(c.t), c.expected, 1e-6f) << int(c.f.kind);

    // The overshoot lies inside the run, as the curve is back at 1 when it ends, so the whole
    // range is scanned for its peak.
    float peak = 0.0f;
    for (float t = 0.0f; t <= 1.0f; t += 0.01f)
        peak = std::max(peak, EaseFunction(EaseKind::BackOut).sample(t));
    EXPECT_GT(peak, 1.05f);
}

TEST(BuiltInKinds, TransformKindsTouchOnlyTheirField) {
    // Depth, rotation and scale all differ from their defaults, so a write that rebuilt the
    // transform instead of changing one field would show.
    Transform t{{0, 0, 5}, 0.5f, {0.4f, 0.4f, 1}};
    TweenTransformTranslation::write(t, TweenTransformTranslation::interpolate({0, 0, 5}, {16, 8, 5}, 0.5f));
    EXPECT_EQ(t.translation, (Vec3{8, 4, 5}));
    EXPECT_EQ(t.scale, (Vec3{0.4f, 0.4f, 1}));
    // Depth is blended like the other axes; above it only seemed fixed because both ends were 5.
    EXPECT_EQ(TweenTransformTranslation::interpolate({0, 0, 0}, {8, 0, 10}, 0.5f).z, 5.0f);

    // Starts from the scale just read, 0.4, so halfway to 1 is 0.7; z runs from 1 to 1 and stays.
    TweenTransformScale::write(
        t, TweenTransformScale::interpolate(TweenTransformScale::read(t), {1, 1, 1}, 0.5f));
    EXPECT_FLOAT_EQ(t.scale.x, 0.7f);
    EXPECT_FLOAT_EQ(t.scale.y, 0.7f);
    EXPECT_EQ(t.scale.z, 1.0f);
    // The translation written earlier and the rotation come through the scale write unchanged.
    EXPECT_EQ(t.translation, (Vec3{8, 4, 5}));
    EXPECT_EQ(t.rotation, 0.5f);
}

TEST(BuiltInKinds, ColoursBlendInSrgbAndAreStoredAsSrgb) {
    // Only alpha differs between the ends: a quarter of the way from 1 to 0 is 0.75.
    expect_colour(TweenSpriteColour::interpolate(Color::WHITE, Color::WHITE.with_alpha(0), 0.25f),
                  ColorSpace::Srgb, 1, 1, 1, 0.75f);
    // Blending a colour with itself takes the blend out of the picture and leaves the conversion:
    // linear 0.5 encodes to 1.055 * 0.5^(1/2.4) - 0.055, about 0.7354, at every position.
    const Color grey = Color::linear_rgba(0.5f, 0.5f, 0.5f, 1);
    for (float e : {0.0f, 0.5f, 1.0f})
        expect_colour(TweenSpriteColour::interpolate(grey, grey, e), ColorSpace::Srgb, 0.7354f, 0.7354f,
                      0.7354f, 1, 1e-4f);
    // Linear channels at or below zero are taken as they are; small ones scale linearly.
    expect_colour(blend_srgb(Color::linear_rgba(-0.5f, 0.001f, 0, 0.3f), Color::BLACK, 0), ColorSpace::Srgb,
                  -0.5f, 0.01292f, 0, 0.3f);

    // An overshooting curve pushes channels past the end before settling.
    const float eased = EaseFunction(EaseKind::BackOut).sample(0.6f);
    // The check below means something only if the curve really is past its end here, hence the
    // assertion.
    ASSERT_GT(eased, 1.0f);
    // The blend must not clamp to 1, or the overshoot would be lost.
    EXPECT_GT(TweenTextColour::interpolate(Color::BLACK, Color::WHITE, eased).r, 1.0f);
}

// Runs the kinds through the plugin's own systems. Two frames of 50 ms finish the 100 ms tweens.
TEST(BuiltInKinds, PluginTicksTheLibraryKindsOnRealComponents) {
    TweenApp t(ms(50));
    Entity sprite = t.world().spawn(engine::render::Sprite{}, Transform::from_xyz(0, 0, 3));
    t.world().spawn(Tween<TweenSpriteColour>::between(Color::WHITE, Color::NONE, ms(100)),
                    TweenTarget{sprite});
    // A second kind on the same sprite: the two write different components and run side by side.
    t.world().spawn(Tween<TweenTransformTranslation>::between({0, 0, 3}, {10, 20, 3}, ms(100)),
                    TweenTarget{sprite});
    // This target is alive and can be linked to, but lacks the component that the tween writes.
    Entity no_text_colour = t.world().spawn(engine::ecs::Name("no text colour"));
    Entity orphan = t.world().spawn(Tween<TweenTextColour>::between(Color::WHITE, Color::BLACK, ms(100)),
                                    TweenTarget{no_text_colour});
    t.step();
    // Gone after the first frame, with half its time left: the missing component ended it, not its
    // duration.
    EXPECT_FALSE(t.world().contains(orphan));
    t.step();
    expect_colour(t.world().get<engine::render::Sprite>(sprite)->color, ColorSpace::Srgb, 0, 0, 0, 0);
    EXPECT_EQ(t.world().get<Transform>(sprite)->translation, (Vec3{10, 20, 3}));
    // The list component leaves with the last finished tween.
    EXPECT_FALSE(t.world().has<Tweens>(sprite));
}

namespace game = duskmere::graphics::tweens;

TEST(GameKinds, IntegerTextShowsWholeNumbersRoundingHalvesToEven) {
    struct Case {
        float value;
        const char* shown;
    };
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where adding a half and
    // cutting off would give 13 and 14.
    const Case cases[] = {{12.5f, "12"}, {13.5f, "14"}, {99.6f, "100"},
                          {0.4f, "0"},   {-2.5f, "-2"}, {100.0f, "100"}};
    for (const auto& c : cases) {
        // The initial text is no number, which shows that a write replaces it without reading it.
        engine::ui::Text text("x");
        game::TweenIntegerText::write(text, c.value);
        EXPECT_EQ(text.text, c.shown) << c.value;
    }
}

TEST(GameKinds, IntegerTextReadsTheWholeTextAsANumberOrZero) {
    struct Case {
        const char* text;
        float value;
    };
    // The entire text has to be a number. A space on either side, a second dot or an exponent
    // without digits makes the result 0. This is stricter than strtof, which skips leading space
    // and reads "0x10" as 16, and looser than from_chars, which refuses a leading plus.
    const Case cases[] = {{"87", 87},     {"-3.5", -3.5f}, {"+7", 7}, {".5", 0.5f}, {"5.", 5},  {"1e3", 1000},
                          {"2E-1", 0.2f}, {"", 0},         {" 5", 0}, {"5 ", 0},    {"abc", 0}, {"1e", 0},
                          {"--1", 0},     {"0x10", 0},     {".", 0},  {"1.2.3", 0}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(game::parse_number_text(c.text), c.value) << '"' << c.text << '"';
    // The words for infinity and NaN do count as numbers, so a caller can get a value that is not
    // finite.
    EXPECT_TRUE(std::isinf(game::parse_number_text("-Infinity")));
    EXPECT_TRUE(std::isnan(game::parse_number_text("NaN")));
}

TEST(GameKinds, GraphicsPluginTicksItsThreeKinds) {
    TweenApp t(ms(100));
    // Added after the app has set up its own tick systems, so the three from this plugin come last
    // in the schedule.
    t.app.add_plugins(&game::plugin);
    const auto names = t.app.system_names(engine::app::Update);
    // Stepping back three needs at least that many names, which the library's own tick systems
    // already supply.
    const std::vector<std::string> last_three(names.end() - 3, names.end());
    EXPECT_EQ(last_three,
              (std::vector<std::string>{
                  "norrick_tween::systems::tick_tweens<duskmere::graphics::tweens::TweenIntegerText>",
                  "norrick_tween::systems::tick_tweens<duskmere::graphics::tweens::NodeWidthPercentTween>",
                  "norrick_tween::systems::tick_tweens<duskmere::graphics::tweens::TweenTransformScale>"}));

    // The shown text is also the start value: the request below carries no start, so 87 is parsed
    // from here.
    Entity label = t.world().spawn(engine::ui::Text("87"));
    // Starts in pixels although the tween writes percentages, so the unit has to change along with
    // the number.
    Entity bar = t.world().spawn(engine::ui::Node{.width = engine::ui::Val::px(40)});
    // The odd depth of 5 shows whether the single scale value reaches z.
    Entity summon = t.world().spawn(Transform{}.with_scale({2, 2, 5}));
    engine::ecs::CommandQueue queue;
    engine::ecs::Commands commands(t.world(), queue);
    commands::update_tween(commands,
                           UpdateTween<game::TweenIntegerText>{label, {}, 100, ms(200), EaseKind::Linear});
    commands.spawn(Tween<game::NodeWidthPercentTween>::between(0, 50, ms(200)), TweenTarget{bar});
    commands.spawn(Tween<game::TweenTransformScale>::between(1, 0.4f, ms(200)), TweenTarget{summon});
    // Until this runs, none of the three tweens is in the world for the tick to find.
    queue.apply(t.world());

    t.step();
    // The tie goes to 94 because 94 is even.
    EXPECT_EQ(t.world().get<engine::ui::Text>(label)->text, "94"); // 87 + 13 * 0.5 = 93.5
    EXPECT_EQ(t.world().get<engine::ui::Node>(bar)->width, engine::ui::Val::percent(25));
    t.step();
    // Exactly 100: the rounded 94 on show did not become a new start value.
    EXPECT_EQ(t.world().get<engine::ui::Text>(label)->text, "100");
    EXPECT_EQ(t.world().get<Transform>(summon)->scale, (Vec3{0.4f, 0.4f, 5}));
}

TEST(GameKinds, CameraLightAndUiKindsWriteTheirProperty) {
    using duskmere::graphics::lighting::TweenPointLightRadius;
    using duskmere::interface::components::tools::tweens::TweenBackgroundColour;
    using duskmere::interface::components::tools::tweens::TweenNodeBottom;
    using duskmere::system::camera::TweenOrthoScale;

    // A projection made by default is orthographic, which the dereference below depends on.
    engine::render::Projection ortho;
    TweenOrthoScale::write(ortho, 0.5f);
    EXPECT_EQ(ortho.orthographic()->scale, 0.5f);
    engine::render::Projection perspective{engine::render::PerspectiveProjection{}};
    // Writing an orthographic scale into a perspective projection must change nothing, so the
    // whole value is compared with a copy.
    const auto before = perspective;
    TweenOrthoScale::write(perspective, 0.5f);
    EXPECT_EQ(perspective, before);

    engine::render::PointLight2d light;
    TweenPointLightRadius::write(light, TweenPointLightRadius::interpolate(40, 10, 0.5f));
    EXPECT_EQ(light.radius, 25.0f);

    // A write replaces the unit too: 10 percent becomes 6 pixels, not 6 percent.
    engine::ui::Node node{.bottom = engine::ui::Val::percent(10)};
    TweenNodeBottom::write(node, 6);
    EXPECT_EQ(node.bottom, engine::ui::Val::px(6));

    engine::ui::BackgroundColor background{Color::linear_rgba(1, 1, 1, 1)};
    // Alpha falls from 1 by 0.4 to 0.6. Both inputs are linear, yet the stored colour is sRGB;
    // white is 1 in either space.
    TweenBackgroundColour::write(background, TweenBackgroundColour::interpolate(
                                                 background.color, Color::linear_rgba(1, 1, 1, 0), 0.4f));
    expect_colour(background.color, ColorSpace::Srgb, 1, 1, 1, 0.6f);
}

// The camera does have the projection component, so the tween runs to its end and reports,
// although each write is without effect. Code waiting for the completion is therefore not left
// hanging.
TEST(GameKinds, OrthoScaleTweenOnAPerspectiveCameraStillCompletes) {
    using duskmere::system::camera::TweenOrthoScale;
    TweenApp t(ms(100));
    // The library plugin does not tick this kind, so its system is added by hand.
    t.app.add_systems(engine::app::Update, &systems::tick_tweens<TweenOrthoScale>);
    Entity camera = t.world().spawn(engine::render::Projection{engine::render::PerspectiveProjection{}});
    Entity tween = t.world().spawn(Tween<TweenOrthoScale>::between(1, 2, ms(100)).with_user_data(2),
                                   TweenTarget{camera});
    t.step();
    EXPECT_FALSE(t.world().contains(tween));
    EXPECT_EQ(t.new_messages<TweenComplete>(), (std::vector<TweenComplete>{{camera, 2}}));
}
