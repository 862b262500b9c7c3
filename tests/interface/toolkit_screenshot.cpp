// The UI toolkit drawn for real: the house panel with rich text (bold, colour, a link) and a
// button under the pointer, and the shared tooltip shown beside the pointer. Saves a screenshot
// and checks it against the layout: the panel's frame at its corners, the coloured and linked
// text inside the text node, the button's hovered frame, the tooltip at the pointer's offset.
// The interface art is drawn here in code, in colours the checks can tell apart.
// Usage: toolkit_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/input/plugin.hpp"
#include "engine/picking/plugin.hpp"
#include "engine/picking/ui_picking.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "libs/tween/plugin.hpp"
#include "src/assets/setup.hpp"
#include "src/graphics/opacity/plugin.hpp"
#include "src/interface/components/plugin.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/links.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/utils/ui.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace engine;
using duskmere::assets::AssetHandles;
using duskmere::interface::components::tools::tooltip_manager::TooltipManager;
using engine::ecs::Entity;
namespace button = duskmere::interface::components::widgets::button;
namespace rich_text = duskmere::interface::components::widgets::rich_text;
namespace builders = duskmere::utils::ui;

namespace {

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb OUTLINE{250, 200, 60}; // the decorated frame's outer ring
constexpr Rgb BAND{120, 70, 40};     // its border band
constexpr Rgb TIP{80, 200, 220};     // the tooltip frame (frame 0 of "panel_active")
constexpr Rgb BUTTON_FRAMES[4] = {{90, 90, 90}, {60, 200, 90}, {30, 30, 30}, {230, 210, 40}};
constexpr Rgb RED{224, 48, 48};

std::string g_out;
Entity g_panel_content, g_text, g_button, g_tooltip;
math::Vec2 g_cursor{};
bool g_cursor_set = false;

void paint(asset::Image& img, std::uint32_t x, std::uint32_t y, Rgb c) {
    std::uint8_t* p = &img.data[(y * img.width + x) * 4];
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
}

// A square frame: a 1-texel ring of `ring` inside a `band`-coloured border of `border` texels.
void frame(asset::Image& img, std::uint32_t x0, std::uint32_t size, std::uint32_t border, Rgb ring,
           Rgb band) {
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint32_t d = std::min({x, y, size - 1 - x, size - 1 - y});
            if (d < border)
                paint(img, x0 + x, y, d == 0 ? ring : band);
        }
}

AssetHandles interface_art(ecs::World& w) {
    auto& images = w.resource<asset::Assets<asset::Image>>();
    auto& layouts = w.resource<asset::Assets<asset::TextureAtlasLayout>>();
    auto& fonts = w.resource<asset::Assets<asset::Font>>();
    auto font = [&](const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return fonts.add(asset::Font{asset::AssetBytes::owned(std::move(bytes))});
    };
    AssetHandles handles;
    handles.fonts["default"] = font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    handles.fonts["light"] = font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

    asset::Image decorated = asset::Image::filled(24, 24, {0, 0, 0, 0});
    frame(decorated, 0, 24, 7, OUTLINE, BAND);
    handles.images["panel_decorated"] = images.add(std::move(decorated));

    asset::Image active = asset::Image::filled(28, 14, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < 14; ++y)
        for (std::uint32_t x = 0; x < 14; ++x)
            paint(active, x, y, {40, 40, 60});
    frame(active, 0, 14, 6, TIP, TIP);
    frame(active, 14, 14, 6, BAND, BAND);
    handles.images["panel_active"] = images.add(std::move(active));
    handles.atlas["panel_active"] = layouts.add(asset::TextureAtlasLayout::from_grid({14, 14}, 2, 1));

    asset::Image buttons = asset::Image::filled(48, 13, {0, 0, 0, 0});
    for (std::uint32_t f = 0; f < 4; ++f)
        for (std::uint32_t y = 0; y < 13; ++y)
            for (std::uint32_t x = 0; x < 12; ++x)
                paint(buttons, f * 12 + x, y, BUTTON_FRAMES[f]);
    handles.images["button_basic"] = images.add(std::move(buttons));
    handles.atlas["button_basic"] = layouts.add(asset::TextureAtlasLayout::from_grid({12, 13}, 4, 1));
    return handles;
}

void start_game(ecs::On<picking::Pointer<picking::Click>>, ecs::Commands) {}

void build_scene(ecs::Commands commands, ecs::Res<AssetHandles> handles) {
    // The panel sizes to its content instead of stretching down the screen.
    Entity root =
        builders::spawn_root_node(
            builders::NodeTemplate{builders::full_screen(),
                                   {builders::set_field("align_items", engine::ui::AlignItems::Start)},
                                   std::nullopt},
            commands)
            .id();
    builders::PanelTemplate panel = builders::panel_node();
    panel.outer_overrides = {builders::set_field("left", engine::ui::px(20)),
                             builders::set_field("top", engine::ui::px(20)),
                             builders::set_field("max_width", engine::ui::px(200))};
    ecs::ChildSpawner screen(commands, root);
    g_panel_content = builders::spawn_panel(std::move(panel), screen, *handles).id();
    ecs::ChildSpawner content(commands, g_panel_content);
    g_text = rich_text::spawn_rich_text(
        rich_text::parse_rich_text("[b]Duskmere[/b] keeps [color=#e03030]red embers[/color] and a "
                                   "[url=web:https://example.org]linked page[/url] in its markup."),
        content, *handles);
    button::basic_button("Start", &start_game, content, *handles);
    g_tooltip = duskmere::interface::components::widgets::tooltip::titled_panel(commands, *handles, "tooltip",
                                                                                "", {20.0f, 20.0f});
    commands.spawn(render::Camera2d{});
}

// Keeps the pointer on the button once the layout has placed it (nothing moves a mouse under Xvfb).
void hold_cursor(ecs::World& w) {
    if (!g_cursor_set)
        return;
    for (auto win :
         ecs::Query<ecs::Mut<window::Window>, ecs::With<window::PrimaryWindow>>(w, 0, w.change_tick()))
        win->set_cursor_position(g_cursor);
}

std::array<std::uint8_t, 3> pixel(const render::RgbaImage& img, float x, float y) {
    if (!(x >= 0 && y >= 0 && x < float(img.width) && y < float(img.height)))
        return {0, 0, 0};
    const std::size_t i = (std::size_t(y) * img.width + std::size_t(x)) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

bool near(std::array<std::uint8_t, 3> p, Rgb c) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - int(c[k])) > 16)
            return false;
    return true;
}

std::size_t count_in(const render::RgbaImage& img, math::Rect r, auto pred) {
    std::size_t n = 0;
    for (float y = r.min.y; y < r.max.y; ++y)
        for (float x = r.min.x; x < r.max.x; ++x)
            n += pred(pixel(img, x, y));
    return n;
}

bool check(ecs::World& w, const render::RgbaImage& img, std::string& why) {
    const auto& outer = *w.get<engine::ui::ComputedNode>(w.get<ecs::ChildOf>(g_panel_content)->parent);
    const auto& text = *w.get<engine::ui::ComputedNode>(g_text);
    const auto& btn = *w.get<engine::ui::ComputedNode>(g_button);
    const auto& tip = *w.get<engine::ui::ComputedNode>(g_tooltip);
    std::printf(
        "panel %.0f,%.0f %.0fx%.0f; text %.0f,%.0f %.0fx%.0f; button %.0f,%.0f %.0fx%.0f; tooltip %.0f,%.0f "
        "%.0fx%.0f; cursor %.0f,%.0f\n",
        outer.position.x, outer.position.y, outer.size.x, outer.size.y, text.position.x, text.position.y,
        text.size.x, text.size.y, btn.position.x, btn.position.y, btn.size.x, btn.size.y, tip.position.x,
        tip.position.y, tip.size.x, tip.size.y, g_cursor.x, g_cursor.y);
    std::fflush(stdout);
    const auto r = outer.rect();
    for (const auto& p : {math::Vec2{r.min.x + 1, r.min.y + 1}, math::Vec2{r.max.x - 2, r.max.y - 2}}) {
        if (!near(pixel(img, p.x, p.y), OUTLINE)) {
            why = "no panel frame ring at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
            return false;
        }
    }
    const std::size_t red =
        count_in(img, text.rect(), [](auto p) { return p[0] > 180 && p[1] < 110 && p[2] < 110; });
    const std::size_t light =
        count_in(img, text.rect(), [](auto p) { return p[0] > 170 && p[1] > 150 && p[2] > 130; });
    std::printf("red text pixels %zu, light text pixels %zu\n", red, light);
    if (red < 40 || light < 200) {
        why = "the rich text is not drawn in its colours";
        return false;
    }
    // The link's underline: on every line of the link, a row of light pixels nearly as wide as
    // the run, along its lower half.
    const auto& info = *w.get<engine::ui::TextLayoutInfo>(g_text);
    std::size_t link_runs = 0;
    for (const auto& run : info.rects) {
        const Entity span = info.spans[run.section];
        // The words of the link are the spans inside the (empty) link span.
        const auto* up = w.get<ecs::ChildOf>(span);
        if (!up || !w.has<picking::Pickable>(up->parent))
            continue;
        ++link_runs;
        const math::Rect box{text.content_rect().min + run.rect.min, text.content_rect().min + run.rect.max};
        std::size_t best = 0;
        for (float y = box.min.y + (box.max.y - box.min.y) / 2; y < box.max.y + 2; ++y)
            best = std::max(best, count_in(img, math::Rect{{box.min.x, y}, {box.max.x, y + 1}},
                                           [](auto p) { return p[0] > 170 && p[1] > 150 && p[2] > 130; }));
        std::printf("link run %.0f px wide, best underline row %zu\n", box.max.x - box.min.x, best);
        if (best < (box.max.x - box.min.x) * 0.6f) {
            why = "the link is not underlined";
            return false;
        }
    }
    if (link_runs == 0) {
        why = "the link has no laid-out run";
        return false;
    }
    if (!w.get<button::UiState>(g_button)->hovered) {
        why = "the button under the pointer is not hovered";
        return false;
    }
    if (!near(pixel(img, btn.position.x + 3, btn.position.y + btn.size.y / 2), BUTTON_FRAMES[1])) {
        why = "the button does not show its hovered frame";
        return false;
    }
    if (std::abs(tip.position.x - (g_cursor.x + 20)) > 1 ||
        std::abs(tip.position.y - (g_cursor.y + 20)) > 1) {
        why = "the tooltip is not beside the pointer";
        return false;
    }
    if (!near(pixel(img, tip.position.x + 1, tip.position.y + 1), TIP) ||
        !near(pixel(img, tip.position.x + tip.size.x - 2, tip.position.y + tip.size.y - 2), TIP)) {
        why = "the tooltip's frame is not drawn";
        return false;
    }
    const std::size_t tip_text = count_in(
        img, tip.rect(), [](auto p) { return p[0] > 170 && p[1] > 150 && p[2] > 130 && p[2] < 200; });
    std::printf("tooltip text pixels %zu\n", tip_text);
    if (tip_text < 30) {
        why = "the tooltip's text is not drawn";
        return false;
    }
    return true;
}

void screenshot_flow(ecs::World& w) {
    static int frame = 0;
    static std::size_t cursor = 0;
    ++frame;
    if (frame == 3) {
        g_button = w.get<ecs::Children>(g_panel_content)->entities.back();
        const auto& b = *w.get<engine::ui::ComputedNode>(g_button);
        g_cursor = b.position + b.size * 0.5f;
        g_cursor_set = true;
        auto shown = ecs::run_system_cached(
            w, +[](TooltipManager tooltip) { tooltip.show_tooltip("A tooltip"); });
        if (!shown)
            std::printf("could not show the tooltip: %s\n", shown.error().c_str());
    }
    if (frame == 15)
        w.write_message(render::ScreenshotRequest{g_out});
    std::vector<render::ScreenshotSaved> saved;
    if (const auto* msgs = w.get_resource<ecs::Messages<render::ScreenshotSaved>>())
        msgs->read_from(cursor, [&](const render::ScreenshotSaved& s) { saved.push_back(s); });
    for (const auto& s : saved) {
        if (!s.ok) {
            std::printf("screenshot failed: %s\n", s.error.c_str());
            w.write_message(app::AppExit{1});
            return;
        }
        auto img = render::read_png(s.path);
        std::string why;
        const bool ok = img && check(w, *img, why);
        if (!ok)
            std::printf("FAIL: %s\n", img ? why.c_str() : img.error().c_str());
        w.write_message(app::AppExit{ok ? 0 : 1});
    }
    if (frame > 600) {
        std::printf("FAIL: no screenshot after 600 frames\n");
        w.write_message(app::AppExit{1});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: toolkit_screenshot <out.png>\n");
        return 2;
    }
    g_out = argv[1];
    window::Window win;
    win.title = "Duskmere toolkit";
    win.name = "io.duskmere.ToolkitTest";
    win.resolution = window::WindowResolution(1280, 720);
    win.present_mode = window::PresentMode::AutoNoVsync;
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{},
                    input::InputPlugin{}, render::RenderPlugin{}, picking::PickingPlugin{},
                    engine::ui::UiPlugin{}, picking::UiPickingPlugin{}, norrick_tween::TweenPlugin{},
                    &duskmere::graphics::opacity::plugin, &duskmere::interface::components::plugin);
    auto& w = app.world();
    w.insert_resource(asset::Assets<asset::Image>{});
    w.insert_resource(asset::Assets<asset::TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<asset::Font>{});
    w.insert_resource(app::TimeUpdateStrategy::manual_duration(app::Duration::from_millis(50)));
    // No browser is started from a test.
    w.insert_resource(duskmere::interface::components::widgets::links::WebBrowserOpener{
        [](std::string_view) -> std::expected<void, std::string> { return {}; }});
    w.insert_resource(interface_art(w));
    if (auto built = ecs::run_system_cached(w, &build_scene); !built) {
        std::printf("FAIL: %s\n", built.error().c_str());
        return 1;
    }
    app.add_systems(app::First, &hold_cursor);
    app.add_systems(app::Update, &screenshot_flow);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "toolkit screenshot test passed" : "toolkit screenshot test failed");
    return code;
}
