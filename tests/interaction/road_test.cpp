// The shipped game, headless, on its first level: the chest and Aldric as interaction targets, the
// prompt and marker, opening, talking, and the inventory state stopping explore input.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/interaction/prompt.hpp"
#include "src/gameplay/interaction/target.hpp"
#include "src/gameplay/interaction/transient_text.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

namespace {

using duskmere::system::state::GameState;
using engine::app::App;
using engine::ecs::Entity;
using engine::input::KeyCode;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace interaction = duskmere::gameplay::interaction;
namespace items = duskmere::gameplay::items::interaction;
namespace mode = duskmere::gameplay::mode_manager;
using duskmere::gameplay::movement::processing::InputSource;
using duskmere::gameplay::movement::processing::MovementTarget;
using duskmere::interface::components::tools::interact_prompt_manager::InteractPromptState;

// Runs the full game app and keeps every request it sees. Messages are read after each update in
// frame, so a test must advance through frame and its callers; updating the app directly could let
// messages expire unread.
struct Game {
    App app;
    // One read position for each message type; the vectors below only grow, so their sizes count
    // everything since the start.
    std::size_t requested_cursor = 0, opened_cursor = 0;
    std::vector<interaction::InteractionRequested> requested;
    std::vector<items::OpenTransferScreen> opened;

    Game() : app(make()) {}
    // Static because it runs while the app member is still being built and may not touch the rest
    // of the object.
    static App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        App app = duskmere::build_app(std::move(defaults));
        // Each update counts as 0.1 s however long it takes, so waits in the test can be given in
        // frames.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        return app;
    }
    engine::ecs::World& world() { return app.world(); }
    void frame() {
        assets_test::settle_and_update(app);
        world().resource<engine::ecs::Messages<interaction::InteractionRequested>>().read_from(
            requested_cursor, [&](const auto& m) { requested.push_back(m); });
        world().resource<engine::ecs::Messages<items::OpenTransferScreen>>().read_from(
            opened_cursor, [&](const auto& m) { opened.push_back(m); });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Tests the state before each frame, so it runs none if the state is already reached. After
    // limit frames it gives up and returns false, which keeps a stuck load from hanging the test.
    bool run_until(GameState s, int limit = 100) {
        for (int i = 0; i < limit && assets_test::state_of(app) != s; ++i)
            frame();
        return assets_test::state_of(app) == s;
    }
    // Takes two frames, one with the key down and one with it up, so two taps of the same key
    // count as two presses. Timed effects move on by up to 0.2 s meanwhile.
    void tap(KeyCode key) {
        engine::input::synthetic::press_key(world(), key);
        frame();
        engine::input::synthetic::release_key(world(), key);
        frame();
    }
    // Returns the first match, or the placeholder when there is no player yet, so callers must
    // check it before relying on it.
    Entity player() {
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(
                 world(), 0, world().change_tick()))
            return e;
        return Entity::PLACEHOLDER;
    }
    // An entity without a grid area gives (-999, -999), a value meant to match no tile of the
    // level.
    IVec2 tile_of(Entity e) {
        const auto* a = world().get<GridArea>(e);
        return a ? IVec2{a->x, a->y} : IVec2{-999, -999};
    }
    // Searches only interactables, so another entity with the same name is not picked up. With
    // duplicates the first one found wins.
    Entity named(const std::string& name) {
        for (auto [e, n] :
             engine::ecs::Query<Entity, const engine::ecs::Name&, engine::ecs::With<items::Interactable>>(
                 world(), 0, world().change_tick()))
            if (n.value == name)
                return e;
        return Entity::PLACEHOLDER;
    }
    // Walks the player onto a free tile beside `e`.
    bool walk_beside(Entity e) {
        const IVec2 at = tile_of(e);
        // The four neighbours are tried in order: lower x, higher x, lower y, higher y. For an
        // entity at (10, 7) the first is (9, 7). The position is read once, so the entity is taken
        // to stand still.
        for (IVec2 side :
             {IVec2{at.x - 1, at.y}, IVec2{at.x + 1, at.y}, IVec2{at.x, at.y - 1}, IVec2{at.x, at.y + 1}}) {
            world().insert(player(), MovementTarget{InputSource::Defer, side});
            // A side that is blocked or cannot be reached costs the full 300 frames, or 30 s of
            // game time, before the next one is tried.
            for (int i = 0; i < 300 && tile_of(player()) != side; ++i)
                frame();
            frames(5); // the last step's tween
            // Checked again after the extra frames, so success means that the player is still on
            // the tile once the movement has settled.
            if (tile_of(player()) == side)
                return true;
        }
        return false;
    }
    const interaction::InteractTarget& target() { return world().resource<interaction::InteractTarget>(); }
    std::optional<std::string> prompt() { return world().resource<InteractPromptState>().text; }
    bool inventory_open() { return world().resource<items::InventoryScreenState>().open; }
};

// One long scenario in a single app: each part starts from where the last left the player, the
// screens and the message counts, so moving a part changes what later counts should be.
TEST(Road, ThePlayerOpensTheChestTalksToAldricAndOpensTheInventory) {
    Game g;
    ASSERT_TRUE(g.run_until(GameState::Splash));
    // Asks for loading directly, so the splash screen need not run its course.
    g.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(g.run_until(GameState::MainMenu));
    // Inserted while in the main menu; the level request takes the place of a menu choice and
    // leads on to InGame.
    g.app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(g.run_until(GameState::InGame));
    g.frames(2);
    ASSERT_NE(g.player(), Entity::PLACEHOLDER);

    // Looked up after the level is in place; the checks below stop the test early if either entity
    // is missing, since everything after depends on both.
    const Entity chest = g.named("Chest");
    const Entity aldric = g.named("Aldric the Alchemist");
    ASSERT_NE(chest, Entity::PLACEHOLDER);
    ASSERT_NE(aldric, Entity::PLACEHOLDER);
    // Beside the chest: it is the target, the prompt names it and the marker sits on its tile.
    ASSERT_TRUE(g.walk_beside(chest));
    g.frames(2);
    EXPECT_EQ(g.target().current, chest);
    EXPECT_EQ(g.prompt(), "[E] Open \u2022 Chest");
    std::vector<engine::ecs::Transform> markers;
    for (auto [e, t] : engine::ecs::Query<Entity, const engine::ecs::Transform&,
                                          engine::ecs::With<interaction::InteractMarker>>(
             g.world(), 0, g.world().change_tick()))
        markers.push_back(t);
    ASSERT_EQ(markers.size(), 1u);
    const IVec2 chest_tile = g.tile_of(chest);
    // The marker sits at the centre of the tile: with tiles of 8, tile 10 gives 10 * 8 + 4 = 84.
    EXPECT_EQ(markers[0].translation.x, float(chest_tile.x * 8 + 4));
    EXPECT_EQ(markers[0].translation.y, float(chest_tile.y * 8 + 4));

    // Interact: one request, then one transfer request for the chest.
    g.tap(KeyCode::KeyE);
    // With the two frames of the tap this makes three, enough for the key to become a request and
    // the request to become a transfer request.
    g.frame();
    ASSERT_EQ(g.requested.size(), 1u);
    EXPECT_EQ(g.requested[0].target, chest);
    EXPECT_EQ(g.requested[0].kind, items::InteractionKind::OpenContainer);
    ASSERT_EQ(g.opened.size(), 1u);
    EXPECT_EQ(g.opened[0].container, chest);
    // The transfer screen holds explore input until it is closed.
    g.frames(2);
    // Checked before Escape is tapped, so the check after it proves a real change from open to
    // closed.
    EXPECT_TRUE(g.world().resource<items::TransferScreenState>().container.has_value());
    g.tap(KeyCode::Escape);
    EXPECT_FALSE(g.world().resource<items::TransferScreenState>().container.has_value());

    // Beside Aldric: talking floats his line above him for two seconds.
    ASSERT_TRUE(g.walk_beside(aldric));
    g.frames(2);
    EXPECT_EQ(g.target().current, aldric);
    // The text has no cycle hint, so the chest must no longer be in reach here.
    EXPECT_EQ(g.prompt(), "[E] Talk \u2022 Aldric the Alchemist");
    g.tap(KeyCode::KeyE);
    // Queries the world anew on each call, so the same helper serves before and after the text has
    // gone.
    auto texts = [&] {
        std::vector<std::pair<std::string, engine::ecs::Transform>> out;
        for (auto [text, t] : engine::ecs::Query<const engine::render::Text2d&, const engine::ecs::Transform&,
                                                 engine::ecs::With<interaction::TransientText>>(
                 g.world(), 0, g.world().change_tick()))
            out.emplace_back(text.text, t);
        return out;
    };
    auto said = texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].first, "Fine day for alchemy, traveller.");
    const auto* speaker = g.world().get<engine::ecs::Transform>(aldric);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(said[0].second.translation.x, speaker->translation.x);
    // The text starts 12 above the speaker and only rises, so a bound of 11 holds whichever frame
    // of the tap spawned it.
    EXPECT_GT(said[0].second.translation.y, speaker->translation.y + 11.0f);
    // Still the one from the chest: talking opens no transfer screen.
    EXPECT_EQ(g.opened.size(), 1u);
    // 20 frames are the full 2 s life of the text, and the tap may already have used part of it.
    g.frames(20);
    EXPECT_TRUE(texts().empty());

    // I opens the inventory state; held keys no longer walk; I again closes it.
    g.tap(KeyCode::KeyI);
    EXPECT_TRUE(g.inventory_open());
    // Taken after the inventory is open, as the tile the held key must not move the player from.
    const IVec2 standing = g.tile_of(g.player());
    engine::input::synthetic::press_key(g.world(), KeyCode::KeyW);
    g.frames(6);
    engine::input::synthetic::release_key(g.world(), KeyCode::KeyW);
    g.frame();
    EXPECT_EQ(g.tile_of(g.player()), standing);
    // The tile alone could stay the same while a walk is still waiting to start, so the absence of
    // a movement target is checked too.
    EXPECT_EQ(g.world().get<MovementTarget>(g.player()), nullptr);
    // Nor does a pointer press on the map.
    Entity window = Entity::PLACEHOLDER;
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<engine::window::PrimaryWindow>>(
             g.world(), 0, g.world().change_tick()))
        window = e;
    ASSERT_NE(window, Entity::PLACEHOLDER);
    // The pointer stays here for all the presses that follow. The last of them does start a walk
    // from this same point, which shows that the earlier ones failed because of the open screens
    // and not because of the place.
    g.world().get_mut<engine::window::Window>(window)->set_cursor_position(
        engine::math::Vec2{900.0f, 300.0f});
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    EXPECT_EQ(g.world().get<MovementTarget>(g.player()), nullptr);
    // Nor with the transfer screen open on the chest.
    g.tap(KeyCode::KeyI);
    // The inventory must be closed at this point, so that the transfer state alone is what holds
    // the press back.
    ASSERT_FALSE(g.inventory_open());
    // Sets the state directly instead of going through a request, so the counts of requests do not
    // change.
    g.world().resource_mut<items::TransferScreenState>().container = chest;
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    EXPECT_EQ(g.world().get<MovementTarget>(g.player()), nullptr);
    // Cleared before the next tap because the inventory toggle is skipped while a transfer is
    // open.
    g.world().resource_mut<items::TransferScreenState>().container.reset();
    g.tap(KeyCode::KeyI);
    ASSERT_TRUE(g.inventory_open());
    // Nor the interact key.
    g.tap(KeyCode::KeyE);
    // The two are the chest and Aldric; this third press of the key added none.
    EXPECT_EQ(g.requested.size(), 2u);
    g.tap(KeyCode::KeyI);
    EXPECT_FALSE(g.inventory_open());
    // Closed again, the same press walks.
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Left);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Left);
    // Read after a single frame, while the walk is still under way; a finished walk leaves no
    // movement target behind.
    EXPECT_NE(g.world().get<MovementTarget>(g.player()), nullptr);

    // Entering combat closes an open screen state.
    g.tap(KeyCode::KeyI);
    ASSERT_TRUE(g.inventory_open());
    g.world().resource_mut<mode::GameplayMode>().value = mode::GameplayModeKind::Combat;
    g.frames(2);
    EXPECT_FALSE(g.inventory_open());
    // Closing the screen must not push the mode back to explore.
    EXPECT_TRUE(mode::GameplayModeKind::Combat == g.world().resource<mode::GameplayMode>().value);
}

} // namespace
