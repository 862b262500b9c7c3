// Tree opacity per frame. A resting tree should cost next to nothing whatever its size, so one
// frame over 100 panels of 200 nodes is set against the same frame over one panel; and a fade on
// one panel inside the 100 is set against the same fade with that panel alone. The ratios of each
// pair, measured in the same run, are printed at the end.
#include "bench/support/times_reporter.hpp"
#include "engine/app/app.hpp"
#include "engine/render/sprite.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/text.hpp"
#include "libs/tween/plugin.hpp"
#include "libs/tween/tween.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/graphics/opacity/plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using duskmere::graphics::opacity::ComputedTreeOpacity;
using duskmere::graphics::opacity::OpacityFilter;
using duskmere::graphics::opacity::TweenTreeOpacity;
using engine::app::Duration;
using engine::ecs::ChildOf;
using engine::ecs::Entity;
using engine::render::Color;

constexpr int kPanelNodes = 200;

// One panel of 200 nodes: the root, 39 rows of a background with four parts (a filtered label, an
// icon, a value text and a sprite marker), and four loose texts.
Entity spawn_panel(engine::ecs::World& w) {
    const Entity root = w.spawn(ComputedTreeOpacity{1.0f}, engine::ui::BackgroundColor{Color::BLACK});
    int nodes = 1;
    for (int row = 0; row < 39; ++row) {
        const Entity r =
            w.spawn(ChildOf{root}, engine::ui::BackgroundColor{Color::srgba(0.2f, 0.2f, 0.2f, 0.8f)});
        w.spawn(ChildOf{r}, engine::render::TextColor{Color::WHITE},
                engine::ui::BackgroundColor{Color::BLACK}, OpacityFilter::text_only());
        w.spawn(ChildOf{r}, engine::ui::ImageNode{});
        w.spawn(ChildOf{r}, engine::render::TextColor{Color::WHITE});
        w.spawn(ChildOf{r}, engine::render::Sprite{}, OpacityFilter{false, false, false, true});
        nodes += 5;
    }
    while (nodes < kPanelNodes) {
        w.spawn(ChildOf{root}, engine::render::TextColor{Color::WHITE});
        ++nodes;
    }
    return root;
}

struct Scene {
    engine::app::App app;
    Entity first_panel;
    Scene(int panels, bool fading) {
        app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{},
                        duskmere::graphics::opacity::plugin);
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(Duration::from_millis(16)));
        for (int i = 0; i < panels; ++i) {
            const Entity p = spawn_panel(app.world());
            if (i == 0)
                first_panel = p;
        }
        if (fading) {
            // Back and forth for as long as the benchmark runs: the panel changes every frame.
            app.world().spawn(
                norrick_tween::TweenTarget{first_panel},
                norrick_tween::Tween<TweenTreeOpacity>::between(1.0f, 0.0f, Duration::from_secs(1)),
                norrick_tween::components::TweenMode::PingPong);
        }
        // Settle: the first frames see every tree as new.
        for (int i = 0; i < 3; ++i)
            app.update();
    }
};

void BM_Frame(benchmark::State& state) {
    const int panels = int(state.range(0));
    const bool fading = state.range(1) != 0;
    Scene scene(panels, fading);
    for (auto _ : state)
        scene.app.update();
    state.counters["nodes"] = double(panels * kPanelNodes);
}

BENCHMARK(BM_Frame)->Args({1, 0})->Args({100, 0})->Args({1, 1})->Args({100, 1})->Unit(
    benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    std::fprintf(reporter.lines(), "opacity: fade on one panel, 20000 vs 200 ratio %.2f\n",
                 reporter.ratio("BM_Frame/100/1", "BM_Frame/1/1"));
    std::fprintf(reporter.lines(), "opacity: resting 20000 vs 200 ratio %.2f\n",
                 reporter.ratio("BM_Frame/100/0", "BM_Frame/1/0"));
    return 0;
}
