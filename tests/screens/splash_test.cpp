// The splash screen on the shipped game: the logo's fade, the timer, and what may cut it short.
#include "engine/input/gamepad.hpp"
#include "engine/ui/image_node.hpp"
#include "game_app.hpp"
#include "libs/tween/components.hpp"
#include "libs/tween/tweenables.hpp"
#include "src/interface/splash_screen.hpp"

namespace screens_test {

using duskmere::interface::splash_screen::SplashTimer;
using engine::input::KeyCode;
using norrick_tween::Tween;
using norrick_tween::TweenImageNodeColour;

struct SplashApp : GameApp {
    int loading_entries = 0;

    SplashApp() {
        // The system captures this object by address, so the fixture has to stay in place while
        // its app runs. It counts entries to Loading, which tells one transition from two that end
        // in the same state.
        app.add_systems(engine::app::OnEnter(GameState::Loading), engine::app::SystemConfigs([this] {
                                                                      ++loading_entries;
                                                                  }).named("count_loading_entries"));
    }
    // Stops in the frame that entered Splash: the timer has run one frame.
    void enter() { ASSERT_TRUE(run_until_state(GameState::Splash)); }
    Entity logo() {
        auto roots = all<engine::ecs::With<SplashTimer>>();
        // A function that returns a value cannot use the ASSERT macros, so a wrong count is only
        // recorded here and the first root is used.
        EXPECT_EQ(roots.size(), 1u);
        return children(roots.at(0)).at(0);
    }
    float logo_alpha() { return world().get<engine::ui::ImageNode>(logo())->color.alpha(); }
    // A failed load counts as incomplete, so one bad handle in the table keeps this false.
    bool everything_loaded() {
        const auto check = world().resource<duskmere::assets::AssetHandles>().check_load_state(
            world().resource<engine::asset::AssetServer>());
        return check.loaded && !check.failed;
    }
};

TEST(Splash, LogoFadesInStaysAndFadesOutThenLoadingOnceAtFiveSeconds) {
    SplashApp t;
    t.enter();
    const Entity logo = t.logo();
    EXPECT_EQ(t.world().get<engine::ui::ImageNode>(logo)->image,
              t.world().resource<duskmere::assets::AssetHandles>().get_image("splash_logo"));
    // Times since entry, in frames of 50 ms (the entry frame counts).
    const struct {
        // Counted from entry, not from the previous point. Half alpha at 0.5 s and again at 3.5 s
        // fits linear fades of one second each, with the logo fully shown between them.
        int frames;
        float alpha;
    } timeline[] = {{10, 0.5f}, {40, 1.0f}, {70, 0.5f}, {90, 0.0f}};
    // Starts at 1 because entering has already run one frame of the timer; the first step is
    // therefore 10 - 1 = 9 frames.
    int at = 1;
    for (const auto& point : timeline) {
        t.frame(point.frames - at);
        at = point.frames;
        EXPECT_NEAR(t.logo_alpha(), point.alpha, 1e-4f) << point.frames * 50 << " ms";
        EXPECT_EQ(t.state(), GameState::Splash);
    }
    // From frame 90 this runs 9 more, one short of the 100 frames of 50 ms that make five seconds.
    t.frame(99 - at); // 4.95 s
    EXPECT_EQ(t.state(), GameState::Splash);
    t.frame(); // 5 s: the timer finishes and Loading is asked for
    EXPECT_EQ(t.world().resource<engine::app::NextState<GameState>>().pending, GameState::Loading);
    // A requested state is applied in the next frame, so the change shows one frame after the
    // timer ends.
    t.frame();
    EXPECT_EQ(t.state(), GameState::Loading);
    ASSERT_TRUE(t.run_until_state(GameState::MainMenu));
    // Runs on in the menu so that a late second request for Loading would still be counted.
    t.frame(20);
    EXPECT_EQ(t.loading_entries, 1);
}

TEST(Splash, OnlyReleasedKeysSkipAndOnlyOnceEverythingHasLoaded) {
    SplashApp t;
    t.enter();
    // Everything the splash waits for is fetched long before the five seconds are over.
    ASSERT_TRUE(t.run_until([&] { return t.everything_loaded(); }, 60));
    // At most 60 frames have passed since entry, about 3 s, and the steps below add six more. The
    // timer needs 100, so it cannot be what leaves the splash.
    ASSERT_EQ(t.state(), GameState::Splash);

    // Space stays down until the release further on, so the frames between show that holding a key
    // is not enough.
    engine::input::synthetic::press_key(t.world(), KeyCode::Space);
    engine::input::synthetic::press_mouse(t.world(), engine::input::MouseButton::Left);
    engine::input::synthetic::release_mouse(t.world(), engine::input::MouseButton::Left);
    engine::input::synthetic::connect_gamepad(t.world(), engine::input::GamepadId{0});
    engine::input::synthetic::press_gamepad(t.world(), engine::input::GamepadId{0},
                                            engine::input::GamepadButton::South);
    t.frame();
    engine::input::synthetic::release_gamepad(t.world(), engine::input::GamepadId{0},
                                              engine::input::GamepadButton::South);
    t.frame(3);
    EXPECT_EQ(t.state(), GameState::Splash) << "a held key, the mouse and the gamepad do not skip";

    engine::input::synthetic::release_key(t.world(), KeyCode::Space);
    // Enter goes down and up within the frame that also sees Space released, which gives two skip
    // triggers at once.
    engine::input::synthetic::press_key(t.world(), KeyCode::Enter);
    engine::input::synthetic::release_key(t.world(), KeyCode::Enter);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::Loading);
    ASSERT_TRUE(t.run_until_state(GameState::MainMenu));
    EXPECT_EQ(t.loading_entries, 1) << "two releases in one frame, one transition";
}

TEST(Splash, AReleaseWhileAnImageIsMissingIsIgnoredALaterOneSkips) {
    SplashApp t;
    t.enter();
    ASSERT_TRUE(t.run_until([&] { return t.everything_loaded(); }, 60));
    // An image that can never arrive: the load is not complete.
    auto& handles = t.world().resource_mut<duskmere::assets::AssetHandles>();
    // The handle joins the table that the load check goes through, so the splash sees the load as
    // incomplete again.
    handles.images["never_there"] =
        t.world().resource<engine::asset::AssetServer>().load<engine::asset::Image>("never/there.png");
    t.frame();
    ASSERT_FALSE(t.everything_loaded());
    engine::input::synthetic::press_key(t.world(), KeyCode::KeyA);
    engine::input::synthetic::release_key(t.world(), KeyCode::KeyA);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::Splash);

    // Taking the handle out again completes the load, and the same key that was ignored above now
    // skips.
    t.world().resource_mut<duskmere::assets::AssetHandles>().images.erase("never_there");
    engine::input::synthetic::press_key(t.world(), KeyCode::KeyA);
    engine::input::synthetic::release_key(t.world(), KeyCode::KeyA);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::Loading);
}

TEST(Splash, ASkipAtHalfASecondLeavesNoSplashEntityOrTween) {
    SplashApp t;
    t.enter();
    ASSERT_TRUE(t.run_until([&] { return t.everything_loaded(); }, 60));
    // Back to the middle of the fade-in, as if everything had loaded that quickly.
    for (auto e : t.all<engine::ecs::With<SplashTimer>>())
        t.world().get_mut<SplashTimer>(e)->timer.set_elapsed(engine::app::Duration::from_millis(500));
    // The release is sent without a press before it: the release alone is the trigger.
    engine::input::synthetic::release_key(t.world(), KeyCode::Escape);
    t.frame(2);
    ASSERT_EQ(t.state(), GameState::Loading);
    // One more frame after the state change, so that the clean-up is over before entities are
    // counted.
    t.frame();
    EXPECT_EQ(t.count<SplashTimer>(), 0u);
    // Tweens are counted on their own, since one could outlive the splash root and its timer.
    EXPECT_EQ(t.count<Tween<TweenImageNodeColour>>(), 0u);
}

TEST(Splash, ASkipInTheTimersOwnFrameIsOneTransition) {
    SplashApp t;
    t.enter();
    ASSERT_TRUE(t.run_until([&] { return t.everything_loaded(); }, 60));
    for (auto e : t.all<engine::ecs::With<SplashTimer>>())
        t.world().get_mut<SplashTimer>(e)->timer.set_elapsed(engine::app::Duration::from_millis(4950));
    // The timer stands at 4.95 s, so the next 50 ms frame both finishes it and sees this release.
    // Both ask for Loading, and it must still be entered once.
    engine::input::synthetic::release_key(t.world(), KeyCode::Escape);
    t.frame();
    ASSERT_TRUE(t.run_until_state(GameState::MainMenu));
    t.frame(5);
    EXPECT_EQ(t.loading_entries, 1);
}

} // namespace screens_test
