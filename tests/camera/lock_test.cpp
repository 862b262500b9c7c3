// The camera stays inside the active level in play, after this frame's following and zoom, and the
// frame draws the locked position.
#include "engine/ldtk/plugin.hpp"
#include "fixture.hpp"

#include <gtest/gtest.h>

using namespace camera_test;
using engine::ecs::GlobalTransform;
using engine::input::KeyCode;

namespace camera_test {

struct Lock : ::testing::Test {
    CameraApp t;
    Entity cam;
    Entity player;

    void SetUp() override {
        t.add_level("large", 1000, 600);
        t.add_level("short", 1000, 100);
        t.add_level("tiny", 100, 100);
        t.add_cursor_art();
        cam = t.spawn_camera();
        player = t.tracker(500, 300, 9);
        t.world().insert_resource(engine::ldtk::ActiveLevel{"large", false});
        t.enter(GameState::InGame); // scale 0.4: a 256 x 144 view
    }
    void move_player(float x, float y) {
        t.world().get_mut<Transform>(player)->translation = {x, y, 9};
        t.app.update();
    }
    engine::math::Vec3 local() { return t.world().get<Transform>(cam)->translation; }
    engine::math::Vec3 drawn() { return t.world().get<GlobalTransform>(cam)->translation; }
};

TEST_F(Lock, KeepsTheViewInsideTheLevelAtEveryEdge) {
    struct Case {
        const char* level;
        float x, y;
        float want_x, want_y;
    };
    const Case cases[] = {
        {"large", 500, 300, 500, 300},  // inside: untouched
        {"large", -50, 300, 128, 300},  // left
        {"large", 2000, 300, 872, 300}, // right
        {"large", 500, -40, 500, 72},   // bottom
        {"large", 500, 900, 500, 528},  // top
        {"large", -5, 700, 128, 528},
        {"short", 500, 300, 500, 50}, // lower than the view: centred up and down, followed across
        {"short", 500, -300, 500, 50},
        {"short", -50, -300, 128, 50},
        {"tiny", 50, 50, 50, 50}, // smaller both ways: centred on the level wherever the player is
        {"tiny", 900, -900, 50, 50},
    };
    for (const auto& c : cases) {
        t.world().insert_resource(engine::ldtk::ActiveLevel{c.level, false});
        move_player(c.x, c.y);
        EXPECT_EQ(local().x, c.want_x) << c.level << " " << c.x << "," << c.y;
        EXPECT_EQ(local().y, c.want_y) << c.level << " " << c.x << "," << c.y;
        EXPECT_EQ(local().z, 9.0f) << "z is the trackers' and is kept";
        // Drawn and picked where it was locked, not where following put it.
        EXPECT_EQ(drawn().x, c.want_x) << c.level;
        EXPECT_EQ(drawn().y, c.want_y) << c.level;
    }
}

TEST_F(Lock, UsesThisFramesZoom) {
    move_player(-50, -50);
    EXPECT_EQ(local().x, 128.0f);
    engine::input::synthetic::press_key(t.world(), KeyCode::NumpadAdd); // 0.48: a 307.2 x 172.8 view
    t.app.update();
    EXPECT_FLOAT_EQ(local().x, 153.6f);
    EXPECT_FLOAT_EQ(local().y, 86.4f);
    EXPECT_FLOAT_EQ(drawn().x, 153.6f);
}

TEST_F(Lock, OnlyInPlay) {
    for (GameState state : {GameState::MainMenu, GameState::DebugGallery}) {
        t.enter(state);
        move_player(-50, -60);
        EXPECT_EQ(local().x, -50.0f) << int(state);
        EXPECT_EQ(drawn().y, -60.0f) << int(state);
    }
    // Following goes on in every state; the lock comes back with play.
    t.enter(GameState::InGame);
    EXPECT_EQ(local().x, 128.0f);
    EXPECT_EQ(drawn().y, 72.0f);
}

TEST_F(Lock, NothingWithoutAnActiveLevel) {
    t.world().remove_resource<engine::ldtk::ActiveLevel>();
    move_player(-50, -60);
    EXPECT_EQ(local().x, -50.0f);
    EXPECT_EQ(local().y, -60.0f);
}

} // namespace camera_test
