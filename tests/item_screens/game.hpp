/*
 * Boots the game without a window on screen, drives it by hand from splash to the first level, and
 * then lets a test act on it the way a user would. The constructor runs update after update until
 * each state is reached, so a test body starts with a live player. Input helpers write synthetic
 * events into the same world that the lookups read, and time passes only inside frame(). What a
 * helper changes without running a frame is acted on in the next one.
 */
#pragma once
// The shipped game, headless, in play on its first level: a manual 50 ms clock, synthetic keys,
// pointer and wheel, and lookups of the screens' nodes and texts.
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/gamepad.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "engine/window/window.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace item_screens_test {

using duskmere::gameplay::items::item_store::CarryCapacity;
using duskmere::gameplay::items::item_store::ItemStack;
using duskmere::gameplay::items::item_store::ItemStore;
using duskmere::system::state::GameState;
using engine::app::App;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::input::KeyCode;
using engine::math::Vec2;

// Game time per update, independent of the real clock: six frames make 300 ms, twenty make a
// second.
inline constexpr auto FRAME = engine::app::Duration::from_millis(50);

struct Game {
    App app;

    // The waits are EXPECTs, so a state that is not reached fails the test but does not stop the
    // constructor.
    Game() : app(make()) {
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(FRAME));
        EXPECT_TRUE(run_until([&] { return state() == GameState::Splash; }));
        // Asks for the next state directly instead of waiting for the splash to end.
        world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        EXPECT_TRUE(run_until([&] { return state() == GameState::MainMenu; }));
        // The level's name has to be in place before the wait for InGame below.
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        // The state alone is not enough: player_store() needs the player's entity, so the wait
        // covers both.
        EXPECT_TRUE(
            run_until([&] { return state() == GameState::InGame && player() != Entity::PLACEHOLDER; }));
        frame(2);
    }
    // Static because the constructor's initialiser list calls it before `app` exists.
    static App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }

    World& world() { return app.world(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Waits in real time, up to 20 s, before each update, so results do not depend on how
            // fast files load. Loads begun during one update are waited for at the start of the
            // next.
            world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
            app.update();
        }
    }
    GameState state() { return world().resource<engine::app::State<GameState>>().value; }
    // Runs a frame before each check, so at least one passes even if the condition already holds.
    // The default 400 frames are 20 s of game time; after that the answer is false.
    bool run_until(const std::function<bool()>& done, int frames = 400) {
        for (int i = 0; i < frames; ++i) {
            frame();
            if (done())
                return true;
        }
        return false;
    }

    // Collects the matches into a vector first, so callers can change the world while they walk
    // the result.
    template <class... Terms> std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::Query<Entity, Terms...>(world(), 0, world().change_tick()))
            out.push_back(e);
        return out;
    }
    template <class T> std::size_t count() { return all<engine::ecs::With<T>>().size(); }
    // For things that must exist exactly once. Two matches fail the test but still return the
    // first; none returns the placeholder.
    template <class T> Entity one() {
        const auto found = all<engine::ecs::With<T>>();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Entity::PLACEHOLDER : found.front();
    }

    // Makes no expectation, unlike one(), because the constructor polls it while there is no
    // player yet.
    Entity player() {
        const auto found = all<engine::ecs::With<duskmere::actors::tags::Player>>();
        return found.empty() ? Entity::PLACEHOLDER : found.front();
    }
    // The entity must carry an ItemStore. The reference is for immediate use, not for keeping
    // across frames.
    ItemStore& store(Entity e) { return *world().get_mut<ItemStore>(e); }
    ItemStore& player_store() { return store(player()); }
    // Replaces the player's items (marked changed, as a game system would).
    void give(std::vector<ItemStack> stacks, std::uint32_t coins = 0) {
        // Both fields are overwritten: a call without `coins` sets them to 0.
        ItemStore& s = player_store();
        s.stacks = std::move(stacks);
        s.coins = coins;
    }

    // The key is down for exactly one update; its release is issued afterwards and belongs to the
    // next frame.
    void tap(KeyCode key) {
        engine::input::synthetic::press_key(world(), key);
        frame();
        engine::input::synthetic::release_key(world(), key);
    }
    // Several keys pressed in the same frame.
    void tap_together(std::initializer_list<KeyCode> keys) {
        // All presses come before the one update, so the systems see them together and must choose
        // between them.
        for (KeyCode k : keys)
            engine::input::synthetic::press_key(world(), k);
        frame();
        for (KeyCode k : keys)
            engine::input::synthetic::release_key(world(), k);
    }
    // A press and release of a button of the first gamepad, connected on first use.
    void pad_tap(engine::input::GamepadButton button) {
        const auto* pads = world().get_resource<engine::input::Gamepads>();
        // Connects only while no pad is listed, so repeated taps keep using the same one.
        if (!pads || pads->pads.empty())
            engine::input::synthetic::connect_gamepad(world(), engine::input::GamepadId{0});
        engine::input::synthetic::press_gamepad(world(), engine::input::GamepadId{0}, button);
        frame();
        engine::input::synthetic::release_gamepad(world(), engine::input::GamepadId{0}, button);
    }
    void wheel(float y) {
        engine::input::synthetic::scroll(world(), 0.0f, y);
        frame();
    }

    Entity window() { return all<engine::ecs::With<engine::window::PrimaryWindow>>().at(0); }
    // Runs no frame, which lets press_sends_walking() put the move and the press into one update.
    void move_to(std::optional<Vec2> logical) {
        world().get_mut<engine::window::Window>(window())->set_cursor_position(logical);
    }
    // Uses the layout of the last frame, so the node must have been laid out already. A node at
    // (100, 40) sized 200 by 20 gives (200, 50).
    Vec2 centre(Entity node) {
        const auto& computed = *world().get<engine::ui::ComputedNode>(node);
        return computed.position + computed.size * 0.5f;
    }
    void hover(Entity node) {
        move_to(centre(node));
        frame();
    }
    // Press and release over the node, without frames in between other than the two the click takes.
    void click(Entity node) {
        move_to(centre(node));
        // The pointer gets a frame of its own, so the node is under it before the button goes
        // down.
        frame();
        engine::input::synthetic::press_mouse(world(), engine::input::MouseButton::Left);
        frame();
        engine::input::synthetic::release_mouse(world(), engine::input::MouseButton::Left);
        frame();
    }

    // A left-button press and release at `logical` on the window, the pointer moved there in the
    // press's own frame: whether the press sent the player walking.
    bool press_sends_walking(Vec2 logical) {
        struct WalkOrders {
            int count = 0;
        };
        world().insert_resource(WalkOrders{});
        // Counts the order to walk, not the walking: a MovementTarget being inserted is enough,
        // and no ground has to be covered.
        engine::ecs::add_observer(world(), [](engine::ecs::On<engine::ecs::OnInsert<
                                                  duskmere::gameplay::movement::processing::MovementTarget>>,
                                              engine::ecs::ResMut<WalkOrders> orders) { ++orders->count; });
        move_to(logical);
        engine::input::synthetic::press_mouse(world(), engine::input::MouseButton::Left);
        frame();
        engine::input::synthetic::release_mouse(world(), engine::input::MouseButton::Left);
        frame();
        return world().resource<WalkOrders>().count > 0;
    }

    std::vector<Entity> children(Entity e) {
        if (const auto* c = world().get<engine::ecs::Children>(e))
            return c->entities;
        return {};
    }
    std::string text_of(Entity e) {
        const auto* t = world().get<engine::ui::Text>(e);
        return t ? t->text : std::string();
    }
    // Every text under `root`, depth first in child order.
    std::vector<std::string> texts(Entity root) {
        // Empty texts are kept, so a text's position within a row stays the same whether or not it
        // shows anything.
        std::vector<std::string> out;
        for (Entity e : engine::ecs::descendants(world(), root))
            if (world().has<engine::ui::Text>(e))
                out.push_back(text_of(e));
        return out;
    }
    // Matches the whole text and returns the first hit. The check for a Text keeps nodes without
    // one from matching an empty search, since text_of() gives an empty string for them.
    std::optional<Entity> text_node(Entity root, std::string_view text) {
        for (Entity e : engine::ecs::descendants(world(), root))
            if (world().has<engine::ui::Text>(e) && text_of(e) == text)
                return e;
        return std::nullopt;
    }

    duskmere::gameplay::items::interaction::InventoryScreenState& inventory_state() {
        return world().resource_mut<duskmere::gameplay::items::interaction::InventoryScreenState>();
    }
    duskmere::gameplay::items::interaction::TransferScreenState& transfer_state() {
        return world().resource_mut<duskmere::gameplay::items::interaction::TransferScreenState>();
    }
    // Only writes the mode; the systems that react to it run in the next frame.
    void set_mode(duskmere::gameplay::mode_manager::GameplayModeKind kind) {
        world().resource_mut<duskmere::gameplay::mode_manager::GameplayMode>().value = kind;
    }
};

} // namespace item_screens_test
