// The sprite-animation player under a manual clock.
#include "engine/anim/anim.hpp"
#include "engine/asset/plugin.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace engine::anim;
using engine::app::App;
using engine::ecs::Entity;
using engine::render::Sprite;
using engine::render::TextureAtlas;

namespace anim_test {

namespace fs = std::filesystem;

// A headless app on a clock that moves 100 ms per update, the same as the default frame time of
// frames(), so one step() moves an ordinary animation by exactly one frame. The process id in the
// folder name keeps test processes that run at once out of each other's files.
struct Bench {
    fs::path disk;
    App app;
    std::vector<AnimationCompleted> completed;

    Bench() {
        disk = fs::temp_directory_path() / ("duskmere_anim_test_" + std::to_string(::getpid()));
        fs::create_directories(disk);
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::asset::AssetPlugin{disk.string(), 1},
                        AnimationPlugins{});
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        // Using that frame up here means each later step() carries its full 100 ms.
        app.update();  // the first frame has no delta
    }
    ~Bench() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(disk, ec);
    }
    engine::asset::Handle<AnimationSet> add_set(AnimationSet set) {
        return app.world().resource_mut<engine::asset::Assets<AnimationSet>>().add(std::move(set));
    }
    Entity spawn(engine::asset::Handle<AnimationSet> set, std::string animation) {
        // Atlas index 99 is in none of the lists of actor_set(), so a sprite still at 99 shows
        // that the player never wrote to it.
        return app.world().spawn(AnimationSetHandle{std::move(set)}, AnimationStatus::named(std::move(animation)),
                                 Sprite::from_atlas_image({}, TextureAtlas{{}, 99}));
    }
    // Waits for the loads before each update, so a set requested earlier has finished loading or
    // failed by then. Completions are gathered after each update, so tests can count them over
    // several frames.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads();
            app.update();
            app.world().resource<engine::ecs::Messages<AnimationCompleted>>().read_from(
                cursor, [&](const AnimationCompleted& m) { completed.push_back(m); });
        }
    }
    // Needs an entity whose Sprite has an atlas; neither pointer is checked.
    std::size_t index(Entity e) { return app.world().get<Sprite>(e)->texture_atlas->index; }
    const AnimationStatus& status(Entity e) { return *app.world().get<AnimationStatus>(e); }
    // Read position in the completion messages. It outlives each step() so that no message is
    // collected twice, and a test that reads the messages by hand must pass this same cursor.
    std::size_t cursor = 0;
};

FrameList frames(std::vector<std::uint32_t> f, float secs = 0.1f) {
    return FrameList{std::move(f), secs};
}

// The playable lists start at different tens, so an atlas index tells both list and step: 21 is
// step 1 of "attack". Zero, NaN and negative frame times give no usable step length, while "blink"
// fits about 1e29 steps into one 0.1 s update, more than a 64-bit integer can count.
AnimationSet actor_set() {
    AnimationSet s;
    s.animations["idle"] = frames({0, 1, 2});
    s.animations["walk"] = frames({10, 11});
    s.animations["attack"] = frames({20, 21, 22});
    s.animations["still"] = frames({30, 31}, 0.0f);
    s.animations["nan"] = frames({40, 41}, std::numeric_limits<float>::quiet_NaN());
    s.animations["backwards"] = frames({50, 51}, -1.0f);
    s.animations["empty"] = frames({});
    s.animations["blink"] = frames({60, 61, 62}, 1e-30f);
    return s;
}

// A frame list may be an object with named fields or an array in field order, as "die" shows.
// Error texts are compared whole, position included: the column counts from 1 and points at the
// start of the offending value, so in the second case column 22 is the minus sign of -1.
TEST(AnimationSetFile, ReadsNamedFrameListsAndRefusesMalformedOnes) {
    auto set = parse_animation_set(R"({"idle": {"frames": [0, 1], "frame_secs": 0.25}, "die": [[3], 1]})");
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_EQ(*set->find("idle"), frames({0, 1}, 0.25f));
    EXPECT_EQ(*set->find("die"), frames({3}, 1.0f));
    EXPECT_EQ(set->find("walk"), nullptr);

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"idle": {"frames": [0]}})", "missing field `frame_secs` at line 1 column 10"},
        {R"({"idle": {"frames": [-1], "frame_secs": 1}})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {R"([1])", "invalid type: sequence, expected a map at line 1 column 1"},
        {R"({"idle": {"frames": [], "frame_secs": "x"}})",
         "invalid type: string \"x\", expected f32 at line 1 column 39"},
    };
    // The last case fails on "x" alone: its empty frame list is accepted by the parser, and the
    // player has to cope with it.
    for (const auto& c : cases) {
        auto r = parse_animation_set(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().to_string(), c.message);
    }
}

TEST(Player, StepsLoopAndLongFramesSkipWholeSteps) {
    Bench b;
    Entity e = b.spawn(b.add_set(actor_set()), "idle");
    std::vector<std::size_t> seen;
    for (int i = 0; i < 5; ++i) {
        b.step();
        seen.push_back(b.index(e));
    }
    // The first update shows step 0 and advances from the next delta on.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 0, 1, 2}));

    // 1050 ms is ten whole frames of 100 ms with 50 ms over. From step 2 that gives (2 + 10) % 3 =
    // 0, and the 50 ms must stay in frame_time, or animations would run slow whenever a delta is
    // not a multiple of the frame time.
    b.app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(1050)));
    b.step();
    EXPECT_EQ(b.status(e).step, (2u + 10u) % 3u);
    EXPECT_NEAR(b.status(e).frame_time, 0.05f, 1e-4f);
}

// Statuses without a sprite to show them step all the same, and show once a sprite arrives.
TEST(Player, StatusesWithoutASpriteStepAllTheSame) {
    Bench b;
    auto set = b.add_set(actor_set());
    Entity shown = b.spawn(set, "idle");
    Entity unshown = b.app.world().spawn(AnimationSetHandle{set}, AnimationStatus::named("idle"));
    b.step(4);
    EXPECT_EQ(b.status(unshown).step, b.status(shown).step);
    EXPECT_EQ(b.status(unshown).frame_time, b.status(shown).frame_time);
    // The late sprite starts at index 99, so matching the other entity after one step means the
    // player wrote the current step, not a restart from 0.
    b.app.world().insert(unshown, Sprite::from_atlas_image({}, TextureAtlas{{}, 99}));
    b.step();
    EXPECT_EQ(b.index(unshown), b.index(shown));
}

TEST(Player, DegenerateFrameListsNeverAdvanceOrIndexOutside) {
    Bench b;
    auto set = b.add_set(actor_set());
    struct Case {
        const char* name;
        // Lists with an unusable frame time show their first frame and hold it; an empty or
        // unknown list leaves the sprite's 99 alone.
        std::size_t index;
    } cases[] = {{"still", 30}, {"nan", 40}, {"backwards", 50}, {"empty", 99}, {"unknown", 99}};
    for (const auto& c : cases) {
        Entity e = b.spawn(set, c.name);
        b.step(3);
        EXPECT_EQ(b.index(e), c.index) << c.name;
        EXPECT_EQ(b.status(e).step, 0u) << c.name;
    }
    Entity blink = b.spawn(set, "blink");
    b.step(2);
    // Which frame "blink" lands on is left open. What must hold is that the step stays inside the
    // three frames and that the sprite shows that same step.
    EXPECT_LT(b.status(blink).step, 3u);
    EXPECT_EQ(b.index(blink), 60u + b.status(blink).step);
    // A step written from outside, beyond the list, wraps instead of reading past it.
    Entity e = b.spawn(set, "walk");
    b.app.world().get_mut<AnimationStatus>(e)->step = 7;
    b.step();
    EXPECT_LT(b.status(e).step, 2u);
}

TEST(Player, SettingTheSameNameKeepsPlayingAnotherRestarts) {
    Bench b;
    Entity e = b.spawn(b.add_set(actor_set()), "idle");
    b.step(2);
    ASSERT_EQ(b.status(e).step, 2u);
    // set() returns whether the name changed. The same name leaves the step alone, so game code
    // may call it every frame without freezing the animation on its first frame; another name puts
    // the step back to 0 at once, before the next update.
    EXPECT_FALSE(b.app.world().get_mut<AnimationStatus>(e)->set("idle"));
    EXPECT_EQ(b.status(e).step, 2u);
    EXPECT_TRUE(b.app.world().get_mut<AnimationStatus>(e)->set("walk"));
    EXPECT_EQ(b.status(e).step, 0u);
    b.step();
    EXPECT_EQ(b.index(e), 11u);
}

TEST(Player, DirectionalVariantsFollowTheFacing) {
    AnimationSet s;
    for (const char* n : {"walk", "walk_left", "walk_up", "walk_right_down", "cast_left_up", "idle_right_up"})
        s.animations[n] = frames({0});
    struct Case {
        const char* name;
        std::optional<Direction> facing;
        bool directional;
        const char* expected;  // nullptr: nothing to play
    } cases[] = {
        {"walk", Direction::Left, true, "walk_left"},
        {"walk", Direction::LeftUp, true, "walk_left"},    // horizontal part first
        {"walk", Direction::RightUp, true, "walk_up"},     // then the vertical part
        {"walk", Direction::Right, true, "walk_right_down"},
        {"walk", Direction::Down, true, "walk_right_down"},
        {"walk", Direction::Left, false, "walk"},
        {"walk", std::nullopt, true, "walk"},
        {"cast", Direction::Up, true, "cast_left_up"},
        {"cast", Direction::Down, true, nullptr},
        {"idle", Direction::Right, true, "idle_right_up"},
    };
    for (const auto& c : cases) {
        const FrameList* got = resolve_animation(s, c.name, c.facing, c.directional);
        const FrameList* want = c.expected ? s.find(c.expected) : nullptr;
        // Compares addresses, not contents: all the lists hold the same single frame 0 and would
        // be equal by value.
        EXPECT_EQ(got, want) << c.name << " " << (c.facing ? to_string(*c.facing) : "none");
    }

    Bench b;
    // Gives this variant a frame of its own, so the sprite index can tell it from the others.
    s.animations["walk_left"] = frames({7});
    Entity e = b.spawn(b.add_set(s), "walk");
    b.app.world().insert(e, DirectionalAnimation{}, Facing{Direction::Left});
    b.step();
    EXPECT_EQ(b.index(e), 7u);
    b.app.world().get_mut<Facing>(e)->direction = Direction::Right;
    b.step();
    EXPECT_EQ(b.index(e), 0u) << "walk_right_down";
}

TEST(Override, PlaysOnceThenReportsItsDataAndTheStatusResumes) {
    Bench b;
    Entity e = b.spawn(b.add_set(actor_set()), "walk");
    // Has bits above the lower 64, so a completion that cut its data to 64 bits would fail the
    // comparison below.
    const AnimationData data = (AnimationData{0x81818181} << 64) | 7;
    b.app.world().insert(e, AnimationOverride::play("attack", data));
    std::vector<std::size_t> seen;
    for (int i = 0; i < 3; ++i) {
        b.step();
        seen.push_back(b.index(e));
    }
    // The status shows again in the very frame the override ends.
    EXPECT_EQ(seen, (std::vector<std::size_t>{21, 22, 11}));
    ASSERT_EQ(b.completed.size(), 1u);
    EXPECT_EQ(b.completed[0].entity, e);
    EXPECT_TRUE(b.completed[0].data == data);
    EXPECT_FALSE(b.app.world().get<AnimationOverride>(e));
    b.step();
    EXPECT_EQ(b.completed.size(), 1u);
    // Either frame of "walk" will do: the check is that the status plays again, not at which step.
    EXPECT_TRUE(b.index(e) == 10u || b.index(e) == 11u);
}

TEST(Override, UnplayableOrReplacedOverridesCompleteWithTheirData) {
    Bench b;
    auto set = b.add_set(actor_set());
    fs::create_directories(b.disk);
    std::ofstream(b.disk / "late.anim.json") << R"({"attack": {"frames": [1, 2], "frame_secs": 0.1}})";

    Entity unknown = b.spawn(set, "idle");
    b.app.world().insert(unknown, AnimationOverride::play("no_such", 1));
    // No such file is ever written. step() waits for the load to fail, so the override ends in
    // that update and does not wait for a set that will not come.
    Entity failed = b.spawn(b.app.world().resource<engine::asset::AssetServer>().load<AnimationSet>("gone.anim.json"), "idle");
    b.app.world().insert(failed, AnimationOverride::play("attack", 2));
    Entity bare = b.app.world().spawn(AnimationOverride::play("attack", 3));
    Entity blink = b.spawn(set, "idle");
    AnimationOverride blinking = AnimationOverride::play("blink", 0);  // countless steps at once
    // About 1e29 passed frames are added to a step that is not zero; the sum must still count as
    // past the end and not wrap back into the list.
    blinking.step = 1;
    b.app.world().insert(blink, blinking);
    // "attack" lasts three updates, so after the one step below this override is still running and
    // its 4 is missing from the expected list.
    Entity replaced = b.spawn(set, "idle");
    b.app.world().insert(replaced, AnimationOverride::play("attack", 4));
    b.step();
    std::vector<int> got;
    for (const auto& c : b.completed) got.push_back(int(c.data));
    // Sorted because the order of completions within one frame is not part of the check.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
    for (Entity e : {unknown, failed, bare, blink}) EXPECT_FALSE(b.app.world().get<AnimationOverride>(e));

    b.completed.clear();
    // Inserting over a running override must still report the old one, or whoever waits for data 4
    // would wait for ever. The new one has two frames and is not finished after a single step,
    // hence exactly one message.
    b.app.world().insert(replaced, AnimationOverride::play("walk", 5));
    b.step();
    ASSERT_EQ(b.completed.size(), 1u);
    EXPECT_TRUE(b.completed[0].data == 4) << "the replaced override completes at replacement";
    // Override 5 is still running and would otherwise add its completion to the checks below.
    b.app.world().despawn(replaced);

    // A set still loading keeps its override waiting; once loaded the override plays.
    b.completed.clear();
    auto late = b.app.world().resource<engine::asset::AssetServer>().load<AnimationSet>("late.anim.json");
    Entity waiting = b.spawn(late, "idle");
    b.app.world().insert(waiting, AnimationOverride::play("attack", 6));
    // A bare update, because step() would first wait for the load. The messages are then read by
    // hand through the shared cursor.
    b.app.update();  // the load is not published yet in this frame
    b.app.world().resource<engine::ecs::Messages<AnimationCompleted>>().read_from(b.cursor, [&](const AnimationCompleted& m) {
        b.completed.push_back(m);
    });
    EXPECT_TRUE(b.completed.empty());
    EXPECT_TRUE(b.app.world().get<AnimationOverride>(waiting));
    // The file's list has two frames of 0.1 s; the spare steps leave room for the frame in which
    // the set is published.
    b.step(4);
    ASSERT_EQ(b.completed.size(), 1u);
    EXPECT_TRUE(b.completed[0].data == 6);

    // Despawning an entity mid-override reports nothing.
    b.completed.clear();
    Entity gone = b.spawn(set, "idle");
    b.app.world().insert(gone, AnimationOverride::play("attack", 8));
    b.step();
    b.app.world().despawn(gone);
    b.step();
    EXPECT_TRUE(b.completed.empty());
}

TEST(Player, PauseHoldsStatusOverrideAndTiles) {
    Bench b;
    Entity e = b.spawn(b.add_set(actor_set()), "idle");
    // A tile carries its FrameList directly as a component, with no set, status or name.
    Entity tile = b.app.world().spawn(frames({3, 4}), Sprite::from_atlas_image({}, TextureAtlas{{}, 0}));
    b.step();
    EXPECT_EQ(b.index(e), 1u);
    EXPECT_EQ(b.index(tile), 4u);
    b.step();
    EXPECT_EQ(b.index(tile), 3u) << "tile lists loop";
    b.app.world().insert(e, AnimationPaused{}, AnimationOverride::play("attack", 9));
    b.app.world().insert(tile, AnimationPaused{});
    // Five steps would be enough to finish the three frames of "attack". While paused, the
    // override shows its first frame, 20, but neither advances nor completes.
    b.step(5);
    EXPECT_EQ(b.index(e), 20u);
    EXPECT_EQ(b.index(tile), 3u);
    EXPECT_TRUE(b.completed.empty());
    b.app.world().remove<AnimationPaused>(e);
    b.step(3);
    EXPECT_EQ(b.completed.size(), 1u);
}

} // namespace anim_test
