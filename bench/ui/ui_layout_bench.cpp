// Layout of an inventory grid: 400 slots, each with an icon, a count and a (hidden) tooltip panel
// with its text — 2,001 nodes, texts measured with a real font when one is installed.
//   FullLayout   everything laid out again (the window was resized); texts keep their shapes.
//   Rescale      everything laid out again at a new UI scale: every text shaped and measured again.
//   OneChange    one slot's count text changed: its path to the root is laid out again.
//   NoChange     a frame in which nothing changed: the layout work is skipped.
//   DrawCalls    the grid's quads turned into draw calls (extraction, no GL), with quads grouped by
//                texture (1) and strictly in submission order (0); counters give the calls.
// The plain layout engine is measured the same way, without entities, as the baseline.
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/render/visibility.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/layout_tree.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/window/window.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace engine::ui;
using engine::ecs::ChildOf;
using engine::ecs::Entity;

namespace {

// Every slot adds five nodes (itself, icon, count, tooltip, tooltip text), so 1 + 400 * 5 gives
// the 2,001 nodes. AppGrid's atlas is cut into 20 by 20 = 400 cells and slot i shows cell i, so a
// larger value here needs a larger atlas too.
constexpr int SLOTS = 400;

// 20 px less 2 px of padding on each side is 16 px, the size of an icon.
Node slot_style() {
    Node n;
    n.width = px(20);
    n.height = px(20);
    n.padding = UiRect::all(px(2));
    n.justify_content = JustifyContent::Center;
    n.align_items = AlignItems::Center;
    return n;
}
// A row of n slots takes 22 * n - 2 px: 22 slots need 482 and fit, 23 would need 504 and wrap. The
// 400 slots so make 19 rows, the last with 4. Height is left unset.
Node grid_style() {
    Node n;
    n.width = px(500);
    n.flex_wrap = FlexWrap::Wrap;
    n.column_gap = px(2);
    n.row_gap = px(2);
    n.padding = UiRect::all(px(4));
    n.align_content = AlignContent::Start;
    return n;
}
// Absolute, so the count sits in the slot's corner without taking part in the centring of the
// icon.
Node count_style() {
    Node n;
    n.position_type = PositionType::Absolute;
    n.right = px(1);
    n.bottom = px(0);
    return n;
}
// Out of the flow like the count, so the panel does not widen its slot. Only a minimum width is
// given; the text decides the rest.
Node tooltip_style() {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = px(20);
    n.top = px(20);
    n.min_width = px(80);
    n.padding = UiRect::axes(px(6), px(4));
    n.flex_direction = FlexDirection::Column;
    return n;
}

// --- the plain layout engine, with text measured as a fixed-width font

struct PlainGrid {
    LayoutTree tree;
    LayoutTree::Id grid = 0;
    // The count nodes in slot order, kept so that a benchmark can mark a single one dirty.
    std::vector<LayoutTree::Id> counts;

    PlainGrid() {
        grid = tree.create(grid_style());
        std::vector<LayoutTree::Id> slots;
        auto text = [](int chars) {
            return [chars](const MeasureInput& in) {
                const float w = float(chars) * 6.0f;
                // NaN stands for a width not yet decided; the available width is the limit then.
                const float limit = std::isnan(in.known_width) ? in.available_width : in.known_width;
                // A limit of zero must not reach the division, and stays at one line. A NaN limit
                // fails both comparisons and also gives one line.
                const float lines = limit > 0.0f && w > limit ? std::ceil(w / limit) : 1.0f;
                // Never narrower than one character (6), however small the limit.
                return Vec2{std::min(w, std::max(limit, 6.0f)), lines * 10.0f};
            };
        };
        for (int i = 0; i < SLOTS; ++i) {
            const auto slot = tree.create(slot_style());
            const auto icon = tree.create([] {
                Node n;
                n.width = px(16);
                n.height = px(16);
                return n;
            }());
            const auto count = tree.create(count_style());
            tree.set_measure(count, text(2));
            const auto tip = tree.create(tooltip_style());
            const auto tip_text = tree.create(Node{});
            tree.set_measure(tip_text, text(40));
            const LayoutTree::Id tip_kids[] = {tip_text};
            tree.set_children(tip, tip_kids);
            // The same subtree that AppGrid hides with Visibility::Hidden, so both grids carry
            // hidden tooltips.
            tree.set_hidden(tip, true);
            const LayoutTree::Id kids[] = {icon, count, tip};
            tree.set_children(slot, kids);
            slots.push_back(slot);
            counts.push_back(count);
        }
        tree.set_children(grid, slots);
    }
};

void BM_LayoutTree_FullLayout(benchmark::State& state) {
    PlainGrid g;
    LayoutContext ctx{{1280, 720}, 2.0f};
    // The first layout of the new tree is done before the loop, so it is not timed.
    g.tree.compute(ctx);
    for (auto _ : state) {
        ctx.viewport.y = ctx.viewport.y == 720.0f ? 721.0f : 720.0f; // a new viewport lays out every node again
        g.tree.compute(ctx);
    }
    // The count of the last compute alone, not a sum over the iterations.
    state.counters["nodes"] = double(g.tree.last_layout_count());
}
BENCHMARK(BM_LayoutTree_FullLayout)->Unit(benchmark::kMicrosecond);

void BM_LayoutTree_OneChange(benchmark::State& state) {
    PlainGrid g;
    // Constant, unlike in the full layout: the dirty mark is the only thing that differs between
    // two computes.
    const LayoutContext ctx{{1280, 720}, 2.0f};
    g.tree.compute(ctx);
    std::size_t i = 0;
    for (auto _ : state) {
        // Takes the counts in turn and starts over after slot 399, so no single position in the
        // grid sets the result.
        g.tree.mark_dirty(g.counts[i++ % g.counts.size()]);
        g.tree.compute(ctx);
    }
    state.counters["nodes"] = double(g.tree.last_layout_count());
}
BENCHMARK(BM_LayoutTree_OneChange)->Unit(benchmark::kMicrosecond);

// --- the UI of an app: entities, the layout system, real fonts

std::vector<std::uint8_t> font_bytes() {
    // When the file cannot be opened the iterators meet at once and the vector is empty, so the
    // grid is still built, with a font that holds no bytes.
    std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The same tree as PlainGrid, built from entities, so that the difference in time is what the
// entities, the layout system and the real text add.
struct AppGrid {
    engine::app::App app;
    std::vector<Entity> counts;

    AppGrid() {
        // Comes first: UiScale is not inserted below but fetched as an existing resource.
        app.add_plugins(UiPlugin{});
        auto& w = app.world();
        w.insert_resource(engine::asset::Assets<engine::asset::Image>{});
        w.insert_resource(engine::asset::Assets<engine::asset::Font>{});
        w.insert_resource(engine::asset::Assets<engine::asset::TextureAtlasLayout>{});
        engine::window::Window win;
        win.resolution = engine::window::WindowResolution(1280, 720);
        w.spawn(std::move(win), engine::window::PrimaryWindow{});
        w.resource<UiScale>().value = 2.0f;
        auto bytes = font_bytes();
        auto font = w.resource<engine::asset::Assets<engine::asset::Font>>().add(
            engine::asset::Font{engine::asset::AssetBytes::owned(std::move(bytes))});
        // 320 px is 20 cells of 16 px, matching the atlas layout below. All icons share this one
        // image.
        auto icons = w.resource<engine::asset::Assets<engine::asset::Image>>().add(
            engine::asset::Image::filled(320, 320, {200, 180, 120, 255}));
        auto layout = w.resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>().add(
            engine::asset::TextureAtlasLayout::from_grid({16, 16}, 20, 20));
        const Entity grid = w.spawn(grid_style());
        for (int i = 0; i < SLOTS; ++i) {
            const Entity slot = w.spawn(slot_style(), ChildOf{grid});
            // The node sets no size of its own, where PlainGrid gives its icon 16 by 16.
            w.spawn(ImageNode::from_atlas_image(icons, TextureAtlas{layout, std::size_t(i)}), Node{}, ChildOf{slot});
            // The numbers run from 1 to 20 and repeat, so the texts have two or three characters.
            counts.push_back(w.spawn(count_style(), Text(fmt::format("×{}", i % 20 + 1)), TextFont{font, 6.0f},
                                     ChildOf{slot}));
            // Only the panel is marked hidden; its text below carries no mark and depends on
            // visibility being propagated from its parent.
            const Entity tip = w.spawn(tooltip_style(), engine::render::Visibility::Hidden, ChildOf{slot});
            w.spawn(Text(fmt::format("Item {}: a short description of what it does", i)), TextFont{font, 6.0f},
                    ChildOf{tip});
        }
        // Lays out the whole grid once, so every benchmark starts from a finished layout and does
        // not time the first one.
        ui_layout_system(w);
    }
};

void BM_UiLayoutSystem_FullLayout(benchmark::State& state) {
    AppGrid g;
    auto& w = g.app.world();
    bool tall = false;
    for (auto _ : state) {
        // The window starts at 720, and the first pass sets 721, so already the first timed layout
        // sees a new size. The query is built inside the loop and its small cost is timed too.
        for (auto win : engine::ecs::Query<engine::ecs::Mut<engine::window::Window>>(w, 0, w.change_tick()))
            win->resolution.set_physical_resolution(1280, (tall = !tall) ? 721 : 720);
        ui_layout_system(w);
    }
    state.counters["nodes"] = double(w.resource<UiTree>().last_layout_count());
}
BENCHMARK(BM_UiLayoutSystem_FullLayout)->Unit(benchmark::kMicrosecond);

void BM_UiLayoutSystem_Rescale(benchmark::State& state) {
    AppGrid g;
    auto& w = g.app.world();
    for (auto _ : state) {
        float& s = w.resource<UiScale>().value;
        // Both scales are exact in binary, so the comparison is reliable. The first pass goes from
        // the 2.0 set by AppGrid to 2.5.
        s = s == 2.0f ? 2.5f : 2.0f;
        ui_layout_system(w);
    }
    state.counters["nodes"] = double(w.resource<UiTree>().last_layout_count());
}
BENCHMARK(BM_UiLayoutSystem_Rescale)->Unit(benchmark::kMicrosecond);

void BM_UiLayoutSystem_OneChange(benchmark::State& state) {
    AppGrid g;
    auto& w = g.app.world();
    std::size_t i = 0;
    for (auto _ : state) {
        const Entity e = g.counts[i++ % g.counts.size()];
        // `i` has already moved on here; the remainder keeps the number within 0 to 98, at most
        // two digits.
        w.get_mut<Text>(e)->text = fmt::format("×{}", i % 99);
        ui_layout_system(w);
    }
    state.counters["nodes"] = double(w.resource<UiTree>().last_layout_count());
}
BENCHMARK(BM_UiLayoutSystem_OneChange)->Unit(benchmark::kMicrosecond);

void BM_UiLayoutSystem_NoChange(benchmark::State& state) {
    AppGrid g;
    auto& w = g.app.world();
    // A second pass after the constructor's, untimed, so that any work still left over from
    // building the grid is not counted in the loop.
    ui_layout_system(w);
    for (auto _ : state) ui_layout_system(w);
    state.counters["nodes"] = double(w.resource<UiTree>().last_layout_count());
}
BENCHMARK(BM_UiLayoutSystem_NoChange)->Unit(benchmark::kMicrosecond);

void BM_UiExtract_DrawCalls(benchmark::State& state) {
    AppGrid g;
    auto& w = g.app.world();
    // The argument picks the mode: 0 keeps submission order, 1 groups by texture. It is set before
    // the first extraction, so all frames use it.
    w.insert_resource(engine::render::UiBatchSettings{state.range(0) != 0});
    engine::render::propagate_visibility(w); // the hidden tooltips stay hidden
    ui_layout_system(w);
    // Visibility, layout and drawing run once, in this order, outside the loop; only the
    // extraction is timed.
    ui_draw_system(w);
    // Cache and frame outlive the iterations, so the timed extractions reuse what the first one
    // put in the cache.
    engine::render::RenderCache cache;
    engine::render::RenderFrame frame;
    const engine::render::ExtractTarget target{{1280, 720}, 1.0f};
    engine::render::extract_frame(w, frame, cache, target); // glyphs rasterised once
    for (auto _ : state) {
        engine::render::extract_frame(w, frame, cache, target);
        benchmark::DoNotOptimize(frame.ui_quads.data());
    }
    // Read from the last frame; the world does not change in the loop, so it stands for the
    // others.
    state.counters["draw_calls"] = double(frame.ui_batches.size());
    state.counters["quads"] = double(frame.ui_quads.size());
}
BENCHMARK(BM_UiExtract_DrawCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
