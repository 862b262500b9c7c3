// The debug gallery: the keys that open and leave it, its grid of dummies from the entity
// manifest, the brightened scene, free roam, hover and the wheel; on the whole game, headless.
#include "tests/screens/game_app.hpp"

#include "engine/anim/anim.hpp"
#include "engine/app/state.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/graphics/plugin_group.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/system/camera.hpp"
#include "src/system/camera/components.hpp"
#include "src/system/debug_gallery/components.hpp"
#include "src/system/debug_gallery/systems.hpp"
#include "src/system/plugin_group.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace debug_test {
namespace {

using namespace duskmere::system::debug_gallery;
using duskmere::assets::entity_manifest::EntityManifest;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Transform;
using engine::ecs::World;
using engine::input::KeyCode;
using engine::math::Vec2;

// The number of columns is the ceiling of the square root of n, and cells lie 64 apart. For n = 5
// that is 3 columns and 2 rows: cell 4 falls in column 1 of row 1, at x = (1 - 1) * 64 = 0 and y =
// -32. Centring uses the full row width, so a short last row starts at the left edge instead of
// being centred by itself.
TEST(GalleryLayout, RowsOfTheCeilingOfTheSquareRootCentredOnTheOrigin) {
    struct Case {
        std::size_t n;
        std::vector<Vec2> cells;
    };
    const Case cases[] = {
        {5, {{-64, 32}, {0, 32}, {64, 32}, {-64, -32}, {0, -32}}},
        {4, {{-32, 32}, {32, 32}, {-32, -32}, {32, -32}}},
        {1, {{0, 0}}},
        {10,
         {{-96, 64},
          {-32, 64},
          {32, 64},
          {96, 64},
          {-96, 0},
          {-32, 0},
          {32, 0},
          {96, 0},
          {-96, -64},
          {-32, -64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(gallery_cell(i, c.n), c.cells[i]) << i;
    }
}

// One suffix is removed, and a sideways part followed by up or down counts as one suffix. So
// "idle_right_up" becomes "idle", while "walk_up_left" loses only "_left". The compound forms must
// be tried before the single ones, or "idle_right_up" would stop at "idle_right". The underscore
// is part of the suffix, which leaves "updown" alone, and a name that is all suffix folds to an
// empty string.
TEST(GalleryNames, DirectionalSuffixesAreFoldedOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"walk_left", "walk"}, {"idle_right_up", "idle"}, {"cast_left_down", "cast"},
        {"die_down", "die"},   {"idle", "idle"},          {"walk_up_left", "walk_up"},
        {"_up", ""},           {"updown", "updown"},
    };
    for (auto [name, base] : cases)
        EXPECT_EQ(base_animation_name(name), base) << name;
}

// The key handler alone over the bare state machine.
struct KeysApp {
    engine::app::App app;
    KeysApp() {
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::input::InputPlugin{});
        engine::app::init_state(app, GameState::Preload);
        // The key handler is the one gallery system added, so a change of state in these tests
        // comes either from it or from enter().
        app.add_systems(engine::app::Update, &gallery_state_input);
        // One frame is run here so that the starting state is settled before a test asks for
        // another.
        app.update();
    }
    GameState state() { return app.world().resource<engine::app::State<GameState>>().value; }
    // Queues the state and runs the frame whose transition applies it, so state() already gives
    // `s` on return.
    void enter(GameState s) {
        app.world().resource_mut<engine::app::NextState<GameState>>().set(s);
        app.update();
    }
    // The first frame lets the handler see the key go down and file its request. The key is
    // released before the second frame, so the handler does not meet a second fresh press there.
    void tap(KeyCode key) {
        engine::input::synthetic::press_key(app.world(), key);
        app.update();
        engine::input::synthetic::release_key(app.world(), key);
        app.update(); // the request takes effect at the next transition
    }
};

// F3 is accepted from the main menu, a running game and the credits, and ignored in the loading,
// splash, transition and error states. Inside the gallery F3 does nothing, and Escape leads to the
// main menu instead of back to the state the gallery was entered from.
TEST(GalleryKeys, F3OpensTheGalleryOnlyOnceTheGameIsLoadedAndEscapeLeavesIt) {
    struct Case {
        GameState state;
        bool f3_opens;
    };
    const Case cases[] = {
        {GameState::Preload, false},   {GameState::Loading, false},         {GameState::Splash, false},
        {GameState::MainMenu, true},   {GameState::LevelTransition, false}, {GameState::InGame, true},
        {GameState::FullError, false}, {GameState::Credits, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(duskmere::system::state::to_string(c.state));
        // Each case gets a new app, because an accepted F3 leaves the machine in the gallery.
        KeysApp k;
        k.enter(c.state);
        // Escape is tried before F3, while the app is still in the state under test; after F3 it
        // might be leaving the gallery.
        k.tap(KeyCode::Escape);
        EXPECT_EQ(k.state(), c.state) << "Escape outside the gallery does nothing";
        k.tap(KeyCode::F3);
        EXPECT_EQ(k.state(), c.f3_opens ? GameState::DebugGallery : c.state);
    }
    KeysApp k;
    k.enter(GameState::DebugGallery);
    k.tap(KeyCode::F3);
    EXPECT_EQ(k.state(), GameState::DebugGallery);
    k.tap(KeyCode::Escape);
    EXPECT_EQ(k.state(), GameState::MainMenu);
}

// The names are compared as ordered lists, so adding, removing or moving a plugin in either group
// has to be matched here.
TEST(GalleryAssembly, PluginsSitInTheirGroupsInOrder) {
    EXPECT_EQ(duskmere::system::SystemPluginGroup{}.build().names(),
              (std::vector<std::string>{"duskmere::system::state::plugin", "duskmere::system::camera::plugin",
                                        "duskmere::system::defer::plugin",
                                        "duskmere::system::debug_gallery::plugin"}));
    EXPECT_EQ(duskmere::graphics::GraphicsPluginGroup{}.build().names(),
              (std::vector<std::string>{"duskmere::graphics::lighting::plugin",
                                        "duskmere::graphics::debugging::plugin",
                                        "duskmere::graphics::tweens::plugin", "duskmere::graphics::opacity::plugin",
                                        "duskmere::graphics::y_sort::plugin"}));
}

// The whole game at its main menu.
struct Gallery : screens_test::GameApp {
    // Starts at the main menu because that is a state from which F3 opens the gallery.
    Gallery() { to_menu(); }

    // Works like KeysApp::tap on the full game: the press frame files the request and the release
    // frame carries out the transition. The tests therefore look at the scene straight after
    // tap(F3), with no further frame.
    void tap(KeyCode key) {
        engine::input::synthetic::press_key(world(), key);
        frame();
        engine::input::synthetic::release_key(world(), key);
        frame();
    }
    // Takes the first tracked camera without a check, so one must exist. The helpers below read
    // its components just as directly.
    Entity camera() { return all<engine::ecs::With<duskmere::system::camera::TrackedCamera>>().front(); }
    float ambient() { return world().get<engine::render::Lighting2dSettings>(camera())->ambient_brightness; }
    engine::render::ClearColorConfig clear() {
        return world().get<engine::render::Camera>(camera())->clear_color;
    }
    // Replaces the manifests in the store by one listing `names`; each name borrows the art of
    // "human" unless it is to stay unregistered.
    void use_manifest(std::optional<std::vector<std::string>> names,
                      std::vector<std::string> unregistered = {}) {
        auto& store = world().resource_mut<engine::asset::Assets<EntityManifest>>();
        // Every manifest already in the store goes first, so that the gallery cannot pick up one
        // the game loaded itself.
        for (auto id : store.ids())
            store.remove(id);
        // std::nullopt leaves the store with no manifest at all. That differs from an empty list,
        // which stores a manifest without names.
        if (!names)
            return;
        keep_manifest = store.add(EntityManifest{*names});
        frame(); // the manifest's loader asks for the files of every name
        auto& handles = world().resource_mut<duskmere::assets::setup::AssetHandles>();
        // Copied out as values before the maps are changed, so the handles survive even if "human"
        // is itself one of the names erased below.
        const auto human = std::tuple{handles.get_image("human"), handles.get_atlas("human"),
                                      handles.get_animation("human")};
        for (const auto& n : *names) {
            // Drops whatever the loader registered for the name in the frame above. This has to
            // come after that frame, or the loader could put its own entries back over the
            // borrowed ones.
            handles.images.erase(n);
            handles.atlas.erase(n);
            handles.animations.erase(n);
            // Such a name stays in the manifest but has no image, atlas or animation, which is the
            // case the gallery must skip and report.
            if (std::count(unregistered.begin(), unregistered.end(), n))
                continue;
            handles.images.insert_or_assign(n, std::get<0>(human));
            handles.atlas.insert_or_assign(n, std::get<1>(human));
            handles.animations.insert_or_assign(n, std::get<2>(human));
        }
    }
    // Holds the handle of the manifest added last beyond the end of use_manifest, so the asset
    // does not hang on a local. Calling use_manifest with std::nullopt empties the store but
    // leaves this handle as it was.
    engine::asset::Handle<EntityManifest> keep_manifest;

    // Returns name and position of each dummy and checks on the way that they all lie at z = 200.
    // The result is sorted by name because the order of a query is not something a test should
    // lean on; the positions are what show the layout order.
    std::vector<std::pair<std::string, Vec2>> dummies() {
        std::vector<std::pair<std::string, Vec2>> out;
        for (auto [dummy, transform] :
             engine::ecs::Query<const GalleryDummy&, const Transform&>(world(), 0, world().change_tick())) {
            EXPECT_EQ(transform.translation.z, 200.0f);
            out.push_back({dummy.name, {transform.translation.x, transform.translation.y}});
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }
    // Gives nothing when no dummy bears the name. Callers that dereference the result at once rely
    // on the name being in the manifest and having its art.
    std::optional<Entity> dummy(std::string_view name) {
        for (auto [e, dummy] :
             engine::ecs::Query<Entity, const GalleryDummy&>(world(), 0, world().change_tick()))
            if (dummy.name == name)
                return e;
        return std::nullopt;
    }
    std::optional<Entity> tooltip() {
        return world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    }
    // Collects the texts depth first, a parent before its children, starting at the tooltip's
    // root. Without a tooltip the list is empty. The walk is a std::function because the lambda
    // has to call itself.
    std::vector<std::string> tooltip_texts() {
        std::vector<std::string> out;
        std::function<void(Entity)> walk = [&](Entity e) {
            if (const auto* t = world().get<engine::ui::Text>(e))
                out.push_back(t->text);
            for (Entity c : children(e))
                walk(c);
        };
        if (auto t = tooltip())
            walk(*t);
        return out;
    }
    // Needs an existing tooltip, so it may only be called while the gallery scene is up.
    float tooltip_opacity() {
        return world().get<duskmere::graphics::opacity::ComputedTreeOpacity>(*tooltip())->value;
    }
    // The window position of a world point through the game camera.
    Vec2 on_screen(Vec2 world_point) {
        const auto& cam = *world().get<engine::render::Camera>(camera());
        const auto& projection = *world().get<engine::render::Projection>(camera());
        const auto& global = *world().get<engine::ecs::GlobalTransform>(camera());
        // The view is built from the camera's global transform as the last frame left it. If the
        // camera is still moving, the point is out of date by the time the pointer gets there, so
        // let it settle first.
        const engine::render::Affine2 view{{global.a, global.b},
                                           {global.c, global.d},
                                           {global.translation.x, global.translation.y},
                                           global.translation.z};
        return *cam.world_to_viewport(projection, view, world_point);
    }
};

TEST(GalleryScene, DummiesStandInNameOrderAroundTheGalleryPlayer) {
    Gallery g;
    engine::log::CaptureSink logs;
    // The names are given out of order on purpose: "a" must still take the first cell and "b" the
    // second.
    g.use_manifest(std::vector<std::string>{"b", "a", "c", "d"}, {"d"});
    g.tap(KeyCode::F3);
    ASSERT_EQ(g.state(), GameState::DebugGallery);
    // Four names make rows of two; "d" lacks its art and is left out with one error.
    EXPECT_EQ(g.dummies(), (std::vector<std::pair<std::string, Vec2>>{
                               {"a", {-32, 32}}, {"b", {32, 32}}, {"c", {-32, -32}}}));
    // The quotes in 'd' keep the search from matching the letter inside other words. One error is
    // expected for the name as a whole; one for each missing image, atlas and animation would make
    // three.
    std::size_t errors = 0;
    for (const auto& r : logs.records())
        if (r.level == engine::log::Level::Error && r.message.find("'d'") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 1u);
    Entity a = *g.dummy("a");
    auto& w = g.world();
    EXPECT_EQ(w.get<engine::ecs::Name>(a)->value, "a");
    EXPECT_EQ(w.get<engine::anim::AnimationStatus>(a)->name, "idle");
    EXPECT_TRUE(w.has<engine::anim::DirectionalAnimation>(a));
    EXPECT_TRUE(w.has<engine::picking::Pickable>(a));
    EXPECT_EQ(w.get<engine::render::Sprite>(a)->texture_atlas->index, 0u);

    auto players = g.all<engine::ecs::With<GalleryPlayer>>();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(w.get<engine::ecs::Name>(players[0])->value, "Gallery Player");
    // The player stands at the centre of the grid, one unit above the z = 200 that dummies()
    // checks.
    EXPECT_EQ(w.get<Transform>(players[0])->translation, (engine::math::Vec3{0, 0, 201}));
    EXPECT_TRUE(w.has<duskmere::system::camera::CameraTracker>(players[0]));
    ASSERT_TRUE(g.tooltip());
    EXPECT_EQ(w.get<duskmere::interface::components::widgets::tooltip::FollowMouse>(*g.tooltip())->offset,
              (Vec2{16, 16}));

    // Leaving takes the scene with it.
    g.tap(KeyCode::Escape);
    EXPECT_EQ(g.state(), GameState::MainMenu);
    EXPECT_TRUE(g.dummies().empty());
    EXPECT_TRUE(g.all<engine::ecs::With<GalleryPlayer>>().empty());
    EXPECT_FALSE(g.tooltip());
}

// An empty manifest and a missing one are different cases. With the first the scene is built
// without dummies; with the second a warning is logged and neither player nor tooltip appears,
// though the state still changes and the light is still raised.
TEST(GalleryScene, AnEmptyManifestStillBringsThePlayerAndTooltipButNoManifestBringsNothing) {
    Gallery g;
    g.use_manifest(std::vector<std::string>{});
    g.tap(KeyCode::F3);
    EXPECT_TRUE(g.dummies().empty());
    EXPECT_EQ(g.all<engine::ecs::With<GalleryPlayer>>().size(), 1u);
    EXPECT_TRUE(g.tooltip());
    g.tap(KeyCode::Escape);

    g.use_manifest(std::nullopt);
    // Created after the first visit, so the warning found here belongs to the visit without a
    // manifest.
    engine::log::CaptureSink logs;
    g.tap(KeyCode::F3);
    EXPECT_EQ(g.state(), GameState::DebugGallery);
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "DebugGallery: no EntityManifest loaded"));
    EXPECT_TRUE(g.dummies().empty());
    EXPECT_TRUE(g.all<engine::ecs::With<GalleryPlayer>>().empty());
    EXPECT_FALSE(g.tooltip());
    EXPECT_EQ(g.ambient(), 1.0f) << "the scene is brightened all the same";
}

TEST(GalleryScene, BrightnessAndClearColourAreSavedAndPutBack) {
    Gallery g;
    const float menu_ambient = g.ambient();
    // A value set by hand shows that the gallery saves what it finds on entry: 0.33 has to turn up
    // in PrevAmbientBrightness below.
    g.world().get_mut<engine::render::Lighting2dSettings>(g.camera())->ambient_brightness = 0.33f;
    // The default must hold before the gallery opens, or finding it again after leaving would say
    // nothing about its being put back.
    ASSERT_EQ(g.clear(), engine::render::ClearColorConfig::use_default());
    g.tap(KeyCode::F3);
    EXPECT_EQ(g.ambient(), 1.0f);
    EXPECT_EQ(g.clear(), engine::render::ClearColorConfig::custom(
                             engine::render::Color::srgba(0.72f, 0.9f, 0.75f, 1.0f)));
    EXPECT_EQ(g.world().resource<PrevAmbientBrightness>().value, 0.33f);
    g.tap(KeyCode::Escape);
    EXPECT_EQ(g.clear(), engine::render::ClearColorConfig::use_default());
    // The menu sets its own brightness on entry, after the gallery put the saved one back.
    EXPECT_EQ(g.ambient(), menu_ambient);
}

// With two keys held the direction is scaled to length one, so each axis gets 220 / sqrt(2) =
// 155.56 units a second. Without that scaling a diagonal would run at about 311.
TEST(GalleryScene, FreeRoamMovesAt220UnitsASecondAlsoDiagonally) {
    Gallery g;
    g.tap(KeyCode::F3);
    Entity player = g.all<engine::ecs::With<GalleryPlayer>>().front();
    engine::input::synthetic::press_key(g.world(), KeyCode::KeyW);
    engine::input::synthetic::press_key(g.world(), KeyCode::KeyD);
    // This frame takes in the key presses, so the measured stretch starts with the player already
    // moving.
    g.frame();
    // A copy, not a reference: the frames that follow change the component itself.
    const auto from = g.world().get<Transform>(player)->translation;
    g.frame(10); // 0.5 s
    const auto to = g.world().get<Transform>(player)->translation;
    EXPECT_NEAR((to.x - from.x) / 0.5f, 155.56f, 0.1f);
    EXPECT_NEAR((to.y - from.y) / 0.5f, 155.56f, 0.1f);
    EXPECT_EQ(to.z, 201.0f);
    // D stays down, so the whole 220 goes to x and y must not change at all. The two frames after
    // this let the release take effect before the next position is read.
    engine::input::synthetic::release_key(g.world(), KeyCode::KeyW);
    g.frame(2);
    const auto right = g.world().get<Transform>(player)->translation;
    g.frame(10);
    EXPECT_NEAR((g.world().get<Transform>(player)->translation.x - right.x) / 0.5f, 220.0f, 0.1f);
    EXPECT_EQ(g.world().get<Transform>(player)->translation.y, right.y);
}

TEST(GalleryScene, HoverShowsTheNameAndAnimationAndLeavingHidesIt) {
    Gallery g;
    g.tap(KeyCode::F3);
    g.frame(); // the camera sits on the gallery player
    Entity alchemist = *g.dummy("alchemist");
    const auto& at = g.world().get<Transform>(alchemist)->translation;
    g.move_to(g.on_screen({at.x, at.y}));
    // Ten frames make 0.5 s, so six are 0.3 s. That leaves the tooltip time to reach its final
    // opacity, which is compared exactly.
    g.frame(6);
    EXPECT_EQ(g.world().resource<HoveredDummy>().entity, alchemist);
    EXPECT_EQ(g.tooltip_texts(), (std::vector<std::string>{"alchemist | idle"}));
    EXPECT_EQ(g.tooltip_opacity(), 1.0f);

    // Cells are 64 apart, so 32 on both axes is the corner where four cells meet.
    g.move_to(g.on_screen({at.x + 32, at.y + 32})); // between the cells
    g.frame(6);
    EXPECT_FALSE(g.world().resource<HoveredDummy>().entity);
    // The tooltip is hidden through its opacity and not removed; tooltip_opacity() still finds the
    // element here.
    EXPECT_EQ(g.tooltip_opacity(), 0.0f);

    // Leaving the gallery keeps the last hovered dummy until the next hover says otherwise.
    g.move_to(g.on_screen({at.x, at.y}));
    g.frame(2);
    g.tap(KeyCode::Escape);
    // The dummy itself went with the scene, so the kept value is only compared as an id and must
    // not be used to look up components.
    EXPECT_EQ(g.world().resource<HoveredDummy>().entity, alchemist);
}

// Steps run through the folded names in alphabetical order and wrap at both ends: idle_down,
// idle_up, walk_left and walk_right make idle, walk, so +1 twice from idle gives walk and then
// idle. The active name is folded too, which is how walk_left + 0.5 lands on attack. Only the sign
// of the amount counts, as 0.5 moves a full step. An unknown name is treated as the first entry.
TEST(GalleryScene, TheWheelStepsThroughTheFoldedAnimationNames) {
    struct Case {
        std::vector<std::string> set;
        std::string active;
        std::vector<float> frames; // wheel amounts, one frame each; a pair is one frame
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"idle_down", "idle_up", "walk_left", "walk_right"}, "idle", {1, 1}, {"walk", "idle"}},
        {{"idle_down", "idle_up", "walk_left", "walk_right"}, "idle", {-1}, {"walk"}},
        {{"attack", "idle_down", "walk_left"}, "zzz", {1}, {"idle"}},  // unknown: the second name
        {{"attack", "idle_down", "walk_left"}, "zzz", {-1}, {"walk"}}, // or the last
        {{"attack", "idle_down", "walk_left"}, "walk_left", {0.5f}, {"attack"}},
    };
    Gallery g;
    g.tap(KeyCode::F3);
    Entity dummy = *g.dummy("wolf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        engine::anim::AnimationSet set;
        for (const auto& name : c.set)
            set.animations.emplace(name, engine::anim::FrameList{{0}, 0.1f});
        auto handle =
            g.world().resource_mut<engine::asset::Assets<engine::anim::AnimationSet>>().add(std::move(set));
        // Swaps in the case's own animations and writes the active name directly, which is how a
        // name missing from the set, such as "zzz", can be active.
        g.world().insert(dummy, engine::anim::AnimationSetHandle{handle});
        g.world().get_mut<engine::anim::AnimationStatus>(dummy)->name = c.active;
        // The hover is written into the resource, without moving the pointer, since the wheel
        // works on whichever dummy is recorded there.
        g.world().resource_mut<HoveredDummy>().entity = dummy;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            engine::input::synthetic::scroll(g.world(), 0, c.frames[i]);
            g.frame();
            EXPECT_EQ(g.world().get<engine::anim::AnimationStatus>(dummy)->name, c.after[i]);
            EXPECT_EQ(g.world().get<engine::anim::AnimationStatus>(dummy)->step, 0u);
        }
        // The tooltip must already show the new name in the frame of the last wheel step, because
        // no further frame is run before this check.
        EXPECT_EQ(g.tooltip_texts(), (std::vector<std::string>{"wolf | " + c.after.back()}));
    }
    // Amounts that cancel out within a frame change nothing.
    engine::input::synthetic::scroll(g.world(), 0, 1);
    engine::input::synthetic::scroll(g.world(), 0, -1);
    g.frame();
    // The last case left the dummy on "attack", so this is the unchanged name.
    EXPECT_EQ(g.world().get<engine::anim::AnimationStatus>(dummy)->name, "attack");
    // Nothing hovered: the wheel does nothing.
    g.world().resource_mut<HoveredDummy>().entity.reset();
    // With a dummy hovered, this amount would move it on from "attack" to "idle".
    engine::input::synthetic::scroll(g.world(), 0, 1);
    g.frame();
    EXPECT_EQ(g.world().get<engine::anim::AnimationStatus>(dummy)->name, "attack");
}

} // namespace
} // namespace debug_test
