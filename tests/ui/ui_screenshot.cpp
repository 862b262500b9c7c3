// A small UI panel drawn through the real window and renderer: a nine-slice frame over a
// background, a title and a paragraph in two fonts (bold, underlined link, shadow) and an image with
// a count. Saves a screenshot and checks that the frame, the image and the text are where the
// layout put them. A row of inventory slots (frame colour, icon, count) under a tooltip is drawn
// twice, with UI quads grouped by texture and strictly in order: the two pictures must be the same
// pixels, the grouped one in fewer draw calls.
// Usage: ui_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/input/plugin.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/picking/ui_picking.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/plugin.hpp"
#include "tests/support/screenshot_check.hpp"

#include <cstdio>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>

using namespace engine;
using namespace engine::ui;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::render::Color;

namespace {

std::string g_out;
Entity g_panel, g_icon, g_title, g_link;

constexpr std::uint8_t OUTLINE[3] = {250, 200, 60};  // the frame's outer ring
constexpr std::uint8_t FILL[3] = {120, 70, 40};      // the frame's border band
constexpr std::uint8_t GEM[3] = {220, 30, 40};       // the icon

// A 16 x 16 frame: a 1-texel bright ring, a 5-texel band, and a transparent centre.
asset::Image frame_image() {
    asset::Image img = asset::Image::filled(16, 16, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint32_t d = std::min({x, y, 15 - x, 15 - y});
            if (d >= 6) continue;
            const std::uint8_t* c = d == 0 ? OUTLINE : FILL;
            std::uint8_t* p = &img.data[(y * 16 + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return img;
}

// A 16 x 16 diamond.
asset::Image gem_image() {
    asset::Image img = asset::Image::filled(16, 16, {0, 0, 0, 0});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (std::abs(x - 8) + std::abs(y - 8) > 7) continue;
            std::uint8_t* p = &img.data[(y * 16 + x) * 4];
            p[0] = GEM[0], p[1] = GEM[1], p[2] = GEM[2], p[3] = 255;
        }
    return img;
}

asset::Handle<asset::Font> load_font(ecs::World& w, const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return w.resource<asset::Assets<asset::Font>>().add(asset::Font{asset::AssetBytes::owned(std::move(bytes))});
}

void build_panel(ecs::World& w) {
    auto sans = load_font(w, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    auto serif = load_font(w, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    auto& images = w.resource<asset::Assets<asset::Image>>();
    auto frame = images.add(frame_image());
    auto gem = images.add(gem_image());
    const Color text = Color::srgb(0.859f, 0.788f, 0.706f);
    const Color shadow = Color::srgba(0.196f, 0.235f, 0.224f, 0.8f);

    Node outer;
    outer.position_type = PositionType::Absolute;
    outer.left = px(20);
    outer.top = px(20);
    g_panel = w.spawn(std::move(outer), BackgroundColor{Color::srgb(0.267f, 0.141f, 0.204f)});
    Node frame_node;
    frame_node.position_type = PositionType::Absolute;
    frame_node.width = percent(100);
    frame_node.height = percent(100);
    TextureSlicer slicer{BorderRect::all(6), SliceScaleMode::stretch(), SliceScaleMode::tile(1.0f), 1.0f};
    w.spawn(std::move(frame_node), ImageNode::from_image(frame).with_mode(NodeImageMode::sliced(slicer)),
            ChildOf{g_panel});
    Node content;
    content.flex_direction = FlexDirection::Column;
    content.padding = UiRect::all(px(15));
    content.row_gap = px(4);
    content.max_width = px(220);
    const Entity col = w.spawn(std::move(content), ChildOf{g_panel});

    g_title = w.spawn(Text("Duskmere"), TextFont{serif, 16.0f}, FontWeight{700}, TextColor{text},
                      TextShadow{{1, 1}, shadow}, ChildOf{col});

    const Entity para = w.spawn(Text("A paragraph in "), TextFont{sans, 8.0f}, TextColor{text}, ChildOf{col});
    w.spawn(TextSpan("two fonts"), TextFont{serif, 8.0f}, TextColor{Color::srgb(0.976f, 0.761f, 0.169f)},
            ChildOf{para});
    w.spawn(TextSpan(", wrapped at word boundaries, with "), TextFont{sans, 8.0f}, TextColor{text}, ChildOf{para});
    g_link = w.spawn(TextSpan(""), TextFont{sans, 8.0f}, TextColor{Color::srgb(0.302f, 0.608f, 0.902f)},
                     Underline{}, picking::Pickable{}, ChildOf{para});
    w.spawn(TextSpan("a link"), TextFont{sans, 8.0f}, TextColor{Color::srgb(0.302f, 0.608f, 0.902f)}, Underline{},
            ChildOf{g_link});
    w.spawn(TextSpan("."), TextFont{sans, 8.0f}, TextColor{text}, ChildOf{para});

    Node row;
    row.align_items = AlignItems::Center;
    row.column_gap = px(4);
    const Entity items = w.spawn(std::move(row), ChildOf{col});
    g_icon = w.spawn(Node{}, ImageNode::from_image(gem), ChildOf{items});
    w.spawn(Text("×3 Ruby"), TextFont{sans, 8.0f}, TextColor{text}, ChildOf{items});

    // Inventory slots: colour, icon and count alternate textures in every slot; a tooltip lies over
    // three of them, so what is under it must stay under it.
    Node grid;
    grid.position_type = PositionType::Absolute;
    grid.left = px(20);
    grid.top = px(160);
    grid.column_gap = px(2);
    const Entity slots = w.spawn(std::move(grid));
    for (int i = 0; i < 12; ++i) {
        Node slot;
        slot.width = px(20);
        slot.height = px(20);
        slot.justify_content = JustifyContent::Center;
        slot.align_items = AlignItems::Center;
        const Entity s = w.spawn(std::move(slot), BackgroundColor{Color::srgb(0.2f, 0.25f, 0.3f)}, ChildOf{slots});
        w.spawn(Node{}, ImageNode::from_image(gem), ChildOf{s});
        Node count;
        count.position_type = PositionType::Absolute;
        count.right = px(1);
        count.bottom = px(0);
        w.spawn(std::move(count), Text(std::to_string(i + 1)), TextFont{sans, 6.0f}, TextColor{text}, ChildOf{s});
    }
    Node tip;
    tip.position_type = PositionType::Absolute;
    tip.left = px(50);
    tip.top = px(8);
    tip.padding = UiRect::all(px(3));
    const Entity tooltip =
        w.spawn(std::move(tip), BackgroundColor{Color::srgba(0.1f, 0.1f, 0.1f, 0.85f)}, ChildOf{slots});
    w.spawn(Text("A gem, slightly dusty"), TextFont{sans, 6.0f}, TextColor{text}, ChildOf{tooltip});

    w.spawn(render::Camera2d{});
}

std::array<std::uint8_t, 3> pixel(const render::RgbaImage& img, float x, float y) {
    const std::size_t i = (std::size_t(y) * img.width + std::size_t(x)) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

bool near(std::array<std::uint8_t, 3> p, const std::uint8_t* c) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - int(c[k])) > 12) return false;
    return true;
}

bool check(ecs::World& w, const render::RgbaImage& img, std::string& why) {
    const ComputedNode& panel = *w.get<ComputedNode>(g_panel);
    const ComputedNode& icon = *w.get<ComputedNode>(g_icon);
    const ComputedNode& title = *w.get<ComputedNode>(g_title);
    std::printf("panel at %.0f,%.0f size %.0fx%.0f; icon at %.0f,%.0f size %.0fx%.0f\n", panel.position.x,
                panel.position.y, panel.size.x, panel.size.y, icon.position.x, icon.position.y, icon.size.x,
                icon.size.y);
    if (panel.size.x < 200 || panel.size.y < 100) {
        why = "the panel did not size to its content";
        return false;
    }
    // The frame's bright ring at all four corners and along the top edge (tiled side).
    const auto r = panel.rect();
    const float probes[][2] = {{r.min.x + 1, r.min.y + 1}, {r.max.x - 2, r.min.y + 1}, {r.min.x + 1, r.max.y - 2},
                               {r.max.x - 2, r.max.y - 2}, {(r.min.x + r.max.x) / 2, r.min.y + 1}};
    for (const auto& p : probes) {
        if (!near(pixel(img, p[0], p[1]), OUTLINE)) {
            why = "no frame ring at " + std::to_string(int(p[0])) + "," + std::to_string(int(p[1]));
            return false;
        }
    }
    if (!near(pixel(img, r.min.x + 8, r.min.y + 8), FILL)) {
        why = "no frame band inside the ring";
        return false;
    }
    // The gem in the middle of the icon node, the panel's background around it.
    if (!near(pixel(img, icon.position.x + icon.size.x / 2, icon.position.y + icon.size.y / 2), GEM)) {
        why = "the icon is not where the layout put it";
        return false;
    }
    if (icon.size.x != 40 || icon.size.y != 40) {
        why = "the icon is not 16 UI px at scale 2.5";
        return false;
    }
    // Light text pixels inside the title's box.
    std::size_t light = 0;
    for (float y = title.position.y; y < title.position.y + title.size.y; ++y)
        for (float x = title.position.x; x < title.position.x + title.size.x; ++x) {
            const auto p = pixel(img, x, y);
            if (p[0] > 180 && p[1] > 160) ++light;
        }
    std::printf("light title pixels %zu\n", light);
    if (light < 150) {
        why = "the title text is not drawn";
        return false;
    }
    // Blue link pixels somewhere in the panel.
    std::size_t blue = 0;
    for (float y = r.min.y; y < r.max.y; ++y)
        for (float x = r.min.x; x < r.max.x; ++x) {
            const auto p = pixel(img, x, y);
            if (p[2] > 180 && p[0] < 140) ++blue;
        }
    std::printf("blue link pixels %zu\n", blue);
    if (blue < 40) {
        why = "the link is not drawn";
        return false;
    }
    return true;
}

struct Shot {
    render::RgbaImage image;
    std::uint32_t draw_calls = 0;
};

void screenshot_flow(ecs::World& w) {
    static int frame = 0;
    static std::size_t cursor = 0;
    static std::optional<Shot> grouped;
    ++frame;
    if (frame == 10) w.write_message(render::ScreenshotRequest{g_out});
    for (const auto& s : screenshot_support::take_saved(w, cursor)) {
        // The second shot is judged against the first rather than against the layout.
        auto img = screenshot_support::checked_screenshot(s, [&](const render::RgbaImage& shot, std::string& why) {
            return grouped || check(w, shot, why);
        });
        if (!img) {
            w.write_message(app::AppExit{1});
            return;
        }
        // The stats are still those of the frame the screenshot was taken of.
        const auto* stats = w.get_resource<render::LastFrameStats>();
        const std::uint32_t calls = stats ? stats->stats.draw_calls : 0;
        if (!grouped) {
            grouped = Shot{std::move(*img), calls};
            // The same frame again with every UI quad drawn in the order it was pushed.
            w.insert_resource(render::UiBatchSettings{false});
            w.write_message(render::ScreenshotRequest{g_out.substr(0, g_out.size() - 4) + ".in_order.png"});
            continue;
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i < img->pixels.size() && i < grouped->image.pixels.size(); ++i)
            differing += img->pixels[i] != grouped->image.pixels[i];
        std::printf("draw calls grouped %u, in order %u; differing bytes %zu\n", grouped->draw_calls, calls,
                    differing);
        bool ok = true;
        if (img->pixels.size() != grouped->image.pixels.size() || differing != 0) {
            std::printf("FAIL: grouping UI quads by texture changed the picture\n");
            ok = false;
        }
        if (!(grouped->draw_calls < calls)) {
            std::printf("FAIL: grouping by texture saved no draw call\n");
            ok = false;
        }
        w.write_message(app::AppExit{ok ? 0 : 1});
    }
    if (screenshot_support::screenshot_overdue(frame))
        w.write_message(app::AppExit{1});
}

} // namespace

int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "ui_screenshot", "<out.png>");
    if (!out)
        return 2;
    g_out = out;
    const window::Window win = screenshot_support::screenshot_window("Duskmere UI", "io.duskmere.UiTest");
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{},
                    input::InputPlugin{}, render::RenderPlugin{}, picking::PickingPlugin{}, UiPlugin{},
                    picking::UiPickingPlugin{});
    auto& w = app.world();
    w.insert_resource(asset::Assets<asset::Image>{});
    w.insert_resource(asset::Assets<asset::TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<asset::Font>{});
    w.resource<UiScale>().value = 2.5f; // the game's small preset on a 1280 x 720 window
    build_panel(w);
    app.add_systems(app::Update, &screenshot_flow);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "ui screenshot test passed" : "ui screenshot test failed");
    return code;
}
