/*
 * Checks that key names convert both ways and that ButtonInput keeps held state apart from the
 * edges of one frame, with clear() as the frame boundary.
 */
#include <gtest/gtest.h>

#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"

using namespace engine::input;

TEST(KeyCodeTest, NamesRoundTrip) {
    EXPECT_EQ(key_code_name(KeyCode::KeyW), "KeyW");
    EXPECT_EQ(key_code_name(KeyCode::NumpadAdd), "NumpadAdd");
    EXPECT_EQ(key_code_name(KeyCode::F3), "F3");
    // A value outside the enum gets a fallback name.
    EXPECT_EQ(key_code_name(static_cast<KeyCode>(60000)), "Unidentified");
    // Requires the key codes to run from 0 without gaps and their names to be unique, since a
    // shared name could lead back to only one key.
    for (std::size_t i = 0; i < KEY_CODE_COUNT; ++i) {
        const auto k = static_cast<KeyCode>(i);
        EXPECT_EQ(key_code_from_name(key_code_name(k)), k);
    }
    // Lookup is case-sensitive, and an unknown name gives an empty result.
    EXPECT_FALSE(key_code_from_name("keyw"));
}

TEST(ButtonInputTest, FrameLifecycle) {
    ButtonInput<KeyCode> keys;
    keys.press(KeyCode::Space);
    keys.press(KeyCode::Space); // a repeat is not a second press
    EXPECT_TRUE(keys.just_pressed(KeyCode::Space));
    EXPECT_EQ(keys.get_just_pressed().size(), 1u);
    keys.clear();
    EXPECT_TRUE(keys.pressed(KeyCode::Space));
    EXPECT_FALSE(keys.just_pressed(KeyCode::Space));
    keys.release(KeyCode::Space);
    EXPECT_TRUE(keys.just_released(KeyCode::Space));
    keys.release(KeyCode::Escape); // never pressed: no release either
    EXPECT_FALSE(keys.just_released(KeyCode::Escape));

    // Press and release within one frame: the tap is still seen.
    keys.clear();
    keys.press(KeyCode::F4);
    // Both edges are kept side by side, although the key ends the frame up.
    keys.release(KeyCode::F4);
    EXPECT_TRUE(keys.just_pressed(KeyCode::F4));
    EXPECT_TRUE(keys.just_released(KeyCode::F4));
    EXPECT_FALSE(keys.pressed(KeyCode::F4));
}
