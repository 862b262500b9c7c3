// The tile-detail test level spawned by the game's level spawning and drawn through the real window
// and renderer: mirrored tiles show their colour quarters swapped, the half-transparent tile and
// the tile of the half-transparent layer let the black background through by half, the off-grid and
// offset tiles sit where the editor puts them, and of two stacked tiles the later one is on top.
// The screenshot is checked pixel by pixel at the middle of each quarter.
// Usage: tile_detail_screenshot <output.png>   (needs a display; run under Xvfb)
#include "../assets/support.hpp"
#include "engine/anim/anim.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/input/plugin.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/spawning/plugin_group.hpp"
#include "src/world/definitions.hpp"
#include "src/world/plugin.hpp"
#include "tests/support/screenshot_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

using duskmere::system::state::GameState;
using namespace engine;

namespace {

std::string g_out;

// The level is 48 x 32 pixels; the camera looks at its centre, 20 screen pixels to a level pixel.
constexpr float CENTRE_X = 24.0f, CENTRE_Y = 16.0f, ZOOM = 20.0f;

struct Rgb {
    int r, g, b;
};

struct Probe {
    const char* what;
    float x, y; // world position (y up)
    Rgb want;
};

// The tileset's tile 0 has red, green, blue and yellow quarters (top-left, top-right, bottom-left,
// bottom-right); tile 1 is white. Each probe is the middle of a quarter of a tile as drawn.
const Probe probes[] = {
    {"plain tile, top-left", 2, 30, {255, 0, 0}},
    {"plain tile, bottom-right", 6, 26, {255, 255, 0}},
    {"tile mirrored left-right, top-left", 18, 30, {0, 255, 0}},
    {"tile mirrored left-right, bottom-left", 18, 26, {255, 255, 0}},
    {"tile mirrored top-bottom, top-left", 34, 30, {0, 0, 255}},
    {"tile mirrored top-bottom, top-right", 38, 30, {255, 255, 0}},
    {"tile mirrored both ways, top-left", 42, 30, {255, 255, 0}},
    {"tile mirrored both ways, bottom-right", 46, 26, {255, 0, 0}},
    {"off-grid tile", 25, 10, {255, 255, 255}},
    {"left of the off-grid tile's cell", 18.5f, 10, {0, 0, 0}},
    // The offset layer's tile covers 35..43 across and 5..13 up; without the offset it would be
    // 32..40 and 8..16, and this point would be in its yellow quarter.
    {"offset tile, top-left", 37, 11, {255, 0, 0}},
    {"offset tile, bottom-right", 41, 7, {255, 255, 0}},
    {"where the offset tile would be without its offset", 33, 14, {0, 0, 0}},
    {"tile of the second tileset over the same picture", 12, 4, {255, 255, 255}},
    // Two stacks of the same two tiles in opposite file order: whatever order the renderer gets
    // them in, the later one must cover the earlier.
    {"plain tile stacked over a white one, top-left", 10, 22, {255, 0, 0}},
    {"plain tile stacked over a white one, bottom-right", 14, 18, {255, 255, 0}},
    {"white tile stacked over a plain one, top-left", 26, 22, {255, 255, 255}},
    {"white tile stacked over a plain one, bottom-right", 30, 18, {255, 255, 255}},
};

const std::uint8_t* pixel_at(const render::RgbaImage& img, float wx, float wy) {
    const int sx = static_cast<int>(img.width / 2 + (wx - CENTRE_X) * ZOOM);
    const int sy = static_cast<int>(img.height / 2 - (wy - CENTRE_Y) * ZOOM);
    return &img.pixels[(static_cast<std::size_t>(sy) * img.width + static_cast<std::size_t>(sx)) * 4];
}

bool check(const render::RgbaImage& img, std::string& why) {
    if (img.width != 1280 || img.height != 720) {
        why = "size " + std::to_string(img.width) + "x" + std::to_string(img.height);
        return false;
    }
    bool ok = true;
    for (const auto& p : probes) {
        const std::uint8_t* px = pixel_at(img, p.x, p.y);
        const bool match = std::abs(px[0] - p.want.r) <= 8 && std::abs(px[1] - p.want.g) <= 8 &&
                           std::abs(px[2] - p.want.b) <= 8;
        std::printf("%-52s %3d %3d %3d%s\n", p.what, px[0], px[1], px[2], match ? "" : "  WRONG");
        if (!match) {
            why += std::string(why.empty() ? "" : "; ") + p.what;
            ok = false;
        }
    }
    // Half-transparent white over black: grey, whether blended in linear light or not.
    const struct {
        const char* what;
        float x, y;
    } halves[] = {{"half-transparent tile", 4, 12}, {"tile of the half-transparent layer", 44, 20}};
    for (const auto& h : halves) {
        const std::uint8_t* half = pixel_at(img, h.x, h.y);
        std::printf("%-52s %3d %3d %3d\n", h.what, half[0], half[1], half[2]);
        if (!(half[0] > 100 && half[0] < 200 && half[0] == half[1] && half[1] == half[2])) {
            why += std::string(why.empty() ? "" : "; ") + h.what + " is not half grey";
            ok = false;
        }
    }
    return ok;
}

void drive(ecs::Local<int> frame, ecs::Local<bool> asked, ecs::Res<app::State<GameState>> state,
           ecs::Res<asset::AssetServer> server, ecs::Res<duskmere::assets::AssetHandles> handles,
           ecs::Commands commands, ecs::Query<ecs::Entity, ecs::With<render::Camera2d>> cameras,
           ecs::MessageWriter<render::ScreenshotRequest> request,
           ecs::MessageReader<render::ScreenshotSaved> saved, ecs::MessageWriter<app::AppExit> exit) {
    ++*frame;
    static int in_game_since = -1;
    // The level is spawned once, on entering play, so its project and picture must be in by then.
    if (!*asked && server->is_loaded_with_dependencies(handles->ldtk.at("tile_detail"))) {
        *asked = true;
        commands.insert_resource(duskmere::world::definitions::NextLevel{"tile_detail"});
    }
    if (state->value == GameState::InGame) {
        if (in_game_since < 0)
            in_game_since = *frame;
        if (cameras.is_empty()) {
            render::OrthographicProjection p;
            p.scale = 1.0f / ZOOM;
            commands.spawn(render::Camera2d{}, render::Projection{p},
                           ecs::Transform::from_xyz(CENTRE_X, CENTRE_Y, 0));
        }
        if (*frame == in_game_since + 10)
            request.write(render::ScreenshotRequest{g_out});
    }
    saved.for_each([&](const render::ScreenshotSaved& s) {
        exit.write(app::AppExit{screenshot_support::checked_screenshot(s, &check) ? 0 : 1});
    });
    if (screenshot_support::screenshot_overdue(*frame))
        exit.write(app::AppExit{1});
}

// The level project (its tilesets bring their picture and layouts), and an invisible player.
void register_sprites(app::App& app) {
    auto& world = app.world();
    auto& handles = world.resource_mut<duskmere::assets::AssetHandles>();
    auto& layouts = world.resource_mut<asset::Assets<asset::TextureAtlasLayout>>();
    handles.ldtk.insert_or_assign(
        "tile_detail", world.resource<asset::AssetServer>().load<ldtk::LdtkProject>("tile_detail.ldtk"));
    handles.images.insert_or_assign("human", world.resource_mut<asset::Assets<asset::Image>>().add(
                                                 asset::Image::filled(32, 8, {0, 0, 0, 0})));
    handles.atlas.insert_or_assign("human", layouts.add(asset::TextureAtlasLayout::from_grid({8, 8}, 4, 1)));
    anim::AnimationSet set;
    set.animations["idle"] = anim::FrameList{{0}, 0.2f};
    set.animations["walk"] = anim::FrameList{{0}, 0.2f};
    handles.animations.insert_or_assign(
        "human", world.resource_mut<asset::Assets<anim::AnimationSet>>().add(std::move(set)));
}

} // namespace

int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "tile_detail_screenshot", "<out.png>");
    if (!out)
        return 2;
    g_out = out;
    norrick_gridcore::TILE_SIZE = 8;
    const window::Window win = screenshot_support::screenshot_window("Duskmere tile detail", "io.duskmere.TileDetailTest");
    app::App app = assets_test::make_app(std::string(DUSKMERE_SOURCE_DIR) + "/tests/ldtk/tile_detail", false);
    app.add_plugins(window::WindowPlugin{win}, window::WindowBackendPlugin{}, input::InputPlugin{},
                    render::RenderPlugin{});
    app.init_resource<duskmere::assets::AssetHandles>();
    app.add_plugins(anim::AnimationAssetPlugin{}, ldtk::LdtkPlugin{},
                    duskmere::spawning::SpawningPluginGroup{}, duskmere::world::plugin);
    app.world().insert_resource(render::ClearColor{render::Color::srgb(0, 0, 0)});
    register_sprites(app);
    app.add_systems(app::Update, &drive);
    const int code = app.run();
    std::printf("%s\n",
                code == 0 ? "tile detail screenshot test passed" : "tile detail screenshot test failed");
    return code;
}
