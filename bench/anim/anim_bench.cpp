// Animation playback of 5,000 sprites against a plain loop over the same frame tables.
#include "engine/anim/anim.hpp"
#include "engine/asset/plugin.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace engine::anim;

namespace anim_bench {

constexpr int kSprites = 5'000;
const char* const kNames[] = {"idle", "walk", "attack", "cast", "defend", "dmg", "die"};

AnimationSet make_set() {
    AnimationSet set;
    std::uint32_t base = 0;
    for (const char* name : kNames) {
        FrameList list;
        for (std::uint32_t i = 0; i < 6; ++i) list.frames.push_back(base + i);
        list.frame_secs = 0.05f + 0.01f * float(base / 6);
        set.animations[name] = list;
        base += 6;
    }
    return set;
}

// The same per-sprite state the player keeps (status, sprite) and the same frame tables, with
// each sprite's frame list already found: what is left is the playback arithmetic itself.
void BM_PlainLoop(benchmark::State& state) {
    AnimationSet set = make_set();
    struct Item {
        const FrameList* list;
        AnimationStatus status;
        engine::render::Sprite sprite;
    };
    std::vector<Item> items;
    items.reserve(kSprites);
    for (int i = 0; i < kSprites; ++i)
        items.push_back({set.find(kNames[i % 7]), AnimationStatus::named(kNames[i % 7]),
                         engine::render::Sprite::from_atlas_image({}, engine::render::TextureAtlas{{}, 0})});
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (Item& it : items) {
            const FrameList& list = *it.list;
            it.status.frame_time += dt;
            if (it.status.frame_time >= list.frame_secs) {
                double steps = std::floor(double(it.status.frame_time) / double(list.frame_secs));
                it.status.frame_time = float(double(it.status.frame_time) - steps * double(list.frame_secs));
                it.status.step = std::uint32_t((it.status.step + std::uint64_t(steps)) % list.frames.size());
            }
            it.sprite.texture_atlas->index = list.frames[it.status.step];
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_PlayerUpdate(benchmark::State& state) {
    const int sprites = int(state.range(0));
    engine::app::App app;
    // No transform propagation: only the player's own cost is measured.
    app.add_plugins(engine::app::TimePlugin{},
                    engine::asset::AssetPlugin{std::filesystem::temp_directory_path().string(), 1}, AnimationPlugins{});
    app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_secs_f32(1.0f / 60.0f)));
    auto set = app.world().resource_mut<engine::asset::Assets<AnimationSet>>().add(make_set());
    for (int i = 0; i < sprites; ++i) {
        auto e = app.world().spawn(AnimationSetHandle{set}, AnimationStatus::named(kNames[i % 7]),
                                   engine::render::Sprite::from_atlas_image({}, engine::render::TextureAtlas{{}, 0}));
        // Actors carry a facing and pick directional variants.
        app.world().insert(e, DirectionalAnimation{}, Facing{Direction(i % 8)});
    }
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations() * sprites);
}

BENCHMARK(BM_PlainLoop);
BENCHMARK(BM_PlayerUpdate)->Arg(0)->Arg(kSprites);

} // namespace anim_bench
