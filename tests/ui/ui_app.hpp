/*
 * Gives a test its own world where UI nodes are spawned, laid out and read back without a screen.
 * The constructor adds the plugins, inserts the asset stores and spawns the window that viewport
 * units refer to. A test then creates nodes with spawn and child, puts its images, fonts and atlas
 * grids into the stores, and calls update to run a frame. Computed boxes and the tree describe the
 * last update, so reading them after a change needs another update first.
 */
#pragma once
// A headless app with the UI: a primary window that is never opened, asset stores filled in code,
// and the system fonts as the two fonts of the tests.
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/z_index.hpp"
#include "engine/window/window.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ui_test {

using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::ecs::World;

inline const char* SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Returns nothing when the file cannot be opened, while an empty file gives an empty vector.
inline std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(f), {}};
}

struct UiApp {
    engine::app::App app;
    Entity window;

    // The window size is what vw and vh resolve against: with the defaults, vw(100) is 1280 and
    // vh(100) is 720.
    explicit UiApp(std::uint32_t width = 1280, std::uint32_t height = 720) {
        app.add_plugins(engine::app::HeadlessPlugins{}, engine::render::RenderCorePlugin{}, engine::ui::UiPlugin{});
        app.insert_resource(engine::asset::Assets<engine::asset::Image>{});
        app.insert_resource(engine::asset::Assets<engine::asset::Font>{});
        app.insert_resource(engine::asset::Assets<engine::asset::TextureAtlasLayout>{});
        engine::window::Window win;
        win.resolution = engine::window::WindowResolution(width, height);
        window = world().spawn(std::move(win), engine::window::PrimaryWindow{});
    }

    World& world() { return app.world(); }
    void update() { app.update(); }

    // Components are taken by value, so a style can be reused for several nodes.
    template <class... Cs>
    Entity spawn(Cs... cs) {
        return world().spawn(std::move(cs)...);
    }
    template <class... Cs>
    Entity child(Entity parent, Cs... cs) {
        // The parent is part of the same spawn, so the node does not exist as a root first.
        return world().spawn(std::move(cs)..., ChildOf{parent});
    }

    // The entity must have a ComputedNode, as the pointer is not checked. The reference leads into
    // the world, so copy a value that is to be compared after a later change.
    const engine::ui::ComputedNode& node(Entity e) { return *world().get<engine::ui::ComputedNode>(e); }
    engine::ui::UiTree& tree() { return world().resource<engine::ui::UiTree>(); }

    // A font read from a file, or nothing when the file is missing.
    std::optional<engine::asset::Handle<engine::asset::Font>> font(const char* path) {
        // Passing the missing file on to the caller lets a test skip itself where the fonts are
        // not installed.
        auto bytes = read_file(path);
        if (!bytes) return std::nullopt;
        return world().resource<engine::asset::Assets<engine::asset::Font>>().add(
            engine::asset::Font{engine::asset::AssetBytes::owned(std::move(*bytes))});
    }
    engine::asset::Handle<engine::asset::Image> image(std::uint32_t w, std::uint32_t h,
                                                      std::array<std::uint8_t, 4> rgba = {255, 255, 255, 255}) {
        return world().resource<engine::asset::Assets<engine::asset::Image>>().add(
            engine::asset::Image::filled(w, h, rgba));
    }
    engine::asset::Handle<engine::asset::TextureAtlasLayout> grid(std::uint32_t tile_w, std::uint32_t tile_h,
                                                                  std::uint32_t cols, std::uint32_t rows) {
        // Tile sizes are in image pixels and no image is involved, so the caller must choose a
        // grid that matches its sheet: 4 x 2 tiles of 16 x 16 suit one of 64 x 32.
        return world().resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
            engine::asset::TextureAtlasLayout::from_grid({tile_w, tile_h}, cols, rows));
    }
};

// The lengths are in UI pixels, so the computed size also depends on UiScale: sized(100, 20)
// becomes 200 x 40 at scale 2.
inline engine::ui::Node sized(float w, float h) {
    engine::ui::Node n;
    n.width = engine::ui::px(w);
    n.height = engine::ui::px(h);
    return n;
}

} // namespace ui_test
