/*
 * Queues one text entity in world space that carries all it needs for its later removal, so no
 * entity is returned.
 */
#include "src/interface/components/widgets/transient_text.hpp"

#include "engine/app/state.hpp"
#include "engine/render/text/text2d.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/interaction/transient_text.hpp"
#include "src/system/state.hpp"

namespace duskmere::interface::components::widgets {

void spawn_transient_text(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                          std::string text, engine::render::Color colour, float x, float y) {
    using namespace engine::render;
    // A speaker at (40, 100) gets its text at (40, 112) with depth 800. DespawnOnExit takes the
    // text away when play ends before its animation does.
    commands.spawn(
        Text2d(std::move(text)),
        TextFont{.font = handles.get_font("light"), .font_size = 8.0f, .font_smoothing = FontSmoothing::None},
        TextColor{colour}, Text2dShadow{.color = Color::srgb(0.196f, 0.235f, 0.224f), .offset = {0.5f, 0.5f}},
        engine::ecs::Transform::from_translation({x, y + 12.0f, 800.0f}),
        gameplay::interaction::TransientText{},
        engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame});
}

} // namespace duskmere::interface::components::widgets
