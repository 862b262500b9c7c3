// Draws a small scene through the real window backend and renderer (tile layer from an atlas,
// actors, world text with a shadow, a point light over dim ambient light, debug lines and UI
// quads), saves a screenshot and checks that it shows what was drawn.
// Usage: scene_screenshot <output.png>   (needs a display; run under Xvfb)
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/input/plugin.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/window/plugin.hpp"
#include "tests/support/screenshot_check.hpp"

using namespace engine;
using namespace engine::render;
using engine::ecs::Transform;

namespace {

// Systems are registered as plain functions, so the path and the font handle reach them through
// these two globals. main must set both before app.run(), and g_font even before build_scene,
// which copies it into the text entity.
std::string g_out;
asset::Handle<Font> g_font;

// Four 8x8 tiles: grass, path, water, wall, each with a darker border pixel ring.
Image tile_sheet() {
    const std::uint8_t colours[4][3] = {{70, 140, 60}, {170, 140, 90}, {50, 90, 170}, {110, 110, 120}};
    Image img = Image::filled(32, 8, {0, 0, 0, 255});
    for (std::uint32_t t = 0; t < 4; ++t)
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 8; ++x) {
                // Only the first column and the first row of a tile are darkened, to 75 percent:
                // grass green 140 becomes 105. Tiles laid side by side still get a line between
                // every two, because each neighbour brings its own.
                const bool edge = x == 0 || y == 0;
                // The sheet is 32 pixels wide and tile t starts at column t * 8, with four bytes a
                // pixel. Tile 2 at x = 3, y = 1 is pixel 32 + 16 + 3 = 51, byte 204. Alpha keeps
                // the 255 of the fill.
                std::uint8_t* p = &img.data[(y * 32 + t * 8 + x) * 4];
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(colours[t][c] * (edge ? 0.75 : 1.0));
            }
    return img;
}

// A 16x16 figure on a transparent background.
Image actor_image(std::array<std::uint8_t, 3> body) {
    // The fill has alpha 0, so only the pixels written below, columns 4 to 11 and rows 2 to 15,
    // become visible. They must set p[3] themselves.
    Image img = Image::filled(16, 16, {0, 0, 0, 0});
    for (std::uint32_t y = 2; y < 16; ++y)
        for (std::uint32_t x = 4; x < 12; ++x) {
            std::uint8_t* p = &img.data[(y * 16 + x) * 4];
            const bool head = y < 6;
            p[0] = head ? 240 : body[0];
            p[1] = head ? 200 : body[1];
            p[2] = head ? 170 : body[2];
            p[3] = 255;
        }
    return img;
}

// Needs the three asset resources and g_font in place, so main inserts those first. Depths run
// from the tiles at 50.03 through foe (240) and hero (260) to the text at 800.
void build_scene(ecs::World& w) {
    auto& images = w.resource<asset::Assets<Image>>();
    auto& layouts = w.resource<asset::Assets<TextureAtlasLayout>>();
    auto sheet = images.add(tile_sheet());
    auto layout = layouts.add(TextureAtlasLayout::from_grid({8, 8}, 4, 1));
    // A 40x24 tile layer around the origin, at the depth of an ordinary layer.
    for (int y = -12; y < 12; ++y)
        for (int x = -20; x < 20; ++x) {
            // The first match wins: a disc of path around the origin, then the water row, then the
            // wall column, and grass elsewhere. Tile (5, 2) gives 29 and is path, (5, 3) gives 34
            // and is grass; where row -8 crosses column 12 the tile is water.
            const std::size_t index = (x * x + y * y < 30) ? 1 : (y == -8 ? 2 : (x == 12 ? 3 : 0));
            w.spawn(Sprite::from_atlas_image(sheet, TextureAtlas{layout, index}),
                    Transform::from_xyz(x * 8.0f + 4.0f, y * 8.0f + 4.0f, 50.03f));
        }
    auto hero = images.add(actor_image({60, 80, 200}));
    auto foe = images.add(actor_image({190, 40, 40}));
    Sprite h = Sprite::from_image(hero);
    // 0.0625 of the 16-pixel image is one pixel.
    h.anchor = Anchor(0, -0.0625f);
    w.spawn(std::move(h), Transform::from_xyz(4, 4, 260));
    Sprite f = Sprite::from_image(foe);
    // The figure is symmetric, with four empty columns on either side, so the flip leaves the
    // picture as it was.
    f.flip_x = true;
    w.spawn(std::move(f), Transform::from_xyz(36, 12, 240));
    w.spawn(Sprite::sized({6, 6}, Color::srgba(1.0f, 0.9f, 0.2f, 0.8f)), Transform::from_xyz(-30, -20, 300));

    // In bytes this red is about (232, 59, 59), which passes the reddish test in check: 232 is
    // above 120 and above 2 * 59.
    w.spawn(Text2d{"Stunned!"}, TextFont{g_font, 8.0f, FontSmoothing::None}, TextColor{Color::srgb(0.91f, 0.231f, 0.231f)},
            Text2dShadow{Color::srgb(0.196f, 0.235f, 0.224f), {0.5f, 0.5f}}, Transform::from_xyz(4, 24, 800));

    PointLight2d light;
    light.color = Color::srgb(1.0f, 0.85f, 0.6f);
    light.intensity = 1.5f;
    light.radius = 60.0f;
    w.spawn(PointLight2d(light), Transform::from_xyz(4, 8, 200));

    OrthographicProjection p;
    p.scaling_mode = ScalingMode::auto_min(640, 360);
    p.scale = 0.4f;
    ecs::Entity cam = w.spawn(Camera2d{}, Projection{p});
    // The low ambient level is what check relies on: ground beyond the light's radius of 60 has to
    // come out clearly darker than ground near it.
    w.insert(cam, Lighting2dSettings{Color::WHITE, 0.4f});
}

void draw_ui_text(ecs::ResMut<UiDrawList> ui, ecs::ResMut<text::FontFaces> faces, ecs::Res<asset::Assets<Font>> fonts) {
    ui->rect({{20, 20}, {260, 70}}, Color::srgba(0.1f, 0.08f, 0.12f, 0.85f));
    ui->rect({{24, 24}, {256, 66}}, Color::srgba(0.859f, 0.788f, 0.706f, 0.2f), Rect{{24, 24}, {140, 66}});
    // Without a face the two panels are still drawn and only the title is left out; the next frame
    // asks again.
    auto face = faces->get(g_font.id(), *fonts);
    if (!face) return;
    const auto layout = text::layout_text(*face, "Duskmere", {24.0f, FontSmoothing::AntiAliased, std::nullopt, text::Justify::Left});
    for (const auto& g : layout.glyphs)
        ui->glyph(Vec2{32, 28} + g.pen, g_font.id(), 24.0f, FontSmoothing::AntiAliased, g.glyph, Color::WHITE);
}

bool check(const RgbaImage& img, std::string& why) {
    if (img.width != 1280 || img.height != 720) {
        why = "size " + std::to_string(img.width) + "x" + std::to_string(img.height);
        return false;
    }
    // Colours are packed into 24 bits, leaving alpha out, so the set counts distinct RGB values.
    std::set<std::uint32_t> colours;
    std::size_t reddish = 0;
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        const auto r = img.pixels[i], g = img.pixels[i + 1], b = img.pixels[i + 2];
        colours.insert(r | (g << 8) | (b << 16));
        // The products are computed as int, so 2 * g cannot wrap at 255. The path's (170, 140, 90)
        // does not count, since 170 is below 280.
        if (r > 120 && r > 2 * g && r > 2 * b) ++reddish;
    }
    // Weighted brightness of one pixel. It does no bounds check, so the size test above has to
    // come first.
    auto lum = [&](int x, int y) {
        const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    // Grass lit by the light near the centre vs. grass in the dim corner.
    const double lit = lum(640 + 45, 360 + 30), dim = lum(40, 680);
    // Printed before the thresholds are tested, so a failing run shows its numbers too.
    std::printf("distinct colours %zu, reddish pixels %zu, lit %.1f, dim %.1f\n", colours.size(), reddish, lit, dim);
    if (colours.size() < 20) {
        why = "the picture is nearly blank";
        return false;
    }
    // With dim at 40, lit must exceed 60; equal brightness fails.
    if (!(lit > dim * 1.5)) {
        why = "the light does not brighten its surroundings";
        return false;
    }
    // The text and the foe feed the same count, so either may supply the 50 pixels.
    if (reddish < 50) {
        why = "no red text or enemy visible";
        return false;
    }
    return true;
}

// Runs once a frame: asks for one screenshot on frame 10, then waits for the saved message, whose
// check decides the exit code.
void screenshot_flow(ecs::Local<int> frame, ecs::MessageWriter<ScreenshotRequest> request,
                     ecs::MessageReader<ScreenshotSaved> saved, ecs::MessageWriter<app::AppExit> exit) {
    if (++*frame == 10) request.write(ScreenshotRequest{g_out});
    saved.for_each([&](const ScreenshotSaved& s) {
        exit.write(app::AppExit{screenshot_support::checked_screenshot(s, &check) ? 0 : 1});
    });
    // Ends the run with a failure when no screenshot arrives, instead of looping on.
    if (screenshot_support::screenshot_overdue(*frame))
        exit.write(app::AppExit{1});
}

} // namespace

int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "scene_screenshot", "<out.png>");
    if (!out)
        return 2;
    g_out = out;
    const window::Window win = screenshot_support::screenshot_window("Duskmere scene", "io.duskmere.SceneTest");
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{}, input::InputPlugin{},
                    RenderPlugin{}, picking::PickingPlugin{}, picking::SpritePickingPlugin{});
    auto& w = app.world();
    w.insert_resource(asset::Assets<Image>{});
    w.insert_resource(asset::Assets<TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<Font>{});
    // If the font file cannot be opened, the iterators yield no bytes and the asset is added with
    // empty data.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    g_font = w.resource<asset::Assets<Font>>().add(Font{asset::AssetBytes::owned(std::move(bytes))});
    build_scene(w);
    app.add_systems(app::Update, &screenshot_flow);
    app.add_systems(app::PostUpdate, &draw_ui_text);
    // The circle and the rounded rectangle sit at the positions of the hero and the foe; the plain
    // rectangle lies on bare ground.
    app.add_systems(app::PostUpdate, [](ecs::ResMut<Gizmos> gizmos) {
        gizmos->circle_2d({4, 4}, 1.6f, Color::linear_rgb(1, 1, 1), 32);
        gizmos->rounded_rect_2d({36, 12}, {6.4f, 6.4f}, Color::srgb(0.984f, 0.42f, 0.114f), 0.64f, 8);
        gizmos->rect_2d({-60, 20}, {8, 8}, Color::srgba(0.2f, 0.8f, 0.3f, 1.0f));
    });
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "scene screenshot test passed" : "scene screenshot test failed");
    return code;
}
