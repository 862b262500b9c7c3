// One-shot effects in a headless app on the manual clock: effect sprites on tiles, light flashes
// and the summon fades, each removing itself through its tween.
#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/log/log.hpp"
#include "engine/render/light.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/plugin.hpp"
#include "libs/tween/tween.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/lighting/flash.hpp"
#include "src/graphics/lighting/plugin.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/graphics/opacity/plugin.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/vfx/vfx.hpp"
#include "src/graphics/y_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using duskmere::assets::AssetHandles;
using duskmere::graphics::opacity::ComputedTreeOpacity;
using engine::app::Duration;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::Transform;
using engine::math::IVec2;
using engine::math::Vec2;
using engine::render::PointLight2d;
using engine::render::Sprite;

using Body = std::function<void(Commands&, const AssetHandles&)>;

// The argument is a pointer inside an In wrapper, hence two dereferences: one unwraps In, the
// other reaches the function. The pointer refers to the parameter of with_commands, which outlives
// the run because the system finishes inside that call.
void run_body(engine::ecs::In<Body*> body, Commands commands, engine::ecs::Res<AssetHandles> handles) {
    (**body)(commands, *handles);
}

// Tests queue work through with_commands, then move the clock with step or run_for and read the
// world. Each instance has its own world and clock; only TILE_SIZE is global, and the constructor
// sets it again.
struct EffectsApp {
    engine::app::App app;
    EffectsApp() {
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{},
                        duskmere::graphics::lighting::plugin, duskmere::graphics::tweens::plugin,
                        duskmere::graphics::opacity::plugin);
        AssetHandles handles;
        // Only the key matters to the effects; the handles stand for sets that are never loaded.
        handles.images.emplace("fire", engine::asset::Handle<engine::asset::Image>{});
        handles.atlas.emplace("fire", engine::asset::Handle<engine::asset::TextureAtlasLayout>{});
        handles.animations.emplace("fire", engine::asset::Handle<engine::anim::AnimationSet>{});
        // Present in the image map but absent from the atlas and animation maps, for the case of a
        // key that is only partly registered.
        handles.images.emplace("half_set", engine::asset::Handle<engine::asset::Image>{});
        app.insert_resource(std::move(handles));
        // Uses up a first frame of zero length, so the durations passed to step afterwards add up
        // to the age of whatever a test spawns.
        step(Duration::zero());
    }
    engine::ecs::World& world() { return app.world(); }
    // The manual duration is replaced on every call, so one test can mix long and short frames,
    // such as 600 ms followed by 1 ms.
    void step(Duration d) {
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(d));
        app.update();
    }
    // Runs whole steps while the total is not reached: 250 ms by 50 ms gives five frames, but 120
    // ms by 50 ms would give three and end at 150 ms. The step must be above zero or the loop does
    // not end.
    void run_for(Duration total, Duration each) {
        for (Duration t = Duration::zero(); t < total; t += each)
            step(each);
    }
    // Copies the ids out of the query, so a test can hold them across later frames and ask whether
    // those entities still exist.
    template <class... Terms> std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::Query<Entity, Terms...>(world(), 0, world().change_tick()))
            out.push_back(e);
        return out;
    }
    // The queued commands are applied by the time this returns, so callers look for spawned
    // entities without a step. A failed assertion here leaves only this helper, not the calling
    // test.
    void with_commands(Body body) {
        auto ran = engine::ecs::run_system_cached_with(world(), &run_body, &body);
        ASSERT_TRUE(ran.has_value()) << ran.error();
    }
};

TEST(EffectSprites, PlayOnTileCentresFadeAndGo) {
    EffectsApp t;
    const engine::ldtk::ActiveLevel level{"Level_0", false};
    bool reported = false;
    t.with_commands([&](Commands& commands, const AssetHandles& handles) {
        const std::vector<IVec2> tiles{{2, 3}, {4, 3}};
        reported = duskmere::graphics::vfx::spawn_vfx_on_tiles(commands, handles, &level, "fire", tiles);
    });
    EXPECT_TRUE(reported);
    const auto effects = t.all<engine::ecs::With<Sprite>>();
    ASSERT_EQ(effects.size(), 2u);
    std::vector<std::pair<float, float>> places;
    for (Entity e : effects) {
        const Transform* at = t.world().get<Transform>(e);
        places.emplace_back(at->translation.x, at->translation.y);
        EXPECT_FLOAT_EQ(at->translation.z, 200.5f);
        EXPECT_EQ(t.world().get<engine::anim::AnimationStatus>(e)->name, "idle");
        EXPECT_TRUE(t.world().get<duskmere::graphics::y_sort::YSort>(e));
        EXPECT_FLOAT_EQ(t.world().get<ComputedTreeOpacity>(e)->value, 1.0f);
        EXPECT_EQ(t.world().get<Sprite>(e)->texture_atlas->index, 0u);
    }
    // Query order is not tied to the order of the tiles, so the places are sorted before they are
    // compared.
    std::sort(places.begin(), places.end());
    // A tile's centre is its index times 8 plus 4: tile (2, 3) gives (20, 28) and tile (4, 3)
    // gives (36, 28).
    EXPECT_EQ(places, (std::vector<std::pair<float, float>>{{20.0f, 28.0f}, {36.0f, 28.0f}}));

    // Five frames reach 0.25 s, half of the effect's 0.5 s. A straight fade from 1 to 0 would read
    // 0.5 there; 0.75 fits a quadratic start, 1 - 0.5 * 0.5.
    t.run_for(Duration::from_millis(250), Duration::from_millis(50));
    for (Entity e : effects)
        EXPECT_NEAR(t.world().get<ComputedTreeOpacity>(e)->value, 0.75f, 1e-5f);
    // The sprite's tint follows the tree's opacity.
    for (Entity e : effects)
        EXPECT_NEAR(t.world().get<Sprite>(e)->color.a, 0.75f, 1e-5f);

    t.run_for(Duration::from_millis(200), Duration::from_millis(50));
    for (Entity e : effects)
        EXPECT_TRUE(t.world().contains(e)) << "still there at 0.45 s";
    // The tenth frame of 50 ms completes 0.5 s, which pins the removal to this frame and not an
    // earlier one.
    t.step(Duration::from_millis(50));
    for (Entity e : effects)
        EXPECT_FALSE(t.world().contains(e)) << "gone at 0.5 s";
}

TEST(EffectSprites, NothingWithoutALevelOrARegisteredSet) {
    struct Case {
        const char* what;
        bool level;
        const char* key;
        // Expected for the whole call, not per tile: three tiles are asked for and a bad key still
        // warns once. Without a level the count is zero even for an unknown key, so the level is
        // checked before the key is complained about.
        std::size_t warnings;
    };
    const Case cases[] = {
        {"no active level", false, "fire", 0},
        {"unknown key", true, "no_such_effect", 1},
        {"image without layout or set", true, "half_set", 1},
        {"no level, unknown key", false, "no_such_effect", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectsApp t;
        engine::log::CaptureSink logs;
        const engine::ldtk::ActiveLevel level{"Level_0", false};
        // Starts false so that a true result can only come from the call. The result is true in
        // all four cases, so it does not tell whether anything was spawned.
        bool reported = false;
        t.with_commands([&](Commands& commands, const AssetHandles& handles) {
            const std::vector<IVec2> tiles{{1, 1}, {2, 1}, {3, 1}};
            reported = duskmere::graphics::vfx::spawn_vfx_on_tiles(commands, handles,
                                                                   c.level ? &level : nullptr, c.key, tiles);
        });
        t.step(Duration::from_millis(10));
        EXPECT_TRUE(reported);
        EXPECT_TRUE(t.all<engine::ecs::With<Sprite>>().empty());
        // Only warnings that name the key are counted, which keeps unrelated log output from
        // upsetting the numbers.
        std::size_t warnings = 0;
        for (const auto& r : logs.records())
            if (r.level == engine::log::Level::Warn && r.message.find(c.key) != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(EffectSprites, SingleSpriteWithAnUnknownKeyWarnsAndDrawsNothing) {
    EffectsApp t;
    engine::log::CaptureSink logs;
    t.with_commands([&](Commands& commands, const AssetHandles& handles) {
        duskmere::graphics::vfx::spawn_vfx_sprite(commands, handles, "smoke", Vec2{4, 4}, 0.5f);
    });
    EXPECT_TRUE(t.all<engine::ecs::With<Sprite>>().empty());
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "'smoke'"));
}

TEST(LightFlash, ShrinksFromItsRadiusToNothingAndGoes) {
    EffectsApp t;
    t.with_commands([&](Commands& commands, const AssetHandles&) {
        duskmere::graphics::lighting::spawn_light_flash(commands, engine::math::Vec3{20, 28, 200}, 24.0f);
    });
    const auto lights = t.all<engine::ecs::With<PointLight2d>>();
    ASSERT_EQ(lights.size(), 1u);
    const Entity flash = lights[0];
    // This reference is read only before the next step; afterwards the component is fetched again,
    // as a frame may move or remove it.
    const PointLight2d& light = *t.world().get<PointLight2d>(flash);
    EXPECT_FLOAT_EQ(light.radius, 24.0f);
    EXPECT_FLOAT_EQ(light.intensity, 2.0f);
    // The core is one and a half times the radius asked for: 24 * 1.5 = 36.
    EXPECT_FLOAT_EQ(light.core.radius, 36.0f);
    EXPECT_EQ(light.falloff, engine::render::LightFalloff::Smooth);
    EXPECT_TRUE(light.cast_shadows);
    EXPECT_EQ(t.world().get<Transform>(flash)->translation, (engine::math::Vec3{20, 28, 200}));

    t.step(Duration::from_millis(600));
    // 0.7434 is quadratic ease-out at 600 of 1216 ms: 1 - (1 - 0.4934)^2. About 6.16 of the 24
    // pixels remain, though barely half the time has gone.
    EXPECT_NEAR(t.world().get<PointLight2d>(flash)->radius, 24.0f * (1.0f - 0.7434f), 0.05f);
    t.step(Duration::from_millis(615));
    ASSERT_TRUE(t.world().contains(flash)) << "still there at 1.215 s";
    EXPECT_LT(t.world().get<PointLight2d>(flash)->radius, 0.01f);
    // Together the three steps make 600 + 615 + 1 = 1216 ms, so the end is pinned to the
    // millisecond.
    t.step(Duration::from_millis(1));
    EXPECT_FALSE(t.world().contains(flash)) << "gone at 1.216 s";
}

TEST(SummonEffects, ScaleInOvershootsAndSettlesAtItsOpacity) {
    EffectsApp t;
    const Entity summon = t.world().spawn(Transform::from_xyz(12, 12, 200), Sprite{});
    t.with_commands([&](Commands& commands, const AssetHandles&) {
        duskmere::graphics::vfx::scale_in_tween(commands, summon, 0.85f);
    });
    // Read before any frame has run: the summon is made invisible by the call itself, not by the
    // first tween update.
    EXPECT_FLOAT_EQ(t.world().get<ComputedTreeOpacity>(summon)->value, 0.0f);
    float largest = 0.0f;
    for (int i = 0; i < 38; ++i) { // 0.76 s in steps of 20 ms
        t.step(Duration::from_millis(20));
        // The overshoot lies between the start and the end, so the peak has to be collected on
        // every frame; the final scale alone would not show it.
        largest = std::max(largest, t.world().get<Transform>(summon)->scale.x);
    }
    ASSERT_TRUE(t.world().contains(summon)) << "a summon that arrived stays";
    EXPECT_FLOAT_EQ(t.world().get<ComputedTreeOpacity>(summon)->value, 0.85f);
    EXPECT_FLOAT_EQ(t.world().get<Sprite>(summon)->color.a, 0.85f);
    EXPECT_FLOAT_EQ(t.world().get<Transform>(summon)->scale.x, 1.0f);
    EXPECT_FLOAT_EQ(t.world().get<Transform>(summon)->scale.y, 1.0f);
    EXPECT_GT(largest, 1.0f) << "back-out passes full size on the way";
}

TEST(SummonEffects, ScaleOutDespawnsOnTimeWhateverElseIsRunning) {
    struct Case {
        const char* what;
        bool fading_root; // already the root of a fading tree
        bool other_tween; // a long opacity tween still running on it
    };
    // The removal must take 0.76 s whether or not the entity already carries an opacity, and must
    // not wait for a 5 s tween on the same target.
    const Case cases[] = {
        {"plain entity", false, false},
        {"while a long fade in runs", true, true},
        {"fading root, no other tween", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectsApp t;
        const Entity summon = t.world().spawn(Transform::from_xyz(12, 12, 200), Sprite{});
        const Entity child = t.world().spawn(engine::ecs::ChildOf{summon}, Sprite{});
        if (c.fading_root)
            t.world().insert(summon, ComputedTreeOpacity{0.5f});
        if (c.other_tween)
            t.world().spawn(norrick_tween::components::TweenTarget{summon},
                            norrick_tween::Tween<duskmere::graphics::opacity::TweenTreeOpacity>::between(
                                0.0f, 1.0f, Duration::from_secs(5)));
        // Lets the long tween get under way before the scale-out is added; the times below count
        // from the scale-out.
        t.step(Duration::from_millis(20));
        t.with_commands([&](Commands& commands, const AssetHandles&) {
            duskmere::graphics::vfx::scale_out_tween(commands, summon, 0.85f);
        });
        // Half of 0.76 s. Back-in progress is still negative here, so a scale going from 1 to 0
        // lies above 1.
        t.step(Duration::from_millis(380));
        ASSERT_TRUE(t.world().contains(summon));
        EXPECT_GT(t.world().get<Transform>(summon)->scale.x, 1.0f) << "back-in pulls back before shrinking";
        EXPECT_LT(t.world().get<ComputedTreeOpacity>(summon)->value, 0.85f);
        t.step(Duration::from_millis(370));
        ASSERT_TRUE(t.world().contains(summon)) << "still there at 0.75 s";
        t.step(Duration::from_millis(10));
        EXPECT_FALSE(t.world().contains(summon)) << "gone at 0.76 s";
        // The child has no tween of its own and goes with its parent.
        EXPECT_FALSE(t.world().contains(child));
    }
}

} // namespace
