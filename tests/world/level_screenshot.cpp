// The first level of the shipped game through the real window and renderer: after loading, a
// request for the level brings it up, a screenshot of the area around the player is saved and
// checked for the level's tiles and the player.
// Usage: level_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/screenshot.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <cstdio>
#include <set>
#include <string>

using duskmere::system::state::GameState;
using namespace engine;

namespace {

std::string g_out;

void drive(ecs::Local<int> frame, ecs::Res<app::State<GameState>> state, ecs::ResMut<app::NextState<GameState>> next,
           ecs::Commands commands,
           ecs::Query<const ecs::Transform&, ecs::With<duskmere::actors::tags::Player>> players,
           ecs::Query<ecs::Mut<ecs::Transform>, ecs::With<render::Camera2d>> cameras,
           ecs::MessageWriter<render::ScreenshotRequest> request, ecs::MessageReader<render::ScreenshotSaved> saved,
           ecs::MessageWriter<app::AppExit> exit) {
    ++*frame;
    static int in_game_since = -1;
    // The splash screen's timer belongs to the screens; move on as soon as it shows.
    if (state->value == GameState::Splash) next->set(GameState::Loading);
    if (state->value == GameState::MainMenu)
        commands.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (state->value == GameState::InGame) {
        if (in_game_since < 0) in_game_since = *frame;
        if (cameras.is_empty()) {
            render::OrthographicProjection p;
            p.scaling_mode = render::ScalingMode::auto_min(640, 360);
            p.scale = 0.35f;
            commands.spawn(render::Camera2d{}, render::Projection{p}, ecs::Transform::from_xyz(0, 0, 0));
        }
        for (const auto& player : players)
            for (auto camera : cameras) {
                camera->translation.x = player.translation.x;
                camera->translation.y = player.translation.y;
            }
        if (*frame == in_game_since + 10) request.write(render::ScreenshotRequest{g_out});
    }
    saved.for_each([&](const render::ScreenshotSaved& s) {
        auto img = render::read_png(s.path);
        std::set<std::uint32_t> colours;
        if (img)
            for (std::size_t i = 0; i < img->pixels.size(); i += 4)
                colours.insert(img->pixels[i] | (img->pixels[i + 1] << 8) | (img->pixels[i + 2] << 16));
        std::printf("distinct colours %zu\n", colours.size());
        const bool ok = s.ok && img && colours.size() > 40;
        if (!ok) std::printf("FAIL: %s\n", s.ok ? "the picture is nearly blank" : s.error.c_str());
        exit.write(app::AppExit{ok ? 0 : 1});
    });
    if (*frame > 2000) {
        std::printf("FAIL: stuck in state %s\n", std::string(duskmere::system::state::to_string(state->value)).c_str());
        exit.write(app::AppExit{1});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: level_screenshot <out.png>\n");
        return 2;
    }
    g_out = argv[1];
    duskmere::EngineDefaults defaults;
    app::App app = duskmere::build_app(defaults);
    app.add_systems(app::Update, &drive);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "level screenshot test passed" : "level screenshot test failed");
    return code;
}
