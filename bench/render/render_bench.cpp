// Renderer cost on a level-sized scene: 30,000 atlas tiles (one tile layer of a large level),
// 200 moving sprites, 20 lights and 100 world-text labels.
//   BM_ExtractSortBatch   CPU only: world -> sorted, batched frame data (no GL), actors moving.
//   BM_ExtractStaticFrame the same with nothing moving: what an idle frame costs.
//   BM_ExtractAllMoved    the same with every sprite changed: the frame in which every chunk is
//                         sorted and uploaded again, the baseline of the moving-actors frame.
//   BM_GpuFrame           extract + OpenGL draw + swap in a real window (run under Xvfb/llvmpipe);
//                         skipped without a display.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gl/gl_renderer.hpp"
#include "engine/render/light.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/window/sdl_platform.hpp"

using namespace engine;
using namespace engine::render;
using engine::ecs::GlobalTransform;
using engine::ecs::Transform;

namespace {

constexpr int LEVEL_W = 200, LEVEL_H = 150; // 30,000 tiles of 8 px
constexpr int MOVERS = 200, LIGHTS = 20, LABELS = 100;

struct Scene {
    std::unique_ptr<ecs::World> world = std::make_unique<ecs::World>();
    std::vector<ecs::Entity> movers;
    ecs::Entity camera;
};

Image checker(std::uint32_t w, std::uint32_t h, std::uint8_t base) {
    Image img = Image::filled(w, h, {base, base, base, 255});
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if ((x / 8 + y / 8) % 2) img.data[(y * w + x) * 4 + 1] = std::uint8_t(base / 2);
    return img;
}

// Sets GlobalTransform the way transform propagation would, so extraction sees placed sprites.
void place(ecs::World& w, ecs::Entity e, float x, float y, float z) {
    Transform t = Transform::from_xyz(x, y, z);
    *w.get_mut<Transform>(e) = t;
    *w.get_mut<GlobalTransform>(e) = GlobalTransform::from(t);
}

Scene build_scene(float camera_scale) {
    Scene s;
    ecs::World& w = *s.world;
    w.insert_resource(asset::Assets<Image>{});
    w.insert_resource(asset::Assets<TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<Font>{});
    auto& images = w.resource<asset::Assets<Image>>();
    auto sheet = images.add(checker(256, 256, 180));
    auto layout = w.resource<asset::Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({8, 8}, 32, 32));
    for (int y = 0; y < LEVEL_H; ++y)
        for (int x = 0; x < LEVEL_W; ++x) {
            auto e = w.spawn(Sprite::from_atlas_image(sheet, TextureAtlas{layout, std::size_t((x * 7 + y * 3) % 1024)}),
                             Transform{});
            place(w, e, x * 8.0f + 4.0f, y * 8.0f + 4.0f, 50.03f);
        }
    std::vector<asset::Handle<Image>> actor_images;
    for (int i = 0; i < 10; ++i) actor_images.push_back(images.add(checker(16, 16, std::uint8_t(60 + i * 15))));
    for (int i = 0; i < MOVERS; ++i) {
        auto e = w.spawn(Sprite::from_image(actor_images[std::size_t(i % 10)]), Transform{});
        s.movers.push_back(e);
    }
    for (int i = 0; i < LIGHTS; ++i) {
        PointLight2d l;
        l.radius = 40.0f;
        l.intensity = 1.5f;
        auto e = w.spawn(PointLight2d(l), Transform{});
        place(w, e, 100.0f + float(i % 5) * 60.0f, 100.0f + float(i / 5) * 60.0f, 200.0f);
    }
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto font = w.resource<asset::Assets<Font>>().add(Font{asset::AssetBytes::owned(std::move(bytes))});
    const char* words[] = {"-7", "+4", "Stunned!", "too tired", "on cooldown", "+2", "no sight"};
    for (int i = 0; i < LABELS; ++i) {
        auto e = w.spawn(Text2d{words[i % 7]}, TextFont{font, 8.0f, FontSmoothing::None},
                         TextColor{Color::srgb(0.91f, 0.231f, 0.231f)},
                         Text2dShadow{Color::srgb(0.196f, 0.235f, 0.224f), {0.5f, 0.5f}}, Transform{});
        place(w, e, 60.0f + float(i % 10) * 25.0f, 60.0f + float(i / 10) * 12.0f, 800.0f);
    }
    OrthographicProjection p;
    p.scaling_mode = ScalingMode::auto_min(640, 360);
    p.scale = camera_scale;
    p.update(1280, 720);
    Camera cam;
    cam.target_logical_size = {1280, 720};
    s.camera = w.spawn(Camera2d{}, std::move(cam), Projection{p}, Lighting2dSettings{Color::WHITE, 0.4f}, Transform{});
    // The in-game view follows the actors; the whole-level view is centred on the level.
    if (camera_scale > 1.0f)
        place(w, s.camera, LEVEL_W * 4.0f, LEVEL_H * 4.0f, 0.0f);
    else
        place(w, s.camera, 160.0f, 120.0f, 0.0f);
    return s;
}

void move_actors(Scene& s, int frame) {
    for (std::size_t i = 0; i < s.movers.size(); ++i) {
        const float t = float(frame) * 0.05f + float(i);
        place(*s.world, s.movers[i], 160.0f + std::cos(t) * 120.0f, 120.0f + std::sin(t * 0.7f) * 80.0f,
              201.0f + float(i % 148));
    }
}

// Quads written into the kept blocks since `serial`: what the GPU uploads for the frame.
double rewritten_quads(const RenderCache& cache, std::uint64_t serial) {
    std::size_t n = 0;
    for (const auto& b : cache.sprites.blocks().blocks())
        if (b.written > serial) n += b.count;
    return double(n);
}

// Camera scale 0.4 is the in-game zoom (a 256x144 view, so most tiles are culled); 4.0 shows the
// whole 1600x1200 level, so every sprite is sorted and batched.
void BM_ExtractSortBatch(benchmark::State& state) {
    const float scale = float(state.range(0)) / 10.0f;
    Scene s = build_scene(scale);
    RenderCache cache;
    RenderFrame frame;
    int n = 0;
    extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f}); // glyphs rasterised once
    std::uint64_t serial = 0;
    for (auto _ : state) {
        move_actors(s, n++);
        serial = cache.sprites.blocks().serial();
        extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f});
        benchmark::DoNotOptimize(frame.views[0].sprites.draws().data());
    }
    state.counters["drawn_quads"] = double(frame.views[0].sprites.size());
    state.counters["sprite_draws"] = double(frame.views[0].sprites.draws().size());
    state.counters["rewritten_quads"] = rewritten_quads(cache, serial);
}
BENCHMARK(BM_ExtractSortBatch)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

// Every sprite changed (its transform written): all of them are built, sorted and uploaded again.
void BM_ExtractAllMoved(benchmark::State& state) {
    const float scale = float(state.range(0)) / 10.0f;
    Scene s = build_scene(scale);
    RenderCache cache;
    RenderFrame frame;
    int n = 0;
    extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    std::uint64_t serial = 0;
    for (auto _ : state) {
        move_actors(s, n++);
        const ecs::Tick now = s.world->change_tick();
        for (auto gt : ecs::Query<ecs::Mut<GlobalTransform>, ecs::With<Sprite>>(*s.world, now, now)) gt.set_changed();
        serial = cache.sprites.blocks().serial();
        extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f});
        benchmark::DoNotOptimize(frame.views[0].sprites.draws().data());
    }
    state.counters["drawn_quads"] = double(frame.views[0].sprites.size());
    state.counters["rewritten_quads"] = rewritten_quads(cache, serial);
}
BENCHMARK(BM_ExtractAllMoved)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

// A frame in which nothing moved: the in-game view drawn again as it was.
void BM_ExtractStaticFrame(benchmark::State& state) {
    const float scale = float(state.range(0)) / 10.0f;
    Scene s = build_scene(scale);
    RenderCache cache;
    RenderFrame frame;
    move_actors(s, 0);
    extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f});
    for (auto _ : state) {
        extract_frame(*s.world, frame, cache, ExtractTarget{{1280, 720}, 1.0f});
        benchmark::DoNotOptimize(frame.views[0].sprites.draws().data());
    }
    state.counters["drawn_quads"] = double(frame.views[0].sprites.size());
}
BENCHMARK(BM_ExtractStaticFrame)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GpuFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display (run under Xvfb)");
        return;
    }
    auto platform = window::sdl::SdlPlatform::create();
    if (!platform) {
        state.SkipWithError("no SDL video");
        return;
    }
    window::Window desc;
    desc.title = "render bench";
    desc.present_mode = window::PresentMode::AutoNoVsync;
    auto id = (*platform)->open_window(desc);
    if (!id) {
        state.SkipWithError("no window");
        return;
    }
    gl::GlRenderer renderer;
    if (!renderer.init()) {
        state.SkipWithError("no GL 3.3");
        return;
    }
    const float scale = float(state.range(0)) / 10.0f;
    Scene s = build_scene(scale);
    RenderCache cache;
    RenderFrame frame;
    RenderStats stats;
    int n = 0;
    // The first frame compiles shaders and uploads every texture: draw it before timing.
    move_actors(s, n++);
    extract_frame(*s.world, frame, cache, ExtractTarget{(*platform)->drawable_size(*id), 1.0f});
    renderer.draw(frame);
    (*platform)->swap(*id);
    for (auto _ : state) {
        move_actors(s, n++);
        extract_frame(*s.world, frame, cache, ExtractTarget{(*platform)->drawable_size(*id), 1.0f});
        stats = renderer.draw(frame);
        (*platform)->swap(*id);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = double(stats.draw_calls);
    state.counters["sprites"] = double(stats.sprites);
    state.SetLabel(renderer.renderer_name());
}
BENCHMARK(BM_GpuFrame)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
