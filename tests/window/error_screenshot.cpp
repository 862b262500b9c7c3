// The error screen of a failed load through the real window and renderer: an image that exists
// nowhere fails the loading, and the screenshot of FullError must show the error text, white on
// the dark window, where a blank window was before.
// Usage: error_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/image.hpp"
#include "engine/render/screenshot.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/system/state.hpp"

#include <cstdio>
#include <string>

using duskmere::system::state::GameState;
using namespace engine;

namespace {

std::string g_out;

struct Progress {
    int frame = 0;
    int failed_since = 0;
};

void drive(ecs::Local<Progress> progress, ecs::Res<app::State<GameState>> state,
           ecs::ResMut<app::NextState<GameState>> next, ecs::Res<asset::AssetServer> server,
           ecs::ResMut<duskmere::assets::AssetHandles> handles,
           ecs::MessageWriter<render::ScreenshotRequest> request,
           ecs::MessageReader<render::ScreenshotSaved> saved, ecs::MessageWriter<app::AppExit> exit) {
    int& frame = progress->frame;
    int& failed_since = progress->failed_since;
    ++frame;
    if (state->value == GameState::Splash && !handles->images.contains("missing")) {
        handles->images["missing"] = server->load<asset::Image>("nowhere/missing.png");
        next->set(GameState::Loading);
    }
    if (state->value == GameState::FullError) {
        if (failed_since == 0)
            failed_since = frame;
        if (frame == failed_since + 10)
            request.write(render::ScreenshotRequest{g_out});
    }
    saved.for_each([&](const render::ScreenshotSaved& s) {
        auto img = render::read_png(s.path);
        // Text pixels: near white. The error line alone spans a few hundred of them.
        std::size_t bright = 0;
        if (img)
            for (std::size_t i = 0; i + 3 < img->pixels.size(); i += 4)
                if (img->pixels[i] > 200 && img->pixels[i + 1] > 200 && img->pixels[i + 2] > 200)
                    ++bright;
        std::printf("near-white pixels %zu\n", bright);
        const bool ok = s.ok && img && bright > 500;
        if (!ok)
            std::printf("FAIL: %s\n", s.ok ? "no error text on the screen" : s.error.c_str());
        exit.write(app::AppExit{ok ? 0 : 1});
    });
    if (frame > 2000) {
        std::printf("FAIL: stuck in state %s\n",
                    std::string(duskmere::system::state::to_string(state->value)).c_str());
        exit.write(app::AppExit{1});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: error_screenshot <out.png>\n");
        return 2;
    }
    g_out = argv[1];
    app::App app = duskmere::build_app(duskmere::EngineDefaults{});
    app.add_systems(app::Update, &drive);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "error screenshot test passed" : "error screenshot test failed");
    return code;
}
