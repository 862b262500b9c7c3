// The whole game, headless: after loading, a request for the first level brings it up with the
// player, the chest, Aldric and the creatures, and leaving the game takes all of it along.
#include "engine/asset/asset_server.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/render/gizmos.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/spawning/areas.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using duskmere::system::state::GameState;
using engine::app::App;

namespace {

// Reads the state in force, not one still waiting in NextState.
GameState state_of(App& app) { return app.world().resource<engine::app::State<GameState>>().value; }

// Runs at most the given number of updates and tests the condition after each one, so at least one
// update happens even if it already holds. False means the frames ran out.
template <class F>
bool step_until(App& app, F done, int frames) {
    for (int i = 0; i < frames; ++i) {
        // Letting pending loads finish before each update keeps slow disk reads from using up the
        // frame budget.
        app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
        if (done()) return true;
    }
    return false;
}

} // namespace

TEST(GameWorld, ThePluginsTakeTheirPlaceInTheAssembly) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(defaults);
    auto names = app.plugin_names();
    // A name that is not in the list gets the list's size as its position.
    auto pos = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(names.size());
    // An absent plugin would sort after all others and could satisfy a comparison from the
    // right-hand side, so these names are first shown to be present.
    for (const char* n : {"duskmere::spawning::template_file::SpawnTemplateFilePlugin", "duskmere::spawning::areas::plugin",
                          "duskmere::world::plugin", "engine::ldtk::LdtkPlugin"})
        ASSERT_LT(pos(n), end) << n;
    // From here each comparison's right side is the next one's left, which fixes one chain from
    // the interface components to the tween plugin.
    EXPECT_LT(pos("duskmere::interface::components::plugin"), pos("duskmere::spawning::template_file::SpawnTemplateFilePlugin"));
    EXPECT_LT(pos("duskmere::spawning::template_file::SpawnTemplateFilePlugin"), pos("duskmere::spawning::areas::plugin"));
    EXPECT_LT(pos("duskmere::spawning::areas::plugin"), pos("duskmere::gameplay::mode_manager::plugin"));
    EXPECT_LT(pos("duskmere::gameplay::mode_manager::plugin"), pos("duskmere::world::plugin"));
    EXPECT_LT(pos("duskmere::world::plugin"), pos("norrick_tween::TweenPlugin"));
    // A second, separate chain; nothing ties its order to the first one.
    EXPECT_LT(pos("norrick_discord::DiscordGamePlugin"), pos("engine::ldtk::LdtkPlugin"));
    EXPECT_LT(pos("engine::ldtk::LdtkPlugin"), pos("engine::anim::AnimationAssetPlugin"));
}

namespace {

App headless_app() {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    App app = duskmere::build_app(defaults);
    // Each update advances game time by a fixed 100 ms however long it really takes, so timers
    // behave the same on slow and fast machines. The 400 frames allowed in to_menu() come to 40
    // seconds of game time.
    app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
    return app;
}

// Returns void because gtest's ASSERT macros need that in a helper.
void to_menu(App& app) {
    // The splash screen's own timer is not part of these tests: move on as soon as it shows.
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::Splash; }, 400));
    // Only asks for the change; the updates run by the next step_until() carry it out.
    app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::MainMenu; }, 400))
        << duskmere::system::state::to_string(state_of(app));
}

// Inserting NextLevel is the whole request: the game must find its own way to InGame within five
// frames. Call it after to_menu(), when loading is done.
void to_first_level(App& app) {
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(step_until(app, [&] { return state_of(app) == GameState::InGame; }, 5));
    // One more frame, so the checks that follow don't look at the very frame in which InGame first
    // showed.
    app.update();
}

// A snapshot by value, which stays usable for comparison after the world has changed.
std::set<engine::ecs::Entity> entities_of(engine::ecs::World& world) {
    std::set<engine::ecs::Entity> out;
    for (auto e : engine::ecs::Query<engine::ecs::Entity>(world, 0, world.change_tick()))
        out.insert(e);
    return out;
}

// Press and release get an update each, so the key is down for one frame and up in the next. A
// state change asked for on the press thus has a second update in which to take effect.
void tap(App& app, engine::input::KeyCode key) {
    engine::input::synthetic::press_key(app.world(), key);
    app.update();
    engine::input::synthetic::release_key(app.world(), key);
    app.update();
}

} // namespace

TEST(GameWorld, TheFirstLevelOfTheShippedGame) {
    App app = headless_app();
    to_menu(app);
    to_first_level(app);

    auto& world = app.world();
    // The component type cannot be deduced from an argument, hence the explicit operator() calls
    // below.
    auto count = [&]<class T>() {
        std::size_t n = 0;
        for (auto e : engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<T>>(world, 0, world.change_tick())) {
            (void)e;
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count.operator()<duskmere::actors::tags::Player>(), 1u);
    EXPECT_EQ(count.operator()<duskmere::actors::tags::Creep>(), 3u);
    EXPECT_EQ(count.operator()<duskmere::world::definitions::LevelRoot>(), 1u);
    EXPECT_EQ(count.operator()<duskmere::world::definitions::LevelLinked>(), 2u);
    // A set drops duplicates, so this pins down which labels occur, not how many entities carry
    // them.
    std::set<std::string> labels;
    for (const auto& i : engine::ecs::Query<const duskmere::gameplay::items::interaction::Interactable&>(world, 0,
                                                                                                   world.change_tick()))
        labels.insert(i.label);
    EXPECT_EQ(labels, (std::set<std::string>{"aldric", "town_chest"}));
}

// Leaving the game takes the level along: nothing spawned in play is left once the gallery and then
// the menu are up, and nothing of the level is drawn there, the navigation overlay switched on too.
TEST(GameWorld, NothingOfTheLevelOutlivesTheGame) {
    using engine::input::KeyCode;
    App app = headless_app();
    to_menu(app);
    // Taken on the menu, so whatever already lives there is not counted as spawned in play.
    const std::set<engine::ecs::Entity> before = entities_of(app.world());
    to_first_level(app);
    auto& world = app.world();
    // Builds a new query on each call, so later calls see the world as it is then.
    auto areas = [&] {
        return engine::ecs::Query<engine::ecs::Entity,
                                  engine::ecs::With<duskmere::spawning::areas::AreaEffect>>(
                   world, 0, world.change_tick())
            .iter()
            .count();
    };
    // Shows that there are areas to lose; without it, the zero expected in the gallery could pass
    // on a level that never had one.
    ASSERT_EQ(areas(), 2u);
    // Holds everything that was not there on the menu, whether or not it carries a level
    // component.
    std::vector<engine::ecs::Entity> in_play;
    for (auto e : entities_of(world))
        if (!before.contains(e))
            in_play.push_back(e);
    // With an empty list the final count of survivors would be zero for no reason.
    ASSERT_FALSE(in_play.empty());

    tap(app, KeyCode::F3);
    ASSERT_EQ(state_of(app), GameState::DebugGallery);
    // Pressed once the level is already gone, so an overlay that still held its data would show up
    // as debug lines.
    tap(app, KeyCode::F4);
    app.update();
    EXPECT_EQ(areas(), 0u);
    EXPECT_TRUE(world.resource<engine::render::Gizmos>().lines().empty())
        << world.resource<engine::render::Gizmos>().lines().size() << " debug lines in the gallery";

    tap(app, KeyCode::Escape);
    ASSERT_EQ(state_of(app), GameState::MainMenu);
    app.update();
    // Checks the very entities recorded in play, so new ones made for the gallery or the menu do
    // not disturb the count.
    std::size_t left = 0;
    for (auto e : in_play)
        left += world.contains(e) ? 1 : 0;
    EXPECT_EQ(left, 0u) << "of " << in_play.size() << " entities spawned in play";
    EXPECT_TRUE(world.resource<engine::render::Gizmos>().lines().empty())
        << world.resource<engine::render::Gizmos>().lines().size() << " debug lines on the menu";
}
