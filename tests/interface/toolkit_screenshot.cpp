// The UI toolkit drawn for real: the house panel with rich text (bold, colour, a link) and a
// button under the pointer, and the shared tooltip shown beside the pointer. Saves a screenshot
// and checks it against the layout: the panel's frame at its corners, the coloured and linked
// text inside the text node, the button's hovered frame, the tooltip at the pointer's offset.
// The interface art is the game's own, read from the assets folder.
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
#include "tests/support/screenshot_check.hpp"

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

// Set by main before the app runs and read when screenshot_flow asks for the picture at frame 15.
std::string g_out;
// build_scene fills in the content node, the text and the tooltip. g_button stays unset until
// frame 3, when screenshot_flow looks it up among the content node's children.
Entity g_panel_content, g_text, g_button, g_tooltip;
// The button's centre, taken from its computed layout. check also uses it to work out where the
// tooltip has to be.
math::Vec2 g_cursor{};
// Holds hold_cursor back until g_cursor has a real value, so the pointer is not pinned to 0,0 in
// the first frames.
bool g_cursor_set = false;
// Texel colours of the art that the checks look for on screen.
Rgb g_frame_ring{}, g_button_hovered{}, g_button_idle{}, g_tip_edge{};

// Loads one PNG whole and decodes it. A file that cannot be opened gives an error naming its path,
// and a decoding error reaches the caller through the same return type.
std::expected<asset::Image, std::string> read_art(const std::string& name) {
    const std::string path = std::string(DUSKMERE_SOURCE_DIR) + "/assets/sprites/interface/" + name + ".png";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + path);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return asset::decode_png(bytes);
}

// Reads the red, green and blue bytes of one texel from row-major data with four bytes per texel.
// In a sheet 48 texels wide, x 18 and y 9 start at byte (9 * 48 + 18) * 4 = 1800. Nothing checks
// the range, so x and y must lie inside the image.
Rgb texel(const asset::Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &img.data[(y * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Registers the fonts, images and atlas layouts the widgets look up by name, and samples the
// colours that check later searches for. The three Assets resources must already be in the world.
std::expected<AssetHandles, std::string> interface_art(ecs::World& w) {
    auto& images = w.resource<asset::Assets<asset::Image>>();
    auto& layouts = w.resource<asset::Assets<asset::TextureAtlasLayout>>();
    auto& fonts = w.resource<asset::Assets<asset::Font>>();
    auto font = [&](const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        return fonts.add(asset::Font{asset::AssetBytes::owned(std::move(bytes))});
    };
    AssetHandles handles;
    // These are system fonts, so the checks rely on text colours and pixel counts rather than on
    // exact glyph shapes.
    handles.fonts["default"] = font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    handles.fonts["light"] = font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

    auto decorated = read_art("panel_decorated");
    auto active = read_art("panel_active");
    auto buttons = read_art("button_basic");
    if (!decorated)
        return std::unexpected(decorated.error());
    if (!active)
        return std::unexpected(active.error());
    if (!buttons)
        return std::unexpected(buttons.error());
    // The colours have to be sampled here, before the images are moved into the asset store below
    // and can no longer be read through these variables.
    g_frame_ring = texel(*decorated, 2, decorated->height / 2);
    g_tip_edge = texel(*active, 1, 7);
    g_button_idle = texel(*buttons, 6, 9);
    // The sheet's cells are 12 texels wide, so x = 12 + 6 is the middle of the second cell, the
    // same spot the idle colour is taken from in the first one.
    g_button_hovered = texel(*buttons, 12 + 6, 9);
    handles.images["panel_decorated"] = images.add(std::move(*decorated));
    handles.images["panel_active"] = images.add(std::move(*active));
    handles.atlas["panel_active"] = layouts.add(asset::TextureAtlasLayout::from_grid({14, 14}, 2, 1));
    handles.images["button_basic"] = images.add(std::move(*buttons));
    handles.atlas["button_basic"] = layouts.add(asset::TextureAtlasLayout::from_grid({12, 13}, 4, 1));
    return handles;
}

// The button needs a click handler, but this run just rests the pointer on it, so the handler has
// nothing to do.
void start_game(ecs::On<picking::Pointer<picking::Click>>, ecs::Commands) {}

// Spawns the panel with its text and button, then the tooltip and the camera. It needs
// AssetHandles in the world, and the entities it stores in globals are what check inspects later.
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
    // The width limit makes long text wrap, so the link may be split over several lines; check
    // handles such a link run by run.
    panel.outer_overrides = {builders::set_field("left", engine::ui::px(20)),
                             builders::set_field("top", engine::ui::px(20)),
                             builders::set_field("max_width", engine::ui::px(200))};
    ecs::ChildSpawner screen(commands, root);
    // This is the inner content node. The framed outer node is its parent, and check reaches it
    // that way.
    g_panel_content = builders::spawn_panel(std::move(panel), screen, *handles).id();
    ecs::ChildSpawner content(commands, g_panel_content);
    g_text = rich_text::spawn_rich_text(
        rich_text::parse_rich_text("[b]Duskmere[/b] keeps [color=#e03030]red embers[/color] and a "
                                   "[url=web:https://example.org]linked page[/url] in its markup."),
        content, *handles);
    // The button must stay the last child added to the content, because screenshot_flow finds it
    // as the last entry of the children list.
    button::basic_button("Start", &start_game, content, *handles);
    // The offset of 20, 20 is repeated as a number in check, so the two have to change together.
    g_tooltip = duskmere::interface::components::widgets::tooltip::titled_panel(commands, *handles, "tooltip",
                                                                                "", {20.0f, 20.0f});
    commands.spawn(render::Camera2d{});
}

// Keeps the pointer on the button once the layout has placed it (nothing moves a mouse under Xvfb).
void hold_cursor(ecs::World& w) {
    if (!g_cursor_set)
        return;
    // The position is written again on each frame once it is known, so it does not depend on a
    // single write surviving until the screenshot.
    for (auto win :
         ecs::Query<ecs::Mut<window::Window>, ecs::With<window::PrimaryWindow>>(w, 0, w.change_tick()))
        win->set_cursor_position(g_cursor);
}

// Returns the colour at a position given in floats, which are cut down to whole pixels: 10.7 reads
// column 10. A position outside the image reads as black instead of past the buffer.
std::array<std::uint8_t, 3> pixel(const render::RgbaImage& img, float x, float y) {
    // Written as a negated condition so that a NaN coordinate, for which comparisons are false,
    // also ends up here.
    if (!(x >= 0 && y >= 0 && x < float(img.width) && y < float(img.height)))
        return {0, 0, 0};
    const std::size_t i = (std::size_t(y) * img.width + std::size_t(x)) * 4;
    return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

// Allows a difference of up to 16 in each channel, which leaves room for small changes from
// blending or filtering. Against 100, a value of 116 matches and 117 does not.
bool near(std::array<std::uint8_t, 3> p, const Rgb& c) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - int(c[k])) > 16)
            return false;
    return true;
}

// Samples the rectangle in steps of one from its top left corner, with the far edges left out.
// From 20.5 up to 23 it reads 20.5, 21.5 and 22.5, so three rows. Parts outside the image are
// sampled as black.
std::size_t count_in(const render::RgbaImage& img, math::Rect r, auto pred) {
    std::size_t n = 0;
    for (float y = r.min.y; y < r.max.y; ++y)
        for (float x = r.min.x; x < r.max.x; ++x)
            n += pred(pixel(img, x, y));
    return n;
}

// Compares the computed layout with the saved picture and stops at the first mismatch, leaving its
// reason in why. The entities must exist and be laid out, since their components are dereferenced
// directly; g_button in particular must have been found at frame 3.
bool check(ecs::World& w, const render::RgbaImage& img, std::string& why) {
    const auto& outer = *w.get<engine::ui::ComputedNode>(w.get<ecs::ChildOf>(g_panel_content)->parent);
    const auto& text = *w.get<engine::ui::ComputedNode>(g_text);
    const auto& btn = *w.get<engine::ui::ComputedNode>(g_button);
    const auto& tip = *w.get<engine::ui::ComputedNode>(g_tooltip);
    // Printed before the first check, so that the log of a failed run still shows where the layout
    // put things.
    std::printf(
        "panel %.0f,%.0f %.0fx%.0f; text %.0f,%.0f %.0fx%.0f; button %.0f,%.0f %.0fx%.0f; tooltip %.0f,%.0f "
        "%.0fx%.0f; cursor %.0f,%.0f\n",
        outer.position.x, outer.position.y, outer.size.x, outer.size.y, text.position.x, text.position.y,
        text.size.x, text.size.y, btn.position.x, btn.position.y, btn.size.x, btn.size.y, tip.position.x,
        tip.position.y, tip.size.x, tip.size.y, g_cursor.x, g_cursor.y);
    std::fflush(stdout);
    // The frame's ring runs along all four edges of the panel.
    const auto r = outer.rect();
    const float band = 24.0f;
    // Strips along the top, bottom, left and right. They overlap in the corners, which does no
    // harm because they are counted separately.
    const math::Rect edges[] = {{r.min, {r.max.x, r.min.y + band}},
                                {{r.min.x, r.max.y - band}, r.max},
                                {r.min, {r.min.x + band, r.max.y}},
                                {{r.max.x - band, r.min.y}, r.max}};
    for (const auto& edge : edges) {
        const std::size_t ring = count_in(img, edge, [](auto p) { return near(p, g_frame_ring); });
        if (ring < 20) {
            why = "the panel's frame is missing along an edge (" + std::to_string(ring) + " ring pixels)";
            return false;
        }
    }
    // The markup colour e03030 is 224, 48, 48 and passes. Edge pixels blended too far into the
    // background drop out, so the minimum below is kept low.
    const std::size_t red =
        count_in(img, text.rect(), [](auto p) { return p[0] > 180 && p[1] < 110 && p[2] < 110; });
    // Green must be above 150 here and below 110 for red, so no pixel can count as both.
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
        // A laid-out run names its span by index, and the spans list turns that index into the
        // entity.
        const Entity span = info.spans[run.section];
        // The words of the link are the spans inside the (empty) link span.
        const auto* up = w.get<ecs::ChildOf>(span);
        // A Pickable on the parent span is what marks a run as part of the link; runs without it
        // are skipped.
        if (!up || !w.has<picking::Pickable>(up->parent))
            continue;
        ++link_runs;
        // Run rectangles are relative to the text's content box. With the box starting at 40, 50,
        // a run at 10, 0 lands at 50, 50 on screen.
        const math::Rect box{text.content_rect().min + run.rect.min, text.content_rect().min + run.rect.max};
        std::size_t best = 0;
        // Looks at one-pixel rows from the middle of the run to 2 px below it, since the underline
        // may sit under the box. A run from y 100 to 120 is searched from 110 up to, but not
        // including, 122.
        for (float y = box.min.y + (box.max.y - box.min.y) / 2; y < box.max.y + 2; ++y)
            best = std::max(best, count_in(img, math::Rect{{box.min.x, y}, {box.max.x, y + 1}},
                                           [](auto p) { return p[0] > 170 && p[1] > 150 && p[2] > 130; }));
        std::printf("link run %.0f px wide, best underline row %zu\n", box.max.x - box.min.x, best);
        // A run 50 px wide needs a row with at least 30 light pixels, which asks for a nearly
        // unbroken line and not just parts of letters.
        if (best < (box.max.x - box.min.x) * 0.6f) {
            why = "the link is not underlined";
            return false;
        }
    }
    // Without this, a text with no link runs would pass the loop above untested.
    if (link_runs == 0) {
        why = "the link has no laid-out run";
        return false;
    }
    if (!w.get<button::UiState>(g_button)->hovered) {
        why = "the button under the pointer is not hovered";
        return false;
    }
    // Makes the pixel test below meaningful: if the two frames had similar colours, an idle button
    // would pass it as well.
    if (near(g_button_hovered, g_button_idle)) {
        why = "the button art's hovered and idle frames look alike";
        return false;
    }
    // Samples a point off the centre, a quarter of the width in and 70% of the way down. On an 80
    // by 40 button that is 20, 28 from its corner.
    if (!near(pixel(img, btn.position.x + btn.size.x * 0.25f, btn.position.y + btn.size.y * 0.7f),
              g_button_hovered)) {
        why = "the button does not show its hovered frame";
        return false;
    }
    // With the pointer at 100, 90 the tooltip has to start at 120, 110, give or take one pixel for
    // rounding.
    if (std::abs(tip.position.x - (g_cursor.x + 20)) > 1 ||
        std::abs(tip.position.y - (g_cursor.y + 20)) > 1) {
        why = "the tooltip is not beside the pointer";
        return false;
    }
    const std::size_t tip_edge = count_in(img, tip.rect(), [](auto p) { return near(p, g_tip_edge); });
    if (tip_edge < 40) {
        why = "the tooltip's frame is not drawn";
        return false;
    }
    // The upper limit on blue leaves out near-white pixels such as 240, 240, 240, which the test
    // for light text above would accept.
    const std::size_t tip_text = count_in(
        img, tip.rect(), [](auto p) { return p[0] > 170 && p[1] > 150 && p[2] > 130 && p[2] < 200; });
    std::printf("tooltip text pixels %zu\n", tip_text);
    if (tip_text < 30) {
        why = "the tooltip's text is not drawn";
        return false;
    }
    return true;
}

// Runs the test as a script over frames: place the pointer and show the tooltip at frame 3,
// request the picture at frame 15, then wait for it and exit with the result.
void screenshot_flow(ecs::World& w) {
    static int frame = 0;
    // This is the state handed to take_saved on each frame, not the pointer position, which is
    // g_cursor.
    static std::size_t cursor = 0;
    ++frame;
    // The scene is built before the app starts, so by now two frames have gone by in which the
    // layout could place the button.
    if (frame == 3) {
        g_button = w.get<ecs::Children>(g_panel_content)->entities.back();
        const auto& b = *w.get<engine::ui::ComputedNode>(g_button);
        g_cursor = b.position + b.size * 0.5f;
        g_cursor_set = true;
        // The manager is a system parameter, so it is obtained by running a small system. The plus
        // sign turns the lambda into a plain function pointer.
        auto shown = ecs::run_system_cached(
            w, +[](TooltipManager tooltip) { tooltip.show_tooltip("A tooltip"); });
        if (!shown)
            std::printf("could not show the tooltip: %s\n", shown.error().c_str());
    }
    // Twelve frames of 50 ms after frame 3 give hover and fade 600 ms to settle.
    if (frame == 15)
        w.write_message(render::ScreenshotRequest{g_out});
    for (const auto& s : screenshot_support::take_saved(w, cursor)) {
        const bool ok = screenshot_support::checked_screenshot(
                            s, [&](const render::RgbaImage& img, std::string& why) { return check(w, img, why); })
                            .has_value();
        w.write_message(app::AppExit{ok ? 0 : 1});
        // A failed picture ends the loop at once, so a later one cannot follow it with a success
        // code.
        if (!ok)
            return;
    }
    // Ends the run as failed when no picture arrives in time; otherwise the app would keep
    // running.
    if (screenshot_support::screenshot_overdue(frame))
        w.write_message(app::AppExit{1});
}

} // namespace

// Returns 2 for a missing output argument, 1 for a failed setup or check, and 0 when the picture
// passes.
int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "toolkit_screenshot", "<out.png>");
    if (!out)
        return 2;
    g_out = out;
    const window::Window win = screenshot_support::screenshot_window("Duskmere toolkit", "io.duskmere.ToolkitTest");
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{},
                    input::InputPlugin{}, render::RenderPlugin{}, picking::PickingPlugin{},
                    engine::ui::UiPlugin{}, picking::UiPickingPlugin{}, norrick_tween::TweenPlugin{},
                    &duskmere::graphics::opacity::plugin, &duskmere::interface::components::plugin);
    auto& w = app.world();
    // These stores must exist before interface_art, which fetches them from the world and adds to
    // them.
    w.insert_resource(asset::Assets<asset::Image>{});
    w.insert_resource(asset::Assets<asset::TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<asset::Font>{});
    // Time advances by a fixed 50 ms a frame, so fades depend on the number of frames and not on
    // the speed of the machine.
    w.insert_resource(app::TimeUpdateStrategy::manual_duration(app::Duration::from_millis(50)));
    // No browser is started from a test.
    w.insert_resource(duskmere::interface::components::widgets::links::WebBrowserOpener{
        [](std::string_view) -> std::expected<void, std::string> { return {}; }});
    auto art = interface_art(w);
    if (!art) {
        std::printf("FAIL: %s\n", art.error().c_str());
        return 1;
    }
    // Must come before build_scene runs, because that system takes the handles as a resource.
    w.insert_resource(std::move(*art));
    if (auto built = ecs::run_system_cached(w, &build_scene); !built) {
        std::printf("FAIL: %s\n", built.error().c_str());
        return 1;
    }
    // Runs ahead of Update, so the position chosen in Update of frame 3 is first applied to the
    // window in frame 4.
    app.add_systems(app::First, &hold_cursor);
    app.add_systems(app::Update, &screenshot_flow);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "toolkit screenshot test passed" : "toolkit screenshot test failed");
    return code;
}
