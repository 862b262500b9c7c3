// Sprites that move after the GPU took their chunks: only the changed chunks are sorted and
// uploaded again, so a screenshot before and after the move must show each sprite at its new place
// only, and sprites of different chunks must still overlap in depth order.
// Usage: moving_sprites_screenshot <output-prefix>   (needs a display; run under Xvfb)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/app.hpp"
#include "engine/input/plugin.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/plugin.hpp"
#include "tests/support/screenshot_check.hpp"

using namespace engine;
using namespace engine::render;
using engine::ecs::Transform;

namespace {

std::string g_prefix;

// Chunks are 128 units wide. The camera shows -320..320 x -180..180 at 2 pixels a unit.
constexpr Vec2 WALKER_FROM{20, 20}, WALKER_TO{90, 90};         // stays in chunk (0, 0)
constexpr Vec2 TRAVELLER_FROM{-60, 20}, TRAVELLER_TO{60, -60}; // chunk (-1, 0) to chunk (0, -1)
// A wide banner in chunk (-1, -1) at depth 300, reaching into chunk (0, -1), where one sprite lies
// above it and one below it: the chunk the traveller enters, so it is sorted and uploaded again.
constexpr Vec2 BANNER{-20, -110}, ABOVE{10, -100}, BELOW{10, -120};

using Rgb = std::array<int, 3>;
constexpr Rgb GROUND{128, 128, 128}, WALKER{255, 0, 0}, TRAVELLER{0, 0, 255};
constexpr Rgb BANNER_COLOUR{0, 255, 0}, ABOVE_COLOUR{255, 255, 0}, BELOW_COLOUR{255, 0, 255};

Color colour(Rgb c) {
    return Color::srgb(float(c[0]) / 255.0f, float(c[1]) / 255.0f, float(c[2]) / 255.0f);
}

struct Movers {
    ecs::Entity walker, traveller;
};

void build_scene(ecs::World& w) {
    // Ground tiles over the whole view, several chunks of them.
    for (int y = -12; y < 12; ++y)
        for (int x = -21; x < 21; ++x)
            w.spawn(Sprite::sized({16, 16}, colour(GROUND)),
                    Transform::from_xyz(x * 16.0f + 8.0f, y * 16.0f + 8.0f, 50.0f));
    Movers m;
    m.walker = w.spawn(Sprite::sized({12, 12}, colour(WALKER)),
                       Transform::from_xyz(WALKER_FROM.x, WALKER_FROM.y, 200));
    m.traveller = w.spawn(Sprite::sized({12, 12}, colour(TRAVELLER)),
                          Transform::from_xyz(TRAVELLER_FROM.x, TRAVELLER_FROM.y, 200));
    w.spawn(Sprite::sized({60, 8}, colour(BANNER_COLOUR)), Transform::from_xyz(BANNER.x, BANNER.y, 300));
    w.spawn(Sprite::sized({16, 16}, colour(ABOVE_COLOUR)), Transform::from_xyz(ABOVE.x, ABOVE.y, 350));
    w.spawn(Sprite::sized({16, 16}, colour(BELOW_COLOUR)), Transform::from_xyz(BELOW.x, BELOW.y, 250));
    w.insert_resource(m);
    OrthographicProjection p;
    p.scaling_mode = ScalingMode::auto_min(640, 360);
    w.spawn(Camera2d{}, Projection{p});
}

Rgb pixel(const RgbaImage& img, Vec2 world) {
    const int x = int(640.0f + world.x * 2.0f), y = int(360.0f - world.y * 2.0f);
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb got, Rgb want) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 3)
            return false;
    return true;
}

// `moved`: which places each mover must show.
bool check(const RgbaImage& img, bool moved, std::string& why) {
    if (img.width != 1280 || img.height != 720) {
        why = "size " + std::to_string(img.width) + "x" + std::to_string(img.height);
        return false;
    }
    struct Probe {
        const char* what;
        Vec2 at;
        Rgb want;
    };
    const Probe probes[] = {
        {"walker", moved ? WALKER_TO : WALKER_FROM, WALKER},
        {"ground where the walker was or will be", moved ? WALKER_FROM : WALKER_TO, GROUND},
        {"traveller", moved ? TRAVELLER_TO : TRAVELLER_FROM, TRAVELLER},
        {"ground where the traveller was or will be", moved ? TRAVELLER_FROM : TRAVELLER_TO, GROUND},
        {"banner over ground", BANNER + Vec2{-20, 0}, BANNER_COLOUR},
        {"sprite above the banner", Vec2{ABOVE.x - 4, BANNER.y + 3}, ABOVE_COLOUR},
        {"banner over the sprite below it", Vec2{BELOW.x - 4, BANNER.y - 2}, BANNER_COLOUR},
        {"sprite below the banner, outside it", Vec2{BELOW.x, BELOW.y - 5}, BELOW_COLOUR},
    };
    bool ok = true;
    for (const Probe& p : probes) {
        const Rgb got = pixel(img, p.at);
        if (near(got, p.want))
            continue;
        why += std::string(why.empty() ? "" : "; ") + p.what + " shows (" + std::to_string(got[0]) + ", " +
               std::to_string(got[1]) + ", " + std::to_string(got[2]) + ")";
        ok = false;
    }
    return ok;
}

// Frame 10: a screenshot of the first places. Frame 14: both movers move. Frame 20: a screenshot
// of the new places.
struct Progress {
    int frame = 0;
    int passed = 0;
};

void flow(ecs::Local<Progress> progress, ecs::ResMut<Movers> movers,
          ecs::Query<ecs::Mut<Transform>> transforms, ecs::MessageWriter<ScreenshotRequest> request,
          ecs::MessageReader<ScreenshotSaved> saved, ecs::MessageWriter<app::AppExit> exit) {
    const int frame = ++progress->frame;
    if (frame == 10)
        request.write(ScreenshotRequest{g_prefix + "_before.png"});
    if (frame == 14) {
        if (auto t = transforms.get(movers->walker))
            (*t)->translation = Vec3{WALKER_TO.x, WALKER_TO.y, 200};
        if (auto t = transforms.get(movers->traveller))
            (*t)->translation = Vec3{TRAVELLER_TO.x, TRAVELLER_TO.y, 200};
    }
    if (frame == 20)
        request.write(ScreenshotRequest{g_prefix + "_after.png"});
    saved.for_each([&](const ScreenshotSaved& s) {
        const bool moved = s.path.ends_with("_after.png");
        auto checker = [moved](const RgbaImage& img, std::string& why) { return check(img, moved, why); };
        if (!screenshot_support::checked_screenshot(s, checker))
            exit.write(app::AppExit{1});
        else if (++progress->passed == 2)
            exit.write(app::AppExit{0});
    });
    if (screenshot_support::screenshot_overdue(frame))
        exit.write(app::AppExit{1});
}

} // namespace

int main(int argc, char** argv) {
    const char* out = screenshot_support::output_argument(argc, argv, "moving_sprites_screenshot", "<output-prefix>");
    if (!out)
        return 2;
    g_prefix = out;
    const window::Window win = screenshot_support::screenshot_window("Duskmere moving sprites", "io.duskmere.MovingSpritesTest");
    app::App app;
    app.add_plugins(app::HeadlessPlugins{}, window::WindowPlugin{win}, window::WindowBackendPlugin{},
                    input::InputPlugin{}, RenderPlugin{});
    build_scene(app.world());
    app.add_systems(app::Update, &flow);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "moving sprites screenshot test passed"
                                  : "moving sprites screenshot test failed");
    return code;
}
