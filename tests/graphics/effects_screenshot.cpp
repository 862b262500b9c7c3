// The one-shot effects drawn for real: effect sprites played on two tiles, a light flash and a
// summon scaling in, over a plain floor at ambient 0.2, with the game's lighting, tween and
// opacity plugins. A first screenshot shows the effects (their squares hold a picture, the flash
// lights the floor beyond a far patch); a second, two seconds on, shows the effects and the
// flash gone and the summon still there. The effect art is the game's own, from the assets folder.
// Usage: effects_screenshot <output-prefix>   (needs a display; run under Xvfb)
#include "engine/anim/anim.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/input/plugin.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/plugin.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "libs/tween/plugin.hpp"
#include "src/assets/setup.hpp"
#include "src/assets/texture_atlas_loader.hpp"
#include "src/graphics/lighting/flash.hpp"
#include "src/graphics/lighting/plugin.hpp"
#include "src/graphics/opacity/plugin.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/vfx/vfx.hpp"
#include "tests/support/screenshot_check.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using duskmere::assets::AssetHandles;
using engine::ecs::Entity;
using engine::math::Vec2;

namespace {

// Renders the effects in a real window and judges the saved images by pixel statistics instead of
// a reference picture. main builds the app, loads two asset sets, lays out floor and camera, and
// then hands control to screenshot_flow, which runs each frame, spawns the effects, requests two
// shots, checks them and ends the run with an exit code. The prefix is global because the system
// reads it, so it must be set before app.run(). The world positions, the pixel conversion and the
// camera setup depend on one another and must change together.
std::string g_prefix;
Entity g_summon;

// Where things stand in the world; the camera shows 160 x 90 units around the origin, 8 pixels a
// unit.
const std::vector<math::IVec2> kEffectTiles{{-5, 1}, {-3, 1}};
const Vec2 kFlash{30, 10};
const Vec2 kSummon{0, -20};
// Roughly 100 units from the flash but still inside the view, which reaches 80 units sideways and
// 45 up and down, so this patch serves as the ambient reference.
const Vec2 kFar{-60, -35};
constexpr float kPixelsPerUnit = 8.0f;

// The world origin falls on pixel column 640, the middle of a 1280 pixel wide image. The flash at
// x = 30 lands on 640 + 240 = 880.
int px_x(float x) {
    return int(std::lround(640.0f + x * kPixelsPerUnit));
}
// Image rows count downwards while world y points up, hence the minus: y = 10 gives row 280 and y
// = -20 gives row 520.
int px_y(float y) {
    return int(std::lround(360.0f - y * kPixelsPerUnit));
}

std::expected<std::string, std::string> slurp(const std::string& relative) {
    const std::string path = std::string(DUSKMERE_SOURCE_DIR) + "/assets/" + relative;
    // Binary mode keeps the PNG bytes intact on platforms that translate line endings in text
    // mode.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + path);
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

// Reads the image, layout and animation set of an entity-manifest name into the stores, under
// that name, as the asset loading would.
std::expected<void, std::string> add_set(ecs::World& w, AssetHandles& handles, const std::string& name) {
    auto png = slurp("entities/" + name + ".png");
    auto atlas = slurp("entities/" + name + ".atlas.json");
    auto anim = slurp("entities/" + name + ".anim.json");
    // All three files are read before the test, and the error returned is that of the first
    // failure in the order image, atlas, animation.
    if (!png || !atlas || !anim)
        return std::unexpected(!png ? png.error() : !atlas ? atlas.error() : anim.error());
    auto image =
        asset::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    auto layout = duskmere::assets::texture_atlas_loader::parse_atlas_layout(*atlas);
    auto set = anim::parse_animation_set(*anim);
    if (!image || !layout || !set)
        return std::unexpected("cannot read the set " + name);
    // The stores must already be resources of the world. AssetHandles keeps the returned handles
    // under the set's name, which is how spawn_effects finds them; emplace leaves an existing
    // entry as it is.
    handles.images.emplace(name, w.resource<asset::Assets<asset::Image>>().add(std::move(*image)));
    handles.atlas.emplace(name,
                          w.resource<asset::Assets<asset::TextureAtlasLayout>>().add(std::move(*layout)));
    handles.animations.emplace(name, w.resource<asset::Assets<anim::AnimationSet>>().add(std::move(*set)));
    return {};
}

void spawn_effects(ecs::Commands commands, ecs::Res<AssetHandles> handles,
                   ecs::Res<ldtk::ActiveLevel> level) {
    using namespace duskmere::graphics;
    vfx::spawn_vfx_on_tiles(commands, *handles, &*level, "vfx_fire", kEffectTiles);
    lighting::spawn_light_flash(commands, math::Vec3{kFlash, 200.0f}, 24.0f);
    // at() throws for an unknown name, so main has to load "human" before this system runs.
    auto [image, layout] = std::pair{handles->images.at("human"), handles->atlas.at("human")};
    // The id is available while the spawn is still only queued, so the tween can be queued for the
    // same entity straight after it.
    g_summon = commands
                   .spawn(render::Sprite::from_atlas_image(image, render::TextureAtlas{layout, 0}),
                          ecs::Transform::from_xyz(kSummon.x, kSummon.y, 200.0f))
                   .id();
    vfx::scale_in_tween(commands, g_summon, 0.85f);
}

// Pixels are four bytes each, stored row by row. The weights add up to 1, so the result stays in 0
// to 255. The coordinates must lie inside the image, as nothing here checks them.
double luminance(const render::RgbaImage& img, int x, int y) {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// Distinct colours in the 16 x 16 unit square around a world point.
std::size_t colours_around(const render::RgbaImage& img, Vec2 at) {
    std::set<std::uint32_t> colours;
    // Half is 64 pixels, so the square is 128 by 128. Alpha is left out of the packed colour, and
    // an evenly coloured patch counts as 1.
    const int half = int(8 * kPixelsPerUnit);
    for (int y = px_y(at.y) - half; y < px_y(at.y) + half; ++y)
        for (int x = px_x(at.x) - half; x < px_x(at.x) + half; ++x) {
            const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
            colours.insert(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    return colours.size();
}

Vec2 tile_centre(math::IVec2 t) {
    // Tiles are 8 units wide, so {-5, 1} has its centre at (-36, 12) and {-3, 1} at (-20, 12). The
    // 16 unit squares around them meet at x = -28 without overlapping, so neither effect is
    // counted for the other.
    return {t.x * 8.0f + 4.0f, t.y * 8.0f + 4.0f};
}

bool check_playing(const render::RgbaImage& img, std::string& why) {
    const double lit = luminance(img, px_x(kFlash.x), px_y(kFlash.y)),
                 far = luminance(img, px_x(kFar.x), px_y(kFar.y));
    std::printf("while playing: effect colours %zu and %zu, summon colours %zu, flash %.1f, far %.1f\n",
                colours_around(img, tile_centre(kEffectTiles[0])),
                colours_around(img, tile_centre(kEffectTiles[1])), colours_around(img, kSummon), lit, far);
    for (const auto& t : kEffectTiles)
        if (colours_around(img, tile_centre(t)) < 4) {
            why = "an effect sprite's square is flat";
            return false;
        }
    if (colours_around(img, kSummon) < 4) {
        why = "the summon's square is flat";
        return false;
    }
    // The strict comparison also rejects a black image, where both values are 0.
    if (!(lit > far * 1.25)) {
        why = "the flash does not light the floor";
        return false;
    }
    return true;
}

bool check_gone(const render::RgbaImage& img, std::string& why) {
    const double lit = luminance(img, px_x(kFlash.x), px_y(kFlash.y)),
                 far = luminance(img, px_x(kFar.x), px_y(kFar.y));
    std::printf("later: effect colours %zu and %zu, summon colours %zu, flash %.1f, far %.1f\n",
                colours_around(img, tile_centre(kEffectTiles[0])),
                colours_around(img, tile_centre(kEffectTiles[1])), colours_around(img, kSummon), lit, far);
    // Stricter than the limit of 4 used while playing: a single colour is allowed, so the floor
    // must look perfectly even once the effects are gone.
    for (const auto& t : kEffectTiles)
        if (colours_around(img, tile_centre(t)) > 1) {
            why = "an effect sprite is still drawn";
            return false;
        }
    // Leaves a margin of 2 steps on the 0 to 255 scale for small differences between the two
    // patches.
    if (std::abs(lit - far) > 2.0) {
        why = "the flash still lights the floor";
        return false;
    }
    if (colours_around(img, kSummon) < 4) {
        why = "the summon that arrived is gone";
        return false;
    }
    return true;
}

// 10 ms a frame: the effects are spawned on frame 5, shot at 0.2 s and again at 2 s.
void screenshot_flow(ecs::World& w, ecs::Local<int> frame, ecs::Local<std::size_t> cursor,
                     ecs::Local<int> passed) {
    // The Local counter persists between frames, so the first run sees 1.
    ++*frame;
    if (*frame == 5) {
        if (auto r = ecs::run_system_cached(w, &spawn_effects); !r) {
            std::printf("FAIL: %s\n", r.error().c_str());
            w.write_message(app::AppExit{1});
        }
    }
    if (*frame == 5 + 20)
        w.write_message(render::ScreenshotRequest{g_prefix + "_playing.png"});
    if (*frame == 5 + 200)
        w.write_message(render::ScreenshotRequest{g_prefix + "_later.png"});
    // A shot comes back as a saved message some time after its request, so this is polled every
    // frame. The Local cursor carries the reading position from one frame to the next.
    for (const auto& saved : screenshot_support::take_saved(w, *cursor)) {
        // The file name's ending picks the check, so it has to match the names used in the
        // requests above.
        const bool playing = saved.path.ends_with("_playing.png");
        if (!screenshot_support::checked_screenshot(saved, playing ? &check_playing : &check_gone)) {
            w.write_message(app::AppExit{1});
            return;
        }
        // Success needs both images to pass; a failed check has already returned before this
        // count.
        if (++*passed == 2)
            w.write_message(app::AppExit{0});
    }
    // Frames are counted from the second request. This also ends the run if the first shot never
    // arrived, because the count of passed checks then cannot reach 2.
    if (*frame > 5 + 200 && screenshot_support::screenshot_overdue(*frame - 5 - 200))
        w.write_message(app::AppExit{1});
}

} // namespace

int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "effects_screenshot", "<output-prefix>");
    // Exit code 2 marks a missing argument, while 1 marks a failed test.
    if (!out)
        return 2;
    g_prefix = out;
    norrick_gridcore::TILE_SIZE = 8;
    const window::Window win = screenshot_support::screenshot_window("Duskmere effects", "io.duskmere.EffectsTest");
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{},
                    input::InputPlugin{}, render::RenderPlugin{},
                    asset::AssetPlugin{std::string(DUSKMERE_SOURCE_DIR) + "/assets", 1},
                    anim::AnimationPlayerPlugin{}, norrick_tween::TweenPlugin{},
                    &duskmere::graphics::lighting::plugin, &duskmere::graphics::tweens::plugin,
                    &duskmere::graphics::opacity::plugin);
    auto& w = app.world();
    // The three stores have to be in place before the loop below, because add_set looks them up in
    // the world.
    w.insert_resource(asset::Assets<asset::Image>{});
    w.insert_resource(asset::Assets<asset::TextureAtlasLayout>{});
    w.insert_resource(asset::Assets<anim::AnimationSet>{});
    // A fixed 10 ms per frame turns the frame numbers in screenshot_flow into exact times, however
    // slowly the machine renders.
    w.insert_resource(app::TimeUpdateStrategy::manual_duration(app::Duration::from_millis(10)));
    // spawn_effects asks for this resource, so it must exist even though no level is loaded here.
    w.insert_resource(ldtk::ActiveLevel{"Level_0", false});
    AssetHandles handles;
    for (const char* name : {"vfx_fire", "human"})
        if (auto added = add_set(w, handles, name); !added) {
            std::printf("FAIL: %s\n", added.error().c_str());
            return 1;
        }
    w.insert_resource(std::move(handles));

    // A plain floor, dim under ambient 0.2, that only the flash lights.
    w.spawn(render::Sprite::sized({400, 240}, render::Color::srgb(0.7f, 0.7f, 0.7f)),
            ecs::Transform::from_xyz(0, 0, 10));
    // 640 by 360 scaled by 0.25 shows 160 by 90 units, and 1280 / 160 gives the 8 pixels in
    // kPixelsPerUnit. The floor of 400 by 240 reaches past the view on all sides, so its edges
    // never enter a measured square.
    render::OrthographicProjection p;
    p.scaling_mode = render::ScalingMode::auto_min(640, 360);
    p.scale = 0.25f;
    const Entity cam = w.spawn(render::Camera2d{}, render::Projection{p});
    w.insert(cam, render::Lighting2dSettings{render::Color::WHITE, 0.2f});

    app.add_systems(app::Update, &screenshot_flow);
    // Returns once screenshot_flow has written an AppExit, whose code becomes the result of the
    // process.
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "effects screenshot test passed" : "effects screenshot test failed");
    return code;
}
