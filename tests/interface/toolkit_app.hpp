/*
 * Lets tests drive the interface frame by frame without a screen or a browser. A test builds a
 * ToolkitApp, spawns widgets through with_commands or the world, sets the pointer with move_to,
 * press and release, and calls update so that the systems see it. Building the app runs no frame,
 * so resources can still be swapped before the startup systems read them. Addresses sent to the
 * browser opener end up in a list shared with the test. Tests that depend on real text ask
 * fonts_present first and skip themselves without the fonts.
 */
#pragma once
// A headless app with everything the UI toolkit stands on: UI layout and picking with synthetic
// input, tweens, tree opacity, the toolkit's plugin, a 1280 x 720 primary window, a 50 ms frame
// clock, and an asset registry filled in code (DejaVu as the two fonts, plain images as the
// interface art).
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/input/plugin.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/picking/ui_picking.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "libs/tween/tween.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/plugin.hpp"
#include "src/interface/components/plugin.hpp"
#include "src/interface/components/widgets/links.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace toolkit_test {

using duskmere::assets::AssetHandles;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::math::Vec2;

inline const char* SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Both files are needed, because the constructor loads one as "default" and the other as "light".
inline bool fonts_present() {
    return std::filesystem::exists(SANS) && std::filesystem::exists(SERIF);
}

struct ToolkitApp {
    engine::app::App app;
    Entity window;

    // With the default size and the toolkit's small preset the UI scale comes to 2.5, a number
    // several tests rely on.
    explicit ToolkitApp(std::uint32_t width = 1280, std::uint32_t height = 720) {
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::render::RenderCorePlugin{},
                        engine::ui::UiPlugin{}, engine::input::InputPlugin{},
                        engine::picking::PickingPlugin{}, engine::picking::UiPickingPlugin{},
                        norrick_tween::TweenPlugin{}, &duskmere::graphics::opacity::plugin,
                        &duskmere::interface::components::plugin);
        // The window backend's message, read by the UI scale.
        app.add_message<engine::window::WindowResized>();
        // These stores must exist before font, image and grid are called further down, since those
        // add to them.
        app.insert_resource(engine::asset::Assets<engine::asset::Image>{});
        app.insert_resource(engine::asset::Assets<engine::asset::Font>{});
        app.insert_resource(engine::asset::Assets<engine::asset::TextureAtlasLayout>{});
        // Each update advances time by the same amount whatever the real clock does, so a 0.1 s
        // tween is two frames long.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
        engine::window::Window win;
        win.resolution = engine::window::WindowResolution(width, height);
        window = world().spawn(std::move(win), engine::window::PrimaryWindow{});

        AssetHandles handles;
        handles.fonts["default"] = font(SANS);
        handles.fonts["light"] = font(SERIF);
        handles.images["panel_active"] = image(28, 14);
        handles.images["panel_decorated"] = image(24, 24);
        handles.images["button_basic"] = image(48, 13);
        // The cells cover the images made above exactly: two of 14 x 14 fill 28 x 14, and four of
        // 12 x 13 fill 48 x 13.
        handles.atlas["panel_active"] = grid(14, 14, 2, 1);
        handles.atlas["button_basic"] = grid(12, 13, 4, 1);
        app.insert_resource(std::move(handles));
        // No test starts a browser: opened addresses are recorded, and the opener says no.
        app.insert_resource(duskmere::interface::components::widgets::links::WebBrowserOpener{
            [opened = opened](std::string_view address) -> std::expected<void, std::string> {
                // The view just borrows its characters, so the address is copied before it is
                // kept.
                opened->push_back(std::string(address));
                return std::unexpected("no browser in tests");
            }});
    }

    // Shared between the app's opener and the test. Although declared below the constructor, it is
    // initialised before the constructor's body runs, so the lambda there captures a live list.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

    World& world() { return app.world(); }
    void update(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            app.update();
    }
    const AssetHandles& handles() { return world().resource<AssetHandles>(); }

    // Runs `f(commands, handles)` as a one-shot system; its commands are applied before it returns.
    template <class F> void with_commands(F f) {
        // The plus sign turns the lambda into a plain function pointer, which is possible because
        // it captures nothing. The caller's callable, which may capture, travels as a pointer
        // instead; it is a local of this function and outlives the run.
        auto ran = engine::ecs::run_system_cached_with(
            world(),
            +[](engine::ecs::In<F*> body, engine::ecs::Commands commands,
                engine::ecs::Res<AssetHandles> handles) { (*body.value)(commands, *handles); },
            &f);
        // On failure this returns to the test without stopping it, so entities the callable should
        // have set remain unset.
        ASSERT_TRUE(ran.has_value());
    }

    void move_to(std::optional<Vec2> logical) {
        // Changes the window's stored cursor position and nothing else; hovering follows in the
        // next update. An empty optional is passed on as no position.
        world().get_mut<engine::window::Window>(window)->set_cursor_position(logical);
    }
    // Press and release take effect through the input systems, so tests put an update between
    // them.
    void press() { engine::input::synthetic::press_mouse(world(), engine::input::MouseButton::Left); }
    void release() { engine::input::synthetic::release_mouse(world(), engine::input::MouseButton::Left); }

    engine::asset::Handle<engine::asset::Font> font(const char* path) {
        // A file that cannot be opened gives an empty byte list and no error at this point, so the
        // app can be built without the fonts.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return world().resource<engine::asset::Assets<engine::asset::Font>>().add(
            engine::asset::Font{engine::asset::AssetBytes::owned(std::move(bytes))});
    }
    engine::asset::Handle<engine::asset::Image> image(std::uint32_t w, std::uint32_t h) {
        // Plain opaque white; the tests care about the size and not the picture.
        return world().resource<engine::asset::Assets<engine::asset::Image>>().add(
            engine::asset::Image::filled(w, h, {255, 255, 255, 255}));
    }
    engine::asset::Handle<engine::asset::TextureAtlasLayout> grid(std::uint32_t tw, std::uint32_t th,
                                                                  std::uint32_t cols, std::uint32_t rows) {
        return world().resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
            engine::asset::TextureAtlasLayout::from_grid({tw, th}, cols, rows));
    }

    // The children of an entity, in order.
    std::vector<Entity> children(Entity e) {
        // An entity without children may lack the component altogether, so that case gives an
        // empty list. The list is a copy and stays valid while the world changes.
        if (const auto* c = world().get<engine::ecs::Children>(e))
            return c->entities;
        return {};
    }
};

// The centre of a node in window pixels (the window's scale factor is 1).
inline Vec2 centre(World& world, Entity e) {
    // Needs an entity that has a computed node, and a layout pass before the call, or the position
    // and size are not yet meaningful.
    const auto& node = *world.get<engine::ui::ComputedNode>(e);
    return node.position + node.size * 0.5f;
}

} // namespace toolkit_test
