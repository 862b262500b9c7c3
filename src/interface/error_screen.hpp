#pragma once
// The screen of a failed load: what went wrong, as the log has it, instead of an empty window.
// It uses the default font, which is built into the program; should that be what failed, another
// font that loaded.
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/font.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/assets/setup.hpp"

#include <optional>

namespace duskmere::interface::error_screen {

// On the screen's root.
struct ErrorScreen {};

// Entry of FullError: a title over one text line per error of LoadErrors.
void spawn_error_screen(engine::ecs::Commands commands, engine::ecs::Res<assets::setup::LoadErrors> errors,
                        engine::ecs::Res<assets::setup::AssetHandles> assets,
                        std::optional<engine::ecs::Res<engine::asset::Assets<engine::asset::Font>>> fonts);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::error_screen
