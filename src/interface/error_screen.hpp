#pragma once
// The screen of a failed load: what went wrong, as the log has it, instead of an empty window.
// It uses only the default font, which is built into the program, since any other file may be
// what failed.
#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/assets/setup.hpp"

namespace duskmere::interface::error_screen {

// On the screen's root.
struct ErrorScreen {};

// Entry of FullError: a title over one text line per error of LoadErrors.
void spawn_error_screen(engine::ecs::Commands commands, engine::ecs::Res<assets::setup::LoadErrors> errors,
                        engine::ecs::Res<assets::setup::AssetHandles> assets);

void plugin(engine::app::App& app);

} // namespace duskmere::interface::error_screen
