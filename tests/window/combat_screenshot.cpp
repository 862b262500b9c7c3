// The first level in a fight, through the real window and renderer: beside the goblin blade the
// fight begins, and once the player's movement markers and a floating text are in the world a
// screenshot is saved and checked not to be blank.
// Usage: combat_screenshot <output.png>   (needs a display; run under Xvfb)
#include "engine/app/app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/screenshot.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

#include <cstdio>
#include <set>
#include <string>

using duskmere::system::state::GameState;
using namespace engine;
namespace combat = duskmere::gameplay::combat_mode;

namespace {

std::string g_out;

void drive(
    ecs::Local<int> frame, ecs::Local<int> asked_at, ecs::Res<app::State<GameState>> state,
    ecs::ResMut<app::NextState<GameState>> next, ecs::Commands commands,
    ecs::Res<duskmere::gameplay::mode_manager::GameplayMode> mode,
    ecs::Query<ecs::Entity, ecs::Mut<norrick_gridcore::components::GridArea>,
               ecs::Has<combat::player_turn::AwaitingPlayerInput>, ecs::With<duskmere::actors::tags::Player>>
        players,
    ecs::Query<const norrick_gridcore::components::GridArea&, const ecs::Name&,
               ecs::With<duskmere::actors::tags::Creep>, ecs::Without<duskmere::actors::tags::Player>>
        creeps,
    ecs::Query<ecs::Entity, ecs::With<duskmere::gameplay::selectors::movement::MovementSelector>> markers,
    ecs::Query<ecs::Entity, ecs::With<combat::damage_indicator::FloatingText>> texts,
    ecs::Query<ecs::Mut<ecs::Transform>, ecs::With<render::Camera2d>> cameras,
    ecs::Query<const ecs::Transform&, ecs::With<duskmere::actors::tags::Player>> player_at,
    ecs::MessageWriter<combat::damage_indicator::CombatFeedbackText> feedback,
    ecs::MessageWriter<render::ScreenshotRequest> request, ecs::MessageReader<render::ScreenshotSaved> saved,
    ecs::MessageWriter<app::AppExit> exit) {
    ++*frame;
    if (state->value == GameState::Splash)
        next->set(GameState::Loading);
    if (state->value == GameState::MainMenu)
        commands.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (state->value == GameState::InGame) {
        if (cameras.is_empty()) {
            render::OrthographicProjection p;
            p.scaling_mode = render::ScalingMode::auto_min(640, 360);
            p.scale = 0.35f;
            commands.spawn(render::Camera2d{}, render::Projection{p}, ecs::Transform::from_xyz(0, 0, 0));
        }
        for (const auto& at : player_at)
            for (auto camera : cameras) {
                camera->translation.x = at.translation.x;
                camera->translation.y = at.translation.y;
            }
        for (auto [player, area, waiting] : players) {
            if (mode->value != duskmere::gameplay::mode_manager::GameplayModeKind::Combat) {
                // Step up beside the blade: its sight starts the fight.
                for (auto [creep_area, name] : creeps)
                    if (name.value == "Goblin Blade")
                        *area = norrick_gridcore::components::GridArea{creep_area.x - 1, creep_area.y, 1, 1};
            } else if (waiting && *asked_at == 0) {
                feedback.write(combat::damage_indicator::CombatFeedbackText{
                    player, "Your turn", combat::damage_indicator::TARGETING_YELLOW});
                *asked_at = *frame;
            } else if (*asked_at > 0 && *frame == *asked_at + 6) {
                const bool shown = !markers.is_empty() && !texts.is_empty();
                std::printf("movement markers %zu, floating texts %zu\n", markers.count(), texts.count());
                if (!shown) {
                    std::printf("FAIL: markers or text missing\n");
                    exit.write(app::AppExit{1});
                } else {
                    request.write(render::ScreenshotRequest{g_out});
                }
            }
        }
    }
    saved.for_each([&](const render::ScreenshotSaved& s) {
        auto img = render::read_png(s.path);
        std::set<std::uint32_t> colours;
        if (img)
            for (std::size_t i = 0; i < img->pixels.size(); i += 4)
                colours.insert(img->pixels[i] | (img->pixels[i + 1] << 8) | (img->pixels[i + 2] << 16));
        std::printf("distinct colours %zu\n", colours.size());
        const bool ok = s.ok && img && colours.size() > 40;
        if (!ok)
            std::printf("FAIL: %s\n", s.ok ? "the picture is nearly blank" : s.error.c_str());
        exit.write(app::AppExit{ok ? 0 : 1});
    });
    if (*frame > 3000) {
        std::printf("FAIL: no fight on screen in state %s\n",
                    std::string(duskmere::system::state::to_string(state->value)).c_str());
        exit.write(app::AppExit{1});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: combat_screenshot <out.png>\n");
        return 2;
    }
    g_out = argv[1];
    duskmere::EngineDefaults defaults;
    app::App app = duskmere::build_app(defaults);
    app.add_systems(app::Update, &drive);
    const int code = app.run();
    std::printf("%s\n", code == 0 ? "combat screenshot test passed" : "combat screenshot test failed");
    return code;
}
