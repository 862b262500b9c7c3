/*
 * Lets a test drive the game through its World: requests and input are written into it, frame()
 * makes the game act on them, and the lookups read the result. A test first brings the game to a
 * state, with to_menu() or run_until_state(), and then acts on it. What it writes shows only after
 * a frame, and a node must have been laid out before it can be clicked. Addresses of opened links
 * do not go through the World but into a list shared with the app.
 */
#pragma once
// The whole game, headless, on the shipped assets: a manual frame clock, the primary window's
// pointer and synthetic mouse and keyboard input, captured logs, and lookups of what the screens
// spawned.
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/log/log.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/text.hpp"
#include "engine/window/window.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/links.hpp"
#include "src/system/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screens_test {

using duskmere::system::state::GameState;
using engine::app::App;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::math::Vec2;

// Game time added by each update, however long the update really takes: 20 frames make one second,
// and the 400 frames that run_until allows by default make 20 seconds.
inline constexpr auto FRAME = engine::app::Duration::from_millis(50);

struct GameApp {
    App app;
    // Addresses the game asked to open, in order. The opener inside the app holds the same vector
    // through its own shared pointer. This member is initialised after app, so the opener is
    // installed in the constructor's body, where both exist.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

    GameApp() : app(make()) {
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(FRAME));
        // No test starts a browser.
        app.insert_resource(duskmere::interface::components::widgets::links::WebBrowserOpener{
            [opened = opened](std::string_view address) -> std::expected<void, std::string> {
                // Copied into a string, because the view need not outlive the call.
                opened->push_back(std::string(address));
                // An empty expected means success, so the game takes the page as opened.
                return {};
            }});
    }
    // Static, as it runs while app is being initialised, before the other members exist.
    static App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }

    World& world() { return app.world(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Waiting for the loads before each update keeps the number of frames a test needs
            // from depending on the speed of the disk.
            world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
            app.update();
        }
    }
    GameState state() { return world().resource<engine::app::State<GameState>>().value; }
    // Only records the wish; state() still gives the old value until a frame has run.
    void request(GameState s) { world().resource_mut<engine::app::NextState<GameState>>().set(s); }
    // The condition is tested after each frame and not before the first, so at least one frame
    // runs even if it already holds. Gives false once the frames are used up.
    bool run_until(const std::function<bool()>& done, int frames = 400) {
        for (int i = 0; i < frames; ++i) {
            frame();
            if (done())
                return true;
        }
        return false;
    }
    bool run_until_state(GameState s, int frames = 400) {
        // Looks only between frames, so a state entered and left within a single update goes
        // unseen.
        return run_until([&] { return state() == s; }, frames);
    }
    // Through the splash and the loading to the menu, without waiting for the splash's timer.
    void to_menu() {
        ASSERT_TRUE(run_until_state(GameState::Splash));
        request(GameState::Loading);
        ASSERT_TRUE(run_until_state(GameState::MainMenu)) << duskmere::system::state::to_string(state());
        frame(); // the menu's layout
    }

    Entity window() {
        auto q = engine::ecs::Query<Entity, engine::ecs::With<engine::window::PrimaryWindow>>(
            world(), 0, world().change_tick());
        return *q.single();
    }
    void move_to(std::optional<Vec2> logical) {
        world().get_mut<engine::window::Window>(window())->set_cursor_position(logical);
    }
    // Press and release over the centre of a node, a frame apart.
    void click(Entity node) {
        // The move gets a frame of its own, so that the pointer already rests on the node when the
        // button goes down. One click thus takes three frames.
        move_to(centre(node));
        frame();
        engine::input::synthetic::press_mouse(world(), engine::input::MouseButton::Left);
        frame();
        engine::input::synthetic::release_mouse(world(), engine::input::MouseButton::Left);
        frame();
    }
    Vec2 centre(Entity node) {
        const auto& computed = *world().get<engine::ui::ComputedNode>(node);
        // The position is the top left corner: a node at (100, 40) of size (80, 20) has its centre
        // at (140, 50).
        return computed.position + computed.size * 0.5f;
    }

    // An entity must pass every filter given. The result is a copy, so the caller may change the
    // world while walking through it.
    template <class... Filter> std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::Query<Entity, Filter...>(world(), 0, world().change_tick()))
            out.push_back(e);
        return out;
    }
    template <class T> std::size_t count() { return all<engine::ecs::With<T>>().size(); }

    std::vector<Entity> children(Entity e) {
        if (const auto* c = world().get<engine::ecs::Children>(e))
            return c->entities;
        return {};
    }
    std::optional<Entity> parent(Entity e) {
        if (const auto* p = world().get<engine::ecs::ChildOf>(e))
            return p->parent;
        return std::nullopt;
    }
    std::string text_of(Entity e) {
        const auto* t = world().get<engine::ui::Text>(e);
        // An entity without text reads the same as one whose text is empty.
        return t ? t->text : std::string();
    }
    // The button whose label reads `label`; nothing when there is none or several.
    std::optional<Entity> button(std::string_view label) {
        // A label is a child of its button, so the search goes from the text up to the parent. The
        // same words in a heading are passed over, since their parent has no ButtonVariant.
        std::vector<Entity> found;
        for (Entity text : all<engine::ecs::With<engine::ui::Text>>()) {
            if (text_of(text) != label)
                continue;
            auto p = parent(text);
            if (p && world().has<duskmere::interface::components::widgets::button::ButtonVariant>(*p))
                found.push_back(*p);
        }
        if (found.size() != 1)
            return std::nullopt;
        return found.front();
    }
};

} // namespace screens_test
